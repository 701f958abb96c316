// stage: the scene manager and the GL view.
//
// Owns: the running scene (or the fade in progress), the frame loop switch, the frame-statistics
// switch, the GL view, and the draw list of the last frame.
// Does not: keep time. The front end calls drawFrame(dt) once per frame with the frame time
// (headless: exactly 1/60 s).
// The "current" scene is the one the player is on: from the moment a replace is asked, the
// incoming one. It alone receives touches.
#pragma once

#include <functional>
#include <string>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/render/draw_list.h"

namespace stage {

class Scene;

// Bits asked for the drawing surface.
struct GLContextAttrs {
  int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

// The drawing surface a front end made. Its frame size is the visible size.
class GLView : public RefCounted {
 public:
  // Asks the installed platform for a surface with the given title and the attributes last set.
  static Ref<GLView> create(const std::string& title);
  static void setGLContextAttrs(const GLContextAttrs& attrs);
  static GLContextAttrs glContextAttrs();

  explicit GLView(std::string title, Size frame) : title_(std::move(title)), frame_(frame) {}
  const std::string& title() const { return title_; }
  Size frameSize() const { return frame_; }
  void setFrameSize(Size s) { frame_ = s; }

 private:
  std::string title_;
  Size frame_;
};

class SceneManager {
 public:
  static SceneManager& instance();

  Ref<GLView> getGLView() const { return view_; }
  void setGLView(Ref<GLView> view) { view_ = std::move(view); }
  // Width and height of the visible area in pixels (the GL view's frame size).
  Size getVisibleSize() const;
  void setDisplayStats(bool on) { displayStats_ = on; }
  bool isDisplayStats() const { return displayStats_; }

  // Runs the first scene, no transition.
  void runWithScene(Ref<Scene> scene);
  // Replaces the running scene, at once or through a transition scene. A replace during a fade
  // ends that fade at once (its outgoing scene released) and starts from its incoming scene.
  void replaceScene(Ref<Scene> scene);
  // The scene drawn (a fade in progress, or a plain scene).
  Scene* runningScene() const { return running_.get(); }
  // The scene the player is on: a fade's incoming scene, or the running scene.
  Scene* currentScene() const;

  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }

  // One frame: advances actions, updates and fades by dt seconds and rebuilds the draw list.
  // Does nothing while the frame loop is stopped.
  void drawFrame(float dt);
  // Rebuilds the draw list from the scene as it is, nothing advanced (a front end holding the
  // clock while pictures come sees a picture that changed its page).
  void redraw();
  const DrawList& drawList() const { return drawList_; }
  uint64_t frameCount() const { return frames_; }

  // Told about every scene change: op "run" or "replace", and the name of the scene it leads to.
  void setSceneObserver(std::function<void(const char* op, const std::string& to)> observer) {
    observer_ = std::move(observer);
  }
  // Back to the state of a new process (tests and the headless runner use it).
  void reset();

 private:
  void finishTransition();

  Ref<GLView> view_;
  Ref<Scene> running_;
  bool displayStats_ = true;  // on until the game switches it off
  bool animating_ = true;
  uint64_t frames_ = 0;
  DrawList drawList_;
  std::function<void(const char*, const std::string&)> observer_;
};

}  // namespace stage
