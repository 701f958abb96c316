// The frame every screen is built on.
//
// A screen is a layer alone in a scene of its own. Its factory makes the object in zeroed
// memory, runs its build step (init) and hands it to the engine's reference counting; the
// scene factory puts it in a new scene. The build step starts with the engine layer's own
// initialisation, reads the visible size into visibleSize, sx = width / 768 and
// sy = height / 1024, logs them, and registers one single-touch listener bound to the screen's
// four touch handlers. Sprites are authored on a 768 x 1024 canvas (origin bottom-left) and
// placed at (sx * X, sy * Y) with scales (sx, sy).
// A screen keeps plain pointers to its sprites; the engine owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "engine/action.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/sprite.h"
#include "engine/touch.h"
#include "engine/transition.h"
#include "screens/frame/game_state.h"
#include "screens/frame/route.h"

namespace salon {

// Seconds of the fade between screens.
inline constexpr float kScreenFadeSeconds = 1.0f;
// Page buttons and arrows keep their state in their opacity: active ones answer a touch,
// dimmed ones do not.
inline constexpr uint8_t kButtonActive = 255;
inline constexpr uint8_t kButtonDimmed = 100;

class Screen : public stage::Layer {
 public:
  // Touch handlers; the defaults are what a screen does when it has nothing more to do.
  virtual bool onTouchBegan(stage::Touch* touch);
  virtual void onTouchMoved(stage::Touch* touch);
  virtual void onTouchEnded(stage::Touch* touch);
  virtual void onTouchCancelled(stage::Touch* touch);

 protected:
  // Opening step: visible size, scale factors and their two log lines.
  void readVisibleSize();
  // Opening step: one single-touch listener bound to the four handlers.
  void registerTouchHandlers();

  // Canvas point (X, Y) in screen units.
  stage::Vec2 at(float X, float Y) const { return {sx * X, sy * Y}; }
  // The centre of the visible area.
  stage::Vec2 centre() const { return {visibleSize.width / 2, visibleSize.height / 2}; }
  // Creates a sprite named after its member, at a canvas point, scaled (sx, sy), added at z.
  stage::Sprite* addSprite(const std::string& member, const std::string& picture, float X,
                           float Y, int z = 0);
  // The same, centred on the visible area.
  stage::Sprite* addCentredSprite(const std::string& member, const std::string& picture,
                                  int z = 0);
  // Plays an effect once (or looping) with pitch 1, pan 0, gain 1, only while MUSIC is 1.
  // Returns the handle, or 0 when nothing was played.
  unsigned playEffect(const char* file, bool loop = false);
  // Touch point in world coordinates.
  static stage::Vec2 touchPoint(const stage::Touch* touch) { return touch->location; }
  // True when the sprite's current bounding box contains the point.
  static bool hit(const stage::Node* node, stage::Vec2 p) {
    return node && node->boundingBox().containsPoint(p);
  }
  // Debug line of a moving finger, in the layer's space.
  void logTouchPosition(const stage::Touch* touch);
  void show(stage::Node* n) const { n->setScale(sx, sy); }
  static void hide(stage::Node* n) { n->setScale(0, 0); }

  // A beat to 110 % of (sx, sy) and back to (sx, sy), `grow` then `shrink` seconds, after a
  // rest of `rest` seconds when it is not 0. The press effect, the home titles and the spa hand.
  stage::Ref<stage::FiniteAction> pulse(float grow, float shrink, float rest = 0) const;
  // The sound rule of the home screen and the menu: the sound button shows onPicture or
  // offPicture; on sets the music volume to 1, off sets it to 0 and stops every effect.
  void applyMusicSetting(stage::Sprite* soundButton, const char* onPicture,
                         const char* offPicture) const;
  // Flips MUSIC, then applies it.
  void toggleMusic(stage::Sprite* soundButton, const char* onPicture, const char* offPicture) const;

  stage::Size visibleSize;
  float sx = 0;
  float sy = 0;
};

// A view's member together with its name, for the rows of a screen's table: the node made for
// the member is named after it, so the two cannot drift apart.
template <class View, class T>
struct Member {
  T View::*pointer = nullptr;
  const char* name = nullptr;
  constexpr explicit operator bool() const { return pointer != nullptr; }
  T& of(View& view) const { return view.*pointer; }
  const T& of(const View& view) const { return view.*pointer; }
};

// Checks of a screen's tables, for static_assert. A numbered table has row k for number k + 1,
// so that the row of number n is rows[n - 1].
template <class Row, size_t N>
constexpr bool numberedInOrder(const Row (&rows)[N]) {
  for (size_t k = 0; k < N; ++k)
    if (rows[k].number != static_cast<int>(k + 1)) return false;
  return true;
}
// An order over a numbered table: numbers 1..count only, none twice.
template <size_t N>
constexpr bool numbersOnce(const int (&order)[N], int count) {
  for (size_t i = 0; i < N; ++i) {
    if (order[i] < 1 || order[i] > count) return false;
    for (size_t j = 0; j < i; ++j)
      if (order[j] == order[i]) return false;
  }
  return true;
}

// The screen factory: zeroed memory, constructor, build step; nothing if the build fails.
template <class T>
stage::Ref<T> createScreen() {
  void* memory = ::operator new(sizeof(T), std::nothrow);
  if (!memory) return nullptr;
  std::memset(memory, 0, sizeof(T));
  T* screen = new (memory) T();
  stage::Ref<T> held(screen);
  if (!screen->init()) return nullptr;  // releasing the only reference destroys and frees it
  return held;
}

// The scene factory: a new scene with the screen as its only child. If the screen cannot be
// built, the scene stays empty and an error is logged, so the game goes on.
template <class T>
stage::Ref<stage::Scene> createSceneFor(const char* screenName) {
  stage::Ref<stage::Scene> scene = stage::Scene::create();
  scene->setName(screenName);
  if (stage::Ref<T> screen = createScreen<T>()) {
    screen->setName(screenName);
    scene->addChild(screen);
  } else {
    stage::logError("screen %s could not be built; showing an empty scene", screenName);
  }
  return scene;
}

}  // namespace salon

// SALON_MEMBER(View, Eyelash_Icon) fills a salon::Member with &View::Eyelash_Icon and
// "Eyelash_Icon".
#define SALON_MEMBER(View, m) {&View::m, #m}
