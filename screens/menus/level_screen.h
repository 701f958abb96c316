// The activity menu: the way to the three activities, back home, and the sound switch.
#pragma once

#include "screens/frame/screen.h"

class Level_Screen : public salon::Screen {
 public:
  static stage::Ref<stage::Scene> createScene();
  static stage::Ref<Level_Screen> create();
  ~Level_Screen() override;

  bool init() override;
  bool onTouchBegan(stage::Touch* touch) override;
  void onTouchMoved(stage::Touch* touch) override;
  void onTouchEnded(stage::Touch* touch) override;
  void onTouchCancelled(stage::Touch* touch) override;

  // Press effect: a short pulse to 110 % and back to (sx, sy).
  void Scale_Effects(stage::Sprite* sprite);

 private:
  stage::Sprite* Level_Background = nullptr;
  stage::Sprite* Spa_Button = nullptr;
  stage::Sprite* Makeup_Button = nullptr;
  stage::Sprite* Dressup_Button = nullptr;
  stage::Sprite* Home_Button = nullptr;
  stage::Sprite* Sound_Button = nullptr;
};
