// stage: the particle emitter: births, motion and drawing (its definitions are read in
// engine/particle_defs.cpp).
#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <unordered_map>

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/texture_cache.h"

namespace stage {

namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

uint8_t toByte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }

}  // namespace

uint32_t ParticleEmitter::Random::next() { return static_cast<uint32_t>(mixBits(state_++) >> 32); }

float ParticleEmitter::Random::unit() {
  return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
}

float ParticleEmitter::Random::symmetric() { return unit() * 2.0f - 1.0f; }

Ref<ParticleEmitter> ParticleEmitter::create(const std::string& plistFile) {
  return create(emitterDefFor(plistFile), plistFile);
}

Ref<ParticleEmitter> ParticleEmitter::create(const EmitterDef& def, std::string file) {
  Ref<ParticleEmitter> e = make<ParticleEmitter>();
  e->file_ = std::move(file);
  e->def_ = def;
  e->def_.maxParticles = std::clamp(def.maxParticles, 0, kMaxParticles);
  e->def_.emissionRate = std::clamp(def.emissionRate, 0.0f, kMaxEmissionRate);
  e->particles_.reserve(static_cast<size_t>(e->def_.maxParticles));
  if (!def.texture.empty()) e->texture_ = PictureRef(TextureCache::instance().get(def.texture));
  if (!def.coreTexture.empty()) e->core_ = PictureRef(TextureCache::instance().get(def.coreTexture));
  e->seed_ = nextRandomSeed();
  e->random_.seed(e->seed_);
  const EmitterDef& d = e->def_;
  if (d.duration >= 0 && d.emissionRate > 0) {
    // Emissions happen at k / rate for k = 0, 1, …, strictly before the end.
    e->emissionsTotal_ = static_cast<uint64_t>(
        std::max(0.0, std::ceil(static_cast<double>(d.emissionRate) * d.duration - 1e-6)));
  }
  if (d.duration == 0) {
    e->finished_ = true;  // asks for nothing: never costs a frame
  } else {
    e->scheduleUpdate();
  }
  return e;
}

void ParticleEmitter::advance(Particle& p, Vec2 gravity, float dt) {
  Vec2 radial;
  float length = std::sqrt(p.pos.x * p.pos.x + p.pos.y * p.pos.y);
  if (length > 0) radial = p.pos * (1.0f / length);
  Vec2 tangential{-radial.y, radial.x};
  Vec2 accel = gravity + radial * p.radialAccel + tangential * p.tangentialAccel;
  p.velocity = p.velocity + accel * dt;
  p.pos = p.pos + p.velocity * dt;
  p.size += p.sizeDelta * dt;
  p.rotation += p.spin * dt;
  p.color.r += p.colorDelta.r * dt;
  p.color.g += p.colorDelta.g * dt;
  p.color.b += p.colorDelta.b * dt;
  p.color.a += p.colorDelta.a * dt;
}

