// The home screen: title pictures, the spinning play button and the sound button.
#pragma once

#include "screens/frame/screen.h"

class Home_Screen : public salon::Screen {
 public:
  static stage::Ref<stage::Scene> createScene();
  static stage::Ref<Home_Screen> create();
  ~Home_Screen() override;

  bool init() override;
  bool onTouchBegan(stage::Touch* touch) override;
  void onTouchMoved(stage::Touch* touch) override;
  void onTouchEnded(stage::Touch* touch) override;
  void onTouchCancelled(stage::Touch* touch) override;

 private:
  // A forever pulse with a rest of `pause` seconds between beats.
  void startPulse(stage::Sprite* sprite, float pause);

  stage::Sprite* Home_Background = nullptr;
  stage::Sprite* Home_Character = nullptr;
  stage::Sprite* Home_Type1 = nullptr;
  stage::Sprite* Home_Type2 = nullptr;
  stage::Sprite* Home_Type3 = nullptr;
  stage::Sprite* Play_Button = nullptr;
  stage::Sprite* Sound_Button = nullptr;
  stage::Sprite* Makeup_Things = nullptr;
};
