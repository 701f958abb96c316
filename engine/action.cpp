/*
 * Implements the timed actions and the factory functions that make them. FiniteAction::advance
 * turns elapsed time into progress from 0 to 1 and hands it to update, where a concrete action
 * sets its node's property. Start values are captured in startWithTarget, so that call must come
 * before the first advance. Sequence and RepeatForever pass on the time that advance reports as
 * left over, while the easing action bends the progress before giving it to another action's
 * update.
 */
#include "engine/action.h"

#include <cmath>

#include "engine/node.h"
#include "engine/sprite.h"
#include "engine/texture_cache.h"

namespace stage {

// Clearing both fields lets the same object run again, which RepeatForever relies on for each new
// round.
void FiniteAction::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0;
  done_ = false;
}

// With a duration of 0.5 s and 0.4 s elapsed, a dt of 0.3 overshoots: progress 1 is applied and
// 0.2 is returned. A finished action uses no time and returns the whole dt.
double FiniteAction::advance(double dt) {
  if (done_) return dt;
  elapsed_ += dt;
  // For a dt of zero or more, a zero duration ends here at once, so the division below never has a
  // zero divisor.
  if (elapsed_ >= duration_) {
    double leftover = elapsed_ - duration_;
    elapsed_ = duration_;
    done_ = true;
    update(1.0f);
    return leftover;
  }
  update(static_cast<float>(elapsed_ / duration_));
  return 0;
}

namespace {

class MoveTo : public FiniteAction {
 public:
  MoveTo(float d, Vec2 to) : FiniteAction(d), to_(to) {}
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    from_ = t->position();
  }
  void update(float t) override {
    // The end point is set directly because interpolating to it in floats could miss it by a
    // rounding error.
    target_->setPosition(t >= 1 ? to_ : from_ + (to_ - from_) * t);
  }

 private:
  Vec2 from_, to_;
};

// Example: from 0 with a delta of 10, half way puts the node at 5. If another action then moves it
// to 8, the start becomes 3 and this one ends at 13.
class MoveBy : public FiniteAction {
 public:
  MoveBy(float d, Vec2 delta) : FiniteAction(d), delta_(delta) {}
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    start_ = previous_ = t->position();
  }
  void update(float t) override {
    // Whatever moved the node since our last step (another move-by) shifts our start too.
    start_ = start_ + (target_->position() - previous_);
    Vec2 now = start_ + delta_ * t;
    target_->setPosition(now);
    previous_ = now;
  }

 private:
  Vec2 delta_, start_, previous_;
};

class ScaleTo : public FiniteAction {
 public:
  ScaleTo(float d, float x, float y) : FiniteAction(d), toX_(x), toY_(y) {}
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    fromX_ = t->scaleX();
    fromY_ = t->scaleY();
  }
  void update(float t) override {
    if (t >= 1) {
      target_->setScale(toX_, toY_);
      return;
    }
    target_->setScale(fromX_ + (toX_ - fromX_) * t, fromY_ + (toY_ - fromY_) * t);
  }

 private:
  float fromX_ = 1, fromY_ = 1, toX_, toY_;
};

// Sets the angle from the captured start, so unlike MoveBy it overwrites a rotation made by others
// while it runs.
class RotateBy : public FiniteAction {
 public:
  RotateBy(float d, float deg) : FiniteAction(d), degrees_(deg) {}
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    from_ = t->rotation();
  }
  void update(float t) override { target_->setRotation(from_ + degrees_ * t); }

 private:
  float degrees_, from_ = 0;
};

class FadeTo : public FiniteAction {
 public:
  FadeTo(float d, uint8_t to) : FiniteAction(d), to_(to) {}
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    from_ = t->opacity();
  }
  void update(float t) override {
    float v = static_cast<float>(from_) + (static_cast<float>(to_) - from_) * t;
    // Rounds to the nearest step: half way from 255 to 0 is 127.5, which gives 128.
    target_->setOpacity(t >= 1 ? to_ : static_cast<uint8_t>(std::lround(v)));
  }

 private:
  uint8_t from_ = 255, to_;
};

class Delay : public FiniteAction {
 public:
  using FiniteAction::FiniteAction;
};

// Runs its parts through advance and leaves update as the empty base version. Easing drives update
// alone, so a sequence wrapped in it would not move its parts.
class Sequence : public FiniteAction {
 public:
  explicit Sequence(std::vector<Ref<FiniteAction>> parts)
      : FiniteAction(total(parts)), parts_(std::move(parts)) {}
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    index_ = 0;
    if (!parts_.empty()) parts_[0]->startWithTarget(t);
    else done_ = true;
  }
  // One call can cross several parts: with parts of 0.2 s and 0.5 s, a dt of 0.3 ends the first
  // and takes the second 0.1 s in.
  double advance(double dt) override {
    while (index_ < parts_.size()) {
      double leftover = parts_[index_]->advance(dt);
      if (!parts_[index_]->isDone()) return 0;
      dt = leftover;
      // The next part starts only now, so it captures the values its predecessor left on the node.
      if (++index_ < parts_.size()) parts_[index_]->startWithTarget(target_);
    }
    done_ = true;
    return dt;
  }

 private:
  static float total(const std::vector<Ref<FiniteAction>>& parts) {
    double sum = 0;
    for (auto& p : parts) sum += p->duration();
    return static_cast<float>(sum);
  }
  std::vector<Ref<FiniteAction>> parts_;
  size_t index_ = 0;
};