void ParticleEmitter::emitOne(float age) {
  const EmitterDef& d = def_;
  Random& r = random_;
  Particle p;
  // Always draw every random number, in a fixed order, so one particle's fate does not shift
  // the sequence of the next.
  p.life = std::max(0.0f, d.lifespan + d.lifespanVariance * r.symmetric());
  p.origin = position();
  p.pos = {d.positionOffset.x + d.positionVariance.x * r.symmetric(),
           d.positionOffset.y + d.positionVariance.y * r.symmetric()};
  float angle = (d.angle + d.angleVariance * r.symmetric()) * kDegrees;
  float speed = d.speed + d.speedVariance * r.symmetric();
  p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
  p.radialAccel = d.radialAccel + d.radialAccelVariance * r.symmetric();
  p.tangentialAccel = d.tangentialAccel + d.tangentialAccelVariance * r.symmetric();
  float startSize = std::max(0.0f, d.startSize + d.startSizeVariance * r.symmetric());
  float endSize = std::max(0.0f, d.endSize + d.endSizeVariance * r.symmetric());
  if (d.endSize < 0) endSize = startSize;
  auto colour = [&r](ColorF c, ColorF v) {
    ColorF out;
    out.r = clamp01(c.r + v.r * r.symmetric());
    out.g = clamp01(c.g + v.g * r.symmetric());
    out.b = clamp01(c.b + v.b * r.symmetric());
    out.a = clamp01(c.a + v.a * r.symmetric());
    return out;
  };
  ColorF start = colour(d.startColor, d.startColorVariance);
  ColorF end = colour(d.endColor, d.endColorVariance);
  if (d.endColor.r < 0) end.r = start.r;
  if (d.endColor.g < 0) end.g = start.g;
  if (d.endColor.b < 0) end.b = start.b;
  if (d.endColor.a < 0) end.a = start.a;
  p.rotation = d.rotation + d.rotationVariance * r.symmetric();
  p.spin = d.spin + d.spinVariance * r.symmetric();
  ++born_;
  if (p.life <= age) return;  // lived and died within this frame
  float perSecond = 1.0f / p.life;
  p.size = startSize;
  p.sizeDelta = (endSize - startSize) * perSecond;
  p.color = start;
  p.colorDelta = {(end.r - start.r) * perSecond, (end.g - start.g) * perSecond,
                  (end.b - start.b) * perSecond, (end.a - start.a) * perSecond};
  p.timeLeft = p.life - age;
  if (age > 0) advance(p, d.gravity, age);
  particles_.push_back(p);
}

void ParticleEmitter::update(float dt) {
  ++updates_;
  if (finished_) {
    unscheduleUpdate();
    return;
  }
  if (dt < 0) dt = 0;
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.timeLeft -= dt;
    if (p.timeLeft <= 0) {
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    advance(p, def_.gravity, dt);
    ++i;
  }

  double now = elapsed_ + dt;
  const EmitterDef& d = def_;
  if (d.emissionRate > 0) {
    double rate = d.emissionRate;
    // Emissions due by now: those at k / rate <= now.
    uint64_t due = static_cast<uint64_t>(std::floor(rate * now + 1e-6)) + 1;
    if (d.duration >= 0) due = std::min(due, emissionsTotal_);
    if (due > scheduled_) {
      // More due than there is room for: the oldest of them are dropped, without work.
      uint64_t room = static_cast<uint64_t>(d.maxParticles) - particles_.size();
      if (due - scheduled_ > room) scheduled_ = due - room;
      for (; scheduled_ < due; ++scheduled_) {
        float age = static_cast<float>(std::max(0.0, now - static_cast<double>(scheduled_) / rate));
        emitOne(age);
      }
    }
  }
  elapsed_ = now;

  if (d.duration >= 0 && elapsed_ >= d.duration && particles_.empty()) {
    finished_ = true;
    unscheduleUpdate();
  }
}

ParticleEmitter::ParticleView ParticleEmitter::particle(int index) const {
  const Particle& p = particles_.at(static_cast<size_t>(index));
  Affine n = nodeToParentTransform();
  Vec2 offset{n.a * p.pos.x + n.c * p.pos.y, n.b * p.pos.x + n.d * p.pos.y};
  return {p.origin + offset, std::max(0.0f, p.size), p.rotation,
          {clamp01(p.color.r), clamp01(p.color.g), clamp01(p.color.b), clamp01(p.color.a)},
          p.life - p.timeLeft, p.life};
}

