/*
 * Lays out the title screen and keeps it moving with endless actions, then hands control to
 * touches. The shared music setting is applied once the sound button exists, and background music
 * starts only when MUSIC is 1. A touch on the sound button switches that setting; one on the play
 * button leaves for the menu.
 */
#include "screens/menus/home_screen.h"

#include "engine/action.h"
#include "engine/ads.h"

namespace {
constexpr const char* kSoundOn = "Main_Sound.png";
constexpr const char* kSoundOff = "Main_Mute.png";
}  // namespace

stage::Ref<stage::Scene> Home_Screen::createScene() {
  return salon::createSceneFor<Home_Screen>("Home_Screen");
}

stage::Ref<Home_Screen> Home_Screen::create() { return salon::createScreen<Home_Screen>(); }

Home_Screen::~Home_Screen() = default;

void Home_Screen::startPulse(stage::Sprite* sprite, float pause) {
  sprite->runAction(stage::repeatForever(pulse(0.5f, 0.6f, pause)));
}

bool Home_Screen::init() {
  if (!Layer::init()) return false;
  stage::ads().showBanner(1);
  readVisibleSize();
  registerTouchHandlers();

  Home_Background = addCentredSprite("Home_Background", "Main_BG.png");
  Home_Character = addSprite("Home_Character", "Main_Character.png", 382, 527);
  Home_Type1 = addSprite("Home_Type1", "Main_Type1.png", 242, 850);
  // The three rests differ by half a second (1.5, 2.0, 2.5), so the equal beats drift apart
  // instead of moving together.
  startPulse(Home_Type1, 1.5f);
  Home_Type2 = addSprite("Home_Type2", "Main_Type2.png", 232, 735);
  startPulse(Home_Type2, 2.0f);
  Home_Type3 = addSprite("Home_Type3", "Main_Type3.png", 234, 622);
  startPulse(Home_Type3, 2.5f);

  // With sx 1.0 and sy 1.2 both axes get 1.1, so these two buttons keep their pictures'
  // proportions.
  float uniform = (sx + sy) / 2;
  Play_Button = addSprite("Play_Button", "Main_Play.png", 202, 375);
  Play_Button->setScale(uniform);
  // One round lasts 3.1 seconds: a rest of 1, then two half turns of 1.0 and 1.1, ending upright
  // again.
  Play_Button->runAction(stage::repeatForever(stage::sequence(
      {stage::delay(1.0f),
       stage::sequence({stage::rotateBy(1.0f, 180), stage::rotateBy(1.1f, 180)})})));
  Sound_Button = addSprite("Sound_Button", "Main_Sound.png", 327, 166);
  Sound_Button->setScale(uniform);
  Makeup_Things = addCentredSprite("Makeup_Things", "Main_Makeup_things.png");

  applyMusicSetting(Sound_Button, kSoundOn, kSoundOff);
  if (MUSIC == 1) stage::audio().playBackgroundMusic("BG_sound.mp3", true);
  return true;
}

bool Home_Screen::onTouchBegan(stage::Touch* touch) {
  stage::Vec2 p = touchPoint(touch);
  if (hit(Sound_Button, p)) {
    toggleMusic(Sound_Button, kSoundOn, kSoundOff);
  } else if (hit(Play_Button, p)) {
    playEffect("Plybtn.mp3");
    salon::goTo(salon::Route::Menu);
  }
  return true;
}

void Home_Screen::onTouchMoved(stage::Touch* touch) { logTouchPosition(touch); }
void Home_Screen::onTouchEnded(stage::Touch*) {}
void Home_Screen::onTouchCancelled(stage::Touch*) {}