class RepeatForever : public Action {
 public:
  explicit RepeatForever(Ref<FiniteAction> inner) : inner_(std::move(inner)) {}
  void startWithTarget(Node* t) override {
    Action::startWithTarget(t);
    inner_->startWithTarget(t);
  }
  // Leftover time flows into the next round: a 0.5 s action stepped by 1.2 s ends twice and is 0.2
  // s into its third run. The guard caps the rounds in one step and drops what time remains.
  void step(float dt) override {
    double left = dt;
    // A zero-length inner action restarts once per frame instead of spinning forever.
    for (int guard = 0; guard < 10000; ++guard) {
      left = inner_->advance(left);
      if (!inner_->isDone()) return;
      inner_->startWithTarget(target_);
      if (left <= 0 || inner_->duration() <= 0) return;
    }
  }
  bool isDone() const override { return false; }

 private:
  Ref<FiniteAction> inner_;
};

class EaseBounceInOut : public FiniteAction {
 public:
  // The base is initialised before inner_, so the duration is read before the reference is moved
  // away.
  explicit EaseBounceInOut(Ref<FiniteAction> inner)
      : FiniteAction(inner->duration()), inner_(std::move(inner)) {}
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    inner_->startWithTarget(t);
  }
  // The inner action's advance is never called; its progress comes from here alone.
  void update(float t) override { inner_->update(bounceInOut(t)); }

 private:
  Ref<FiniteAction> inner_;
};

class AnimateFrames : public FiniteAction {
 public:
  AnimateFrames(std::vector<std::string> frames, float perFrame)
      : FiniteAction(perFrame * static_cast<float>(frames.size())), frames_(std::move(frames)) {
    for (auto& f : frames_) TextureCache::instance().get(f);  // load before play, not mid-animation
  }
  void startWithTarget(Node* t) override {
    FiniteAction::startWithTarget(t);
    // No index equals -1, so a restart sets its first picture again.
    shown_ = -1;
  }
  // Has no effect on a node that is not a sprite. With 4 pictures, progress 0.6 gives 2.4 and so
  // index 2; shown_ avoids setting the same texture every frame.
  void update(float t) override {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (!sprite || frames_.empty()) return;
    int n = static_cast<int>(frames_.size());
    int index = t >= 1 ? n - 1 : std::min(n - 1, static_cast<int>(t * static_cast<float>(n)));
    if (index != shown_) {
      sprite->setTexture(frames_[static_cast<size_t>(index)]);
      shown_ = index;
    }
  }

 private:
  std::vector<std::string> frames_;
  int shown_ = -1;
};

// Four parabolas that meet at height 1. After the first rise the curve dips to 0.75, 0.9375 and
// 0.984375, each bounce shallower than the last.
float bounceOut(float t) {
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}

}  // namespace

float bounceInOut(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // The first half is the bounce-out curve reversed and halved: at 0.25, bounceOut(0.5) is
  // 0.765625, so the result is about 0.117.
  if (t < 0.5f) return (1 - bounceOut(1 - t * 2)) * 0.5f;
  return bounceOut(t * 2 - 1) * 0.5f + 0.5f;
}

Ref<FiniteAction> moveTo(float s, Vec2 to) { return make<MoveTo>(s, to); }
Ref<FiniteAction> moveBy(float s, Vec2 d) { return make<MoveBy>(s, d); }
Ref<FiniteAction> scaleTo(float s, float x, float y) { return make<ScaleTo>(s, x, y); }
Ref<FiniteAction> rotateBy(float s, float deg) { return make<RotateBy>(s, deg); }
Ref<FiniteAction> fadeIn(float s) { return make<FadeTo>(s, 255); }
Ref<FiniteAction> fadeOut(float s) { return make<FadeTo>(s, 0); }
Ref<FiniteAction> fadeTo(float s, uint8_t o) { return make<FadeTo>(s, o); }
Ref<FiniteAction> delay(float s) { return make<Delay>(s); }
Ref<FiniteAction> sequence(std::vector<Ref<FiniteAction>> parts) {
  return make<Sequence>(std::move(parts));
}
Ref<Action> repeatForever(Ref<FiniteAction> inner) { return make<RepeatForever>(std::move(inner)); }
Ref<FiniteAction> easeBounceInOut(Ref<FiniteAction> inner) {
  return make<EaseBounceInOut>(std::move(inner));
}
Ref<FiniteAction> animateFrames(std::vector<std::string> files, float perFrame) {
  return make<AnimateFrames>(std::move(files), perFrame);
}

}  // namespace stage
