// stage: the fade transition.
//
// A TransitionFade is a scene that shows the outgoing scene fading to a colour (black by
// default) over the first half of its duration and the incoming scene fading in from it over
// the second half. Both scenes' actions go on meanwhile. Hand it to SceneManager::replaceScene.
// Who frees what: the fade owns both scenes until it ends; then the outgoing one is released
// and the incoming one becomes the running scene.
#pragma once

#include "engine/render/draw_list.h"
#include "engine/scene.h"

namespace stage {

class TransitionFade : public Scene {
 public:
  // A fade of the given seconds to the incoming scene, through the colour.
  static Ref<TransitionFade> create(float seconds, Ref<Scene> incoming, Color4 color = {0, 0, 0, 255});
  bool isTransition() const override { return true; }

  Scene* incoming() const { return in_.get(); }
  Scene* outgoing() const { return out_.get(); }
  float duration() const { return duration_; }
  float elapsed() const { return static_cast<float>(elapsed_); }
  bool finished() const { return elapsed_ >= duration_; }
  // Opacity of the colour over the picture now, 0 … 255.
  uint8_t overlayOpacity() const;
  // The scene on show now: the outgoing one before the middle, the incoming one from it.
  Scene* shown() const;
  // The world that scene was built for (its content size; `visible` when it has none). A scene
  // keeps the size it was built for while the view changes under it, and the front end draws
  // it scaled into the view: the veil covers that world, so it darkens all that is shown.
  Size shownWorld(Size visible) const;

 private:
  friend class SceneManager;
  void start(Ref<Scene> outgoing);
  void advance(float dt);
  void render(DrawList& list, Size visible);
  // Ends at once: the outgoing scene leaves and is released; returns the incoming one.
  Ref<Scene> finish();

  Ref<Scene> in_, out_;
  float duration_ = 0;
  // Seconds shown so far, summed in double like the actions' clocks, so that a fade of 1 s
  // ends on the 60th frame of 1/60 s and not one frame late from float rounding.
  double elapsed_ = 0;
  Color4 color_;
};

}  // namespace stage
