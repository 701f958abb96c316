// stage: timed actions.
//
// Owns: actions that change a node over time (move, scale, rotate, fade, frame animation) and
// the combinators (sequence, repeat forever, bounce easing). Durations are in seconds.
// Does not: keep a clock of its own; a node advances its actions each frame by the frame time.
// Who frees what: Node::runAction keeps the action until it ends or is stopped.
// Timing is exact: time left over when a part of a sequence ends goes to the next part, and an
// action always finishes exactly on its end value whatever the frame times were.
#pragma once

#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace stage {

class Node;

class Action : public RefCounted {
 public:
  // Binds the action to its node and captures start values. Restarts a finished action.
  virtual void startWithTarget(Node* target) { target_ = target; }
  // Advances by dt seconds.
  virtual void step(float dt) = 0;
  virtual bool isDone() const = 0;
  Node* target() const { return target_; }
  void markStopped() { stopped_ = true; }
  bool stopped() const { return stopped_; }

 protected:
  Node* target_ = nullptr;

 private:
  bool stopped_ = false;
};

// An action with a duration. Subclasses implement update(t) for progress t in [0, 1].
class FiniteAction : public Action {
 public:
  explicit FiniteAction(float duration) : duration_(duration < 0 ? 0 : duration) {}
  float duration() const { return static_cast<float>(duration_); }
  void startWithTarget(Node* target) override;
  void step(float dt) override { advance(dt); }
  bool isDone() const override { return done_; }
  // Advances by dt seconds and returns the part of dt beyond the action's end.
  virtual double advance(double dt);
  // Sets the state for progress t (0 = start, 1 = end).
  virtual void update(float t) { (void)t; }

 protected:
  double duration_;
  double elapsed_ = 0;
  bool done_ = false;
};

// Moves the node's position to an absolute point.
Ref<FiniteAction> moveTo(float seconds, Vec2 to);
// Moves the node by an offset; several move-bys on one node add up.
Ref<FiniteAction> moveBy(float seconds, Vec2 delta);
// Scales horizontally and vertically to the given scales.
Ref<FiniteAction> scaleTo(float seconds, float scaleX, float scaleY);
// Turns by the given degrees (clockwise positive) from the rotation at start.
Ref<FiniteAction> rotateBy(float seconds, float degrees);
// Fades from the current opacity to 255 / to 0 / to the given opacity.
Ref<FiniteAction> fadeIn(float seconds);
Ref<FiniteAction> fadeOut(float seconds);
Ref<FiniteAction> fadeTo(float seconds, uint8_t opacity);
// Waits.
Ref<FiniteAction> delay(float seconds);
// Runs the parts one after the other.
Ref<FiniteAction> sequence(std::vector<Ref<FiniteAction>> parts);
// Repeats the inner action until stopped; never done.
Ref<Action> repeatForever(Ref<FiniteAction> inner);
// Bounce in-out easing of a simple action (move, scale, rotate, fade).
Ref<FiniteAction> easeBounceInOut(Ref<FiniteAction> inner);
// Shows the pictures in turn on a sprite, each for secondsPerFrame; ends on the last one.
Ref<FiniteAction> animateFrames(std::vector<std::string> pictureFiles, float secondsPerFrame);

// The bounce in-out curve: 0 at 0, 1 at 1.
float bounceInOut(float t);

}  // namespace stage
