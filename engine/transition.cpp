#include "engine/transition.h"

#include <algorithm>

namespace stage {

Ref<TransitionFade> TransitionFade::create(float seconds, Ref<Scene> incoming, Color4 color) {
  Ref<TransitionFade> t = make<TransitionFade>();
  t->duration_ = std::max(0.0f, seconds);
  t->in_ = std::move(incoming);
  t->color_ = color;
  t->setName(t->in_ ? t->in_->name() : std::string());
  return t;
}

void TransitionFade::start(Ref<Scene> outgoing) {
  out_ = std::move(outgoing);
  elapsed_ = 0;
  if (in_ && !in_->isRunning()) in_->onEnter();
}

void TransitionFade::advance(float dt) {
  if (out_) out_->tick(dt);
  if (in_) in_->tick(dt);
  elapsed_ += dt;
}

uint8_t TransitionFade::overlayOpacity() const {
  if (duration_ <= 0) return 0;
  float half = duration_ / 2, t = std::min(elapsed(), duration_);
  // For a fade of 2 s, k is 0.5 at 0.5 s and 1 at 1 s, which gives opacities 128 and 255.
  float k = t < half ? t / half : (duration_ - t) / half;
  return static_cast<uint8_t>(std::clamp(k, 0.0f, 1.0f) * 255.0f + 0.5f);
}

Scene* TransitionFade::shown() const { return elapsed_ < duration_ / 2.0 ? out_.get() : in_.get(); }

Size TransitionFade::shownWorld(Size visible) const {
  Scene* s = shown();
  if (s && s->contentSize().width > 0 && s->contentSize().height > 0) return s->contentSize();
  return visible;
}

void TransitionFade::render(DrawList& list, Size visible) {
  if (Scene* s = shown()) s->visit(list, Affine{});
  Color4 c = color_;
  c.a = overlayOpacity();
  if (c.a == 0) return;
  list.addVeil(c, shownWorld(visible));
}

Ref<Scene> TransitionFade::finish() {
  elapsed_ = duration_;
  if (Ref<Scene> out = std::move(out_)) {
    if (out->isRunning()) out->onExit();
  }
  return std::move(in_);
}

}  // namespace stage
