/*
 * Gives the screens their shared start-up, sprite placement, press animation and sound rules.
 * readVisibleSize must run before a sprite is added or a pulse is built, because both use sx and
 * sy, which are 0 until then. Touches pass from the listener to the virtual handlers, so a screen
 * overrides just those it needs. Sound hangs on the global MUSIC, which toggleMusic flips and
 * playEffect tests on each call.
 */
#include "screens/frame/screen.h"

namespace salon {

bool Screen::onTouchBegan(stage::Touch*) { return true; }

void Screen::onTouchMoved(stage::Touch* touch) { logTouchPosition(touch); }

void Screen::onTouchEnded(stage::Touch*) {}

void Screen::onTouchCancelled(stage::Touch*) {}

void Screen::readVisibleSize() {
  visibleSize = stage::SceneManager::instance().getVisibleSize();
  // The axes scale separately, so pictures can stretch: 1536 x 2560 gives sx = 2 and sy = 2.5, and
  // canvas point (100, 100) lands at (200, 250).
  sx = visibleSize.width / 768.0f;
  sy = visibleSize.height / 1024.0f;
  stage::log("WIDTH==%f", static_cast<double>(visibleSize.width));
  stage::log("HEIGHT==%f", static_cast<double>(visibleSize.height));
}

void Screen::registerTouchHandlers() {
  stage::Ref<stage::TouchListener> listener = stage::TouchListener::create();
  listener->onBegan = [this](stage::Touch* t) { return onTouchBegan(t); };
  listener->onMoved = [this](stage::Touch* t) { onTouchMoved(t); };
  listener->onEnded = [this](stage::Touch* t) { onTouchEnded(t); };
  listener->onCancelled = [this](stage::Touch* t) { onTouchCancelled(t); };
  stage::TouchDispatcher::instance().addListenerWithSceneGraphPriority(listener, this);
}

stage::Sprite* Screen::addSprite(const std::string& member, const std::string& picture, float X,
                                 float Y, int z) {
  stage::Ref<stage::Sprite> sprite = stage::Sprite::create(picture);
  sprite->setName(member);
  sprite->setPosition(at(X, Y));
  sprite->setScale(sx, sy);
  // The local reference ends on return; after that the layer's hold on its child keeps this
  // pointer valid.
  stage::Sprite* raw = sprite.get();
  addChild(sprite, z);
  return raw;
}

stage::Sprite* Screen::addCentredSprite(const std::string& member, const std::string& picture,
                                        int z) {
  stage::Sprite* s = addSprite(member, picture, 0, 0, z);
  s->setPosition(centre());
  return s;
}

unsigned Screen::playEffect(const char* file, bool loop) {
  if (MUSIC != 1) return 0;
  return stage::audio().playEffect(file, loop, 1.0f, 0.0f, 1.0f);
}

void Screen::logTouchPosition(const stage::Touch* touch) {
  stage::Vec2 p = convertToNodeSpace(touch->location);
  stage::log("POSX ===%f,POSY====%f", static_cast<double>(p.x), static_cast<double>(p.y));
}

stage::Ref<stage::FiniteAction> Screen::pulse(float grow, float shrink, float rest) const {
  // The factor is applied in double precision, then stored as a float.
  float bigX = static_cast<float>(static_cast<double>(sx) * 1.1);
  float bigY = static_cast<float>(static_cast<double>(sy) * 1.1);
  std::vector<stage::Ref<stage::FiniteAction>> parts;
  if (rest != 0) parts.push_back(stage::delay(rest));
  // Both targets are absolute, so the node ends at (sx, sy) whatever its scale was; a hidden node
  // would end up shown.
  parts.push_back(stage::scaleTo(grow, bigX, bigY));
  parts.push_back(stage::scaleTo(shrink, sx, sy));
  return stage::sequence(std::move(parts));
}

void Screen::applyMusicSetting(stage::Sprite* soundButton, const char* onPicture,
                               const char* offPicture) const {
  if (MUSIC == 1) {
    soundButton->setTexture(onPicture);
    stage::audio().setBackgroundMusicVolume(1.0f);
  } else {
    soundButton->setTexture(offPicture);
    stage::audio().setBackgroundMusicVolume(0.0f);
    // playEffect only keeps new effects from starting; those already playing, loops included, are
    // stopped here.
    stage::audio().stopAllEffects();
  }
}

void Screen::toggleMusic(stage::Sprite* soundButton, const char* onPicture,
                         const char* offPicture) const {
  MUSIC = MUSIC == 1 ? 0 : 1;
  applyMusicSetting(soundButton, onPicture, offPicture);
}

}  // namespace salon
