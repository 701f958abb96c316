// Desktop front end: window events into touches and lifecycle calls.
//
// The mouse is one finger: the left button pressed begins a touch (id 0), motion while it is
// held moves it, release ends it. Touchscreen fingers are touches of their own (ids from 1, the
// rule every front end shares: platform/common/fingers.h).
// A touch still down when the window loses the pointer (focus lost, pointer gone without a
// release) or goes to the background is cancelled. Minimised or hidden → background;
// restored or shown again → foreground (each once). Motion counts only with the left button
// held. Points are converted from window coordinates (origin top-left, in window units) to the
// world's (origin bottom-left, in drawable pixels; after a resize, the world of the screen on
// show, scaled into the window).
// Does not: own the window or call the engine; it calls an InputSink, so tests can see exactly
// what a stream of events turns into.
#pragma once

#include <SDL2/SDL.h>

#include "engine/geometry.h"
#include "platform/common/fingers.h"

namespace desktop {

class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void touchBegan(int id, stage::Vec2 world) = 0;
  virtual void touchMoved(int id, stage::Vec2 world) = 0;
  virtual void touchEnded(int id, stage::Vec2 world) = 0;
  virtual void touchCancelled(int id, stage::Vec2 world) = 0;
  virtual void enterBackground() = 0;
  virtual void enterForeground() = 0;
};

// What the window itself must do after an event.
enum class WindowCommand { None, Quit, ToggleFullscreen, Resized, SavePhoto };

class InputTranslator {
 public:
  explicit InputTranslator(InputSink& sink);

  // Window size in window units and the world it shows (the drawable size in pixels, which
  // differs on high-DPI screens, or the world of the screen on show after a resize).
  void setSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
  stage::Vec2 windowToWorld(float x, float y) const;
  stage::Vec2 worldToWindow(stage::Vec2 world) const;

  WindowCommand handle(const SDL_Event& event);
  // The mouse's touch, if one is down, cancelled at that world point (a script's cancel: no
  // move to it first, as on every front end).
  void cancelMouse(stage::Vec2 world);

  bool inBackground() const { return background_; }
  bool mouseDown() const { return mouseDown_; }
  size_t fingersDown() const { return fingers_.count(); }

 private:
  void cancelAll();
  void goBackground();
  void goForeground();
  WindowCommand windowEvent(const SDL_WindowEvent& e);
  stage::Vec2 fingerToWorld(float x, float y) const;

  InputSink& sink_;
  float windowWidth_ = 1, windowHeight_ = 1, drawableWidth_ = 1, drawableHeight_ = 1;
  bool mouseDown_ = false;
  stage::Vec2 mouseLast_;
  frontend::Fingers fingers_;
  bool background_ = false;
};

}  // namespace desktop
