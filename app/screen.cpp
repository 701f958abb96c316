/*
 * Gives screens their common behaviour: fitting a 768x1024 layout to the visible size, placing
 * sprites, passing touches to handlers and playing effects. readVisibleSize has to run before
 * sprites are added, since it sets the factors sx and sy that scale them. Sound effects depend on
 * the global MUSIC flag.
 */
#include "app/screen.h"

namespace salon {

bool Screen::onTouchBegan(stage::Touch*) { return true; }

void Screen::onTouchMoved(stage::Touch* touch) { logTouchPosition(touch); }

void Screen::onTouchEnded(stage::Touch*) {}

void Screen::onTouchCancelled(stage::Touch*) {}

// The two axes scale separately: 1536x2048 gives 2 and 2, but 768x1280 gives 1 and 1.25, which
// stretches pictures upwards.
void Screen::readVisibleSize() {
  visibleSize = stage::SceneManager::instance().getVisibleSize();
  sx = visibleSize.width / 768.0f;
  sy = visibleSize.height / 1024.0f;
  stage::log("WIDTH==%f", static_cast<double>(visibleSize.width));
  stage::log("HEIGHT==%f", static_cast<double>(visibleSize.height));
}

// The lambdas hold a bare pointer to this screen, so the listener must not call them once the
// screen is gone.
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
  // The raw pointer owns nothing; it is good only while something else, such as the parent, keeps
  // the sprite.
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

// With MUSIC at anything but 1 nothing plays and the result is 0.
unsigned Screen::playEffect(const char* file, bool loop) {
  if (MUSIC != 1) return 0;
  return stage::audio().playEffect(file, loop, 1.0f, 0.0f, 1.0f);
}

void Screen::logTouchPosition(const stage::Touch* touch) {
  stage::Vec2 p = convertToNodeSpace(touch->location);
  stage::log("POSX ===%f,POSY====%f", static_cast<double>(p.x), static_cast<double>(p.y));
}

}  // namespace salon
