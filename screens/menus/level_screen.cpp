/*
 * Builds the menu with its five buttons off screen and lets them bounce into place in one second.
 * A touch is matched against the buttons in turn; the first one hit pulses, then either switches
 * the music or changes the screen. The shared music setting is applied to the sound button each
 * time the screen is built.
 */
#include "screens/menus/level_screen.h"

#include "engine/action.h"
#include "engine/ads.h"

namespace {
constexpr const char* kSoundOn = "Sound.png";
constexpr const char* kSoundOff = "Mute.png";
}  // namespace

stage::Ref<stage::Scene> Level_Screen::createScene() {
  return salon::createSceneFor<Level_Screen>("Level_Screen");
}

stage::Ref<Level_Screen> Level_Screen::create() { return salon::createScreen<Level_Screen>(); }

Level_Screen::~Level_Screen() = default;

// The pulse ends at (sx, sy), so use it on sprites kept at that scale; an evenly scaled one would
// end up reshaped where sx and sy differ.
void Level_Screen::Scale_Effects(stage::Sprite* sprite) { sprite->runAction(pulse(0.1f, 0.2f)); }

bool Level_Screen::init() {
  if (!Layer::init()) return false;
  readVisibleSize();
  stage::ads().showFullscreen();
  registerTouchHandlers();

  Level_Background = addCentredSprite("Level_Background", "Level_Bg.png");
  Spa_Button = addSprite("Spa_Button", "Level_Spa_Button.png", 0, 2000);
  // Sets x to the centre, the same as the slide's goal, so the button drops straight down: on a
  // screen 768 wide it stays at 384.
  Spa_Button->setPosition(visibleSize.width / 2, sy * 2000);
  Makeup_Button = addSprite("Makeup_Button", "Level_Makeup_Button.png", -1000, 247);
  Dressup_Button = addSprite("Dressup_Button", "Level_Dressup_Button.png", 2000, 247);
  Home_Button = addSprite("Home_Button", "Home.png", 2000, 874);
  Sound_Button = addSprite("Sound_Button", "Sound.png", -1000, 874);

  applyMusicSetting(Sound_Button, kSoundOn, kSoundOff);

  // The goal is in screen units, so design positions must go through at() first.
  auto slide = [](stage::Sprite* s, stage::Vec2 to) {
    s->runAction(stage::easeBounceInOut(stage::moveTo(1.0f, to)));
  };
  slide(Spa_Button, {visibleSize.width / 2, sy * 691});
  slide(Makeup_Button, at(188, 247));
  slide(Dressup_Button, at(585, 247));
  slide(Home_Button, at(686, 874));
  slide(Sound_Button, at(100, 874));
  return true;
}

bool Level_Screen::onTouchBegan(stage::Touch* touch) {
  stage::Vec2 p = touchPoint(touch);
  if (hit(Spa_Button, p)) {
    playEffect("Button_sound.mp3");
    Scale_Effects(Spa_Button);
    salon::goTo(salon::Route::Spa);
  } else if (hit(Makeup_Button, p)) {
    playEffect("Button_sound.mp3");
    Scale_Effects(Makeup_Button);
    salon::goTo(salon::Route::Studio);
  } else if (hit(Dressup_Button, p)) {
    playEffect("Button_sound.mp3");
    Scale_Effects(Dressup_Button);
    salon::goTo(salon::Route::Wardrobe);
  } else if (hit(Sound_Button, p)) {
    // The only branch that asks for no click sound itself.
    Scale_Effects(Sound_Button);
    toggleMusic(Sound_Button, kSoundOn, kSoundOff);
  } else if (hit(Home_Button, p)) {
    playEffect("Button_sound.mp3");
    Scale_Effects(Home_Button);
    salon::goTo(salon::Route::Home);
  }
  return true;
}

void Level_Screen::onTouchMoved(stage::Touch* touch) { logTouchPosition(touch); }
void Level_Screen::onTouchEnded(stage::Touch*) {}
void Level_Screen::onTouchCancelled(stage::Touch*) {}
