#include "platform/desktop/input.h"

namespace desktop {

using stage::Vec2;

InputTranslator::InputTranslator(InputSink& sink)
    : sink_(sink), fingers_([this](frontend::Fingers::Phase phase, int id, Vec2 p) {
        switch (phase) {
          case frontend::Fingers::Phase::Down: sink_.touchBegan(id, p); break;
          case frontend::Fingers::Phase::Move: sink_.touchMoved(id, p); break;
          case frontend::Fingers::Phase::Up: sink_.touchEnded(id, p); break;
          case frontend::Fingers::Phase::Cancel: sink_.touchCancelled(id, p); break;
        }
      }) {}

// Sizes of zero or less become 1, because the conversions divide by them.
void InputTranslator::setSizes(int windowWidth, int windowHeight, int drawableWidth,
                               int drawableHeight) {
  windowWidth_ = static_cast<float>(windowWidth > 0 ? windowWidth : 1);
  windowHeight_ = static_cast<float>(windowHeight > 0 ? windowHeight : 1);
  drawableWidth_ = static_cast<float>(drawableWidth > 0 ? drawableWidth : 1);
  drawableHeight_ = static_cast<float>(drawableHeight > 0 ? drawableHeight : 1);
}

// The height is flipped in window units, then scaled. With a 576x768 window and a 1152x1536
// drawable, (100, 68) gives (200, (768 - 68) * 2) = (200, 1400).
Vec2 InputTranslator::windowToWorld(float x, float y) const {
  return {x * drawableWidth_ / windowWidth_, (windowHeight_ - y) * drawableHeight_ / windowHeight_};
}

// Exact inverse of windowToWorld, apart from rounding: with the same sizes (200, 1400) gives (100,
// 768 - 700) = (100, 68).
Vec2 InputTranslator::worldToWindow(Vec2 w) const {
  return {w.x * windowWidth_ / drawableWidth_, windowHeight_ - w.y * windowHeight_ / drawableHeight_};
}

// Finger positions come as fractions of the window, top-left origin.
Vec2 InputTranslator::fingerToWorld(float x, float y) const {
  // The window size plays no part here: y = 0.25 on a drawable 1536 high gives 0.75 * 1536 = 1152.
  return {x * drawableWidth_, (1 - y) * drawableHeight_};
}

void InputTranslator::cancelAll() {
  if (mouseDown_) {
    // Cleared before the sink is called, so the button's later release finds no touch to end.
    mouseDown_ = false;
    sink_.touchCancelled(0, mouseLast_);
  }
  fingers_.cancelAll();
}

void InputTranslator::cancelMouse(Vec2 world) {
  if (!mouseDown_) return;
  mouseDown_ = false;
  mouseLast_ = world;
  sink_.touchCancelled(0, world);
}

void InputTranslator::goBackground() {
  if (background_) return;
  // Touches are cancelled first, so the sink hears of them before it is told of the background.
  cancelAll();
  background_ = true;
  sink_.enterBackground();
}

void InputTranslator::goForeground() {
  if (!background_) return;
  background_ = false;
  sink_.enterForeground();
}

WindowCommand InputTranslator::windowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      goBackground();
      return WindowCommand::None;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
      goForeground();
      return WindowCommand::None;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Losing focus ends the touches but leaves background_ alone: the window may still be
      // visible, and new presses count.
      cancelAll();
      return WindowCommand::None;
    case SDL_WINDOWEVENT_LEAVE:
      // While a button is held the window keeps the pointer; leaving then means it lost it.
      if (mouseDown_) {
        mouseDown_ = false;
        sink_.touchCancelled(0, mouseLast_);
      }
      return WindowCommand::None;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return WindowCommand::Resized;
    case SDL_WINDOWEVENT_CLOSE:
      return WindowCommand::Quit;
    default:
      return WindowCommand::None;
  }
}

WindowCommand InputTranslator::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      return WindowCommand::Quit;
    case SDL_APP_DIDENTERBACKGROUND:
      goBackground();
      return WindowCommand::None;
    case SDL_APP_WILLENTERFOREGROUND:
      goForeground();
      return WindowCommand::None;
    case SDL_WINDOWEVENT:
      return windowEvent(e.window);
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_ESCAPE) return WindowCommand::Quit;
      if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) return WindowCommand::ToggleFullscreen;
      if (e.key.keysym.sym == SDLK_F12 && !e.key.repeat) return WindowCommand::SavePhoto;
      return WindowCommand::None;
    case SDL_MOUSEBUTTONDOWN:
      // Touchscreens also send mouse events of their own; the finger events below count.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || background_)
        return WindowCommand::None;
      if (mouseDown_) sink_.touchCancelled(0, mouseLast_);  // a release we never saw
      mouseDown_ = true;
      mouseLast_ = windowToWorld(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      sink_.touchBegan(0, mouseLast_);
      return WindowCommand::None;
    case SDL_MOUSEMOTION:
      // Motion without the button is no drag: the pointer entering the window as it opens
      // says where it is, whatever touch has just begun.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_ || !(e.motion.state & SDL_BUTTON_LMASK))
        return WindowCommand::None;
      mouseLast_ = windowToWorld(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      sink_.touchMoved(0, mouseLast_);
      return WindowCommand::None;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
        return WindowCommand::None;
      mouseDown_ = false;
      mouseLast_ = windowToWorld(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      sink_.touchEnded(0, mouseLast_);
      return WindowCommand::None;
    case SDL_FINGERDOWN:
      if (background_) return WindowCommand::None;
      fingers_.down(e.tfinger.fingerId, fingerToWorld(e.tfinger.x, e.tfinger.y));
      return WindowCommand::None;
    case SDL_FINGERMOTION:
      fingers_.move(e.tfinger.fingerId, fingerToWorld(e.tfinger.x, e.tfinger.y));
      return WindowCommand::None;
    case SDL_FINGERUP:
      fingers_.up(e.tfinger.fingerId, fingerToWorld(e.tfinger.x, e.tfinger.y));
      return WindowCommand::None;
    default:
      return WindowCommand::None;
  }
}

}  // namespace desktop