namespace {

// Where a particle picture lies on its page, and the part of the particle's square its trimmed
// rectangle covers (in fractions of the side, around the centre). No picture: the whole square.
struct QuadSource {
  const Texture* picture = nullptr;
  const TexturePage* page = nullptr;
  float qx0 = -0.5f, qx1 = 0.5f, qy0 = -0.5f, qy1 = 0.5f;
  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
};

QuadSource sourceOf(const Texture* t) {
  QuadSource q;
  if (!t) return q;
  q.picture = t;
  q.page = t->page;
  float w = static_cast<float>(t->width * t->density), h = static_cast<float>(t->height * t->density);
  Texture::PageCoords uv = t->pageCoords();
  q.u0 = uv.u0;
  q.u1 = uv.u1;
  q.v0 = uv.v0;
  q.v1 = uv.v1;
  q.qx0 = static_cast<float>(t->trimX) / w - 0.5f;
  q.qx1 = static_cast<float>(t->trimX + t->trimWidth) / w - 0.5f;
  q.qy1 = 0.5f - static_cast<float>(t->trimY) / h;
  q.qy0 = 0.5f - static_cast<float>(t->trimY + t->trimHeight) / h;
  return q;
}

bool drawable(const Texture* t) { return t && t->page && t->trimWidth != 0; }

}  // namespace

void ParticleEmitter::draw(DrawList& list, const Affine& toWorld) {
  if (finished_ || particles_.empty() || opacity() == 0) return;
  if (!def_.texture.empty() && !drawable(texture_.get())) return;
  Affine local = nodeToParentTransform();
  if (local.a * local.d - local.b * local.c == 0) return;  // scaled to nothing
  // Particles keep their birth point in the parent's space: back out this node's transform.
  Affine parentToWorld = toWorld * local.inverse();

  QuadSource body = sourceOf(texture_.get());
  // A core that did not load is left out; the particles still draw.
  bool withCore = !def_.coreTexture.empty() && drawable(core_.get());
  QuadSource core = withCore ? sourceOf(core_.get()) : QuadSource{};
  auto linear = [&toWorld](float x, float y) -> Vec2 {
    return {toWorld.a * x + toWorld.c * y, toWorld.b * x + toWorld.d * y};
  };
  BlendMode blend = def_.additiveBlend ? BlendMode::Additive : BlendMode::Normal;
  float alphaScale = static_cast<float>(opacity()) / 255.0f;
  const ColorF& cc = def_.coreColor;
  for (const Particle& p : particles_) {
    float s = p.size;
    float a = p.color.a * alphaScale;
    uint8_t alpha = toByte(a);
    if (!(s > 0) || alpha == 0) continue;
    Vec2 c = parentToWorld.apply(p.origin) + linear(p.pos.x, p.pos.y);
    // Clockwise turn with y up: the picture's x axis goes to (cos, -sin), its y axis to (sin, cos).
    float cs = 1, sn = 0;
    if (p.rotation != 0) {
      cs = std::cos(p.rotation * kDegrees);
      sn = std::sin(p.rotation * kDegrees);
    }
    Vec2 ex = linear(s * cs, -s * sn), ey = linear(s * sn, s * cs);
    auto quad = [&](const QuadSource& q, Color4 col) {
      auto corner = [&](float fx, float fy) { return c + ex * fx + ey * fy; };
      Vec2 bl = corner(q.qx0, q.qy0), br = corner(q.qx1, q.qy0), tl = corner(q.qx0, q.qy1),
           tr = corner(q.qx1, q.qy1);
      QuadVertex v[4] = {{bl.x, bl.y, q.u0, q.v1, col},
                         {br.x, br.y, q.u1, q.v1, col},
                         {tl.x, tl.y, q.u0, q.v0, col},
                         {tr.x, tr.y, q.u1, q.v0, col}};
      list.addQuad(q.picture, q.page, blend, v);
    };
    quad(body, {toByte(p.color.r), toByte(p.color.g), toByte(p.color.b), alpha});
    // Right over its own particle, so a later particle covers an earlier one's core too.
    if (withCore) {
      uint8_t coreAlpha = toByte(cc.a * a);
      if (coreAlpha > 0) quad(core, {toByte(cc.r), toByte(cc.g), toByte(cc.b), coreAlpha});
    }
  }
}

}  // namespace stage
