#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <unordered_map>

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/plist.h"
#include "engine/texture_cache.h"

namespace stage {

EmitterDef EmitterDef::none() {
  EmitterDef d;
  d.maxParticles = 0;
  d.emissionRate = 0;
  d.duration = 0;
  return d;
}

// ---------------------------------------------------------------------------------------------
// Reading a definition

namespace {

constexpr float kHuge = 1e6f;  // bound for values with no natural range, keeps floats finite

enum class KeyKind : uint8_t { Real, Integer, Bool, String, Pair, Colour };

struct KeyRule {
  const char* name = nullptr;
  KeyKind kind = KeyKind::Real;
  float EmitterDef::*real = nullptr;
  int EmitterDef::*integer = nullptr;
  bool EmitterDef::*boolean = nullptr;
  std::string EmitterDef::*string = nullptr;
  Vec2 EmitterDef::*pair = nullptr;
  ColorF EmitterDef::*colour = nullptr;
  float lo = -kHuge, hi = kHuge;  // allowed range (per component for Pair and Colour)
};

// A key is spelt as its member, so the file's name and the field cannot drift apart.
#define REAL(m) .name = #m, .kind = KeyKind::Real, .real = &EmitterDef::m
#define INTEGER(m) .name = #m, .kind = KeyKind::Integer, .integer = &EmitterDef::m
#define BOOLEAN(m) .name = #m, .kind = KeyKind::Bool, .boolean = &EmitterDef::m
#define STRING(m) .name = #m, .kind = KeyKind::String, .string = &EmitterDef::m
#define PAIR(m) .name = #m, .kind = KeyKind::Pair, .pair = &EmitterDef::m
#define COLOUR(m) .name = #m, .kind = KeyKind::Colour, .colour = &EmitterDef::m

// Variances are never negative; ranges keep every value finite and sizes drawable.
constexpr KeyRule kKeyRules[] = {
    {STRING(texture)},
    {BOOLEAN(additiveBlend)},
    {INTEGER(maxParticles), .lo = 0, .hi = static_cast<float>(kMaxParticles)},
    {REAL(emissionRate), .lo = 0, .hi = kMaxEmissionRate},
    {REAL(duration)},
    {REAL(lifespan), .lo = 0, .hi = 3600},
    {REAL(lifespanVariance), .lo = 0, .hi = 3600},
    {REAL(angle)},
    {REAL(angleVariance), .lo = 0, .hi = 360},
    {REAL(speed)},
    {REAL(speedVariance), .lo = 0},
    {PAIR(gravity)},
    {REAL(radialAccel)},
    {REAL(radialAccelVariance), .lo = 0},
    {REAL(tangentialAccel)},
    {REAL(tangentialAccelVariance), .lo = 0},
    {REAL(startSize), .lo = 0, .hi = 4096},
    {REAL(startSizeVariance), .lo = 0, .hi = 4096},
    {REAL(endSize), .hi = 4096},
    {REAL(endSizeVariance), .lo = 0, .hi = 4096},
    {COLOUR(startColor), .lo = 0, .hi = 1},
    {COLOUR(startColorVariance), .lo = 0, .hi = 1},
    {COLOUR(endColor), .lo = -1, .hi = 1},  // negative per channel: "as at birth"
    {COLOUR(endColorVariance), .lo = 0, .hi = 1},
    {REAL(rotation)},
    {REAL(rotationVariance), .lo = 0},
    {REAL(spin)},
    {REAL(spinVariance), .lo = 0},
    {PAIR(positionOffset)},
    {PAIR(positionVariance), .lo = 0},
    {STRING(coreTexture)},
    {COLOUR(coreColor), .lo = 0, .hi = 1},
};

#undef REAL
#undef INTEGER
#undef BOOLEAN
#undef STRING
#undef PAIR
#undef COLOUR

const char* expected(KeyKind kind) {
  switch (kind) {
    case KeyKind::Real: return "a number";
    case KeyKind::Integer: return "an integer";
    case KeyKind::Bool: return "true or false";
    case KeyKind::String: return "a string";
    case KeyKind::Pair: return "an array of 2 numbers";
    case KeyKind::Colour: return "an array of 4 numbers";
  }
  return "?";
}

// Collects the faults of one file; the first one of the worst kind is the one reported.
struct Problems {
  int count = 0;
  bool unusable = false;
  std::string first;

  void add(bool makesUnusable, std::string what) {
    ++count;
    if (first.empty() || (makesUnusable && !unusable)) first = std::move(what);
    unusable = unusable || makesUnusable;
  }
};

std::string number(double v) { return format("%.10g", v); }

// Clamps v into [lo, hi], noting it when it was out.
float clampNoting(double v, float lo, float hi, const std::string& what, int line, Problems& p) {
  if (v >= lo && v <= hi) return static_cast<float>(v);
  float c = v < lo ? lo : hi;
  p.add(false, format("line %d: %s %s is %s %s (clamped)", line, what.c_str(), number(v).c_str(),
                      v < lo ? "below" : "above", number(c).c_str()));
  return c;
}

bool numbers(const PlistValue& v, size_t n) {
  if (v.type != PlistValue::Type::Array || v.items.size() != n) return false;
  return std::all_of(v.items.begin(), v.items.end(), [](auto& i) { return i.isNumber(); });
}

void readKey(const KeyRule& rule, const PlistValue& v, EmitterDef& d, Problems& p) {
  bool fits = false;
  switch (rule.kind) {
    case KeyKind::Real: fits = v.isNumber(); break;
    case KeyKind::Integer: fits = v.type == PlistValue::Type::Integer; break;
    case KeyKind::Bool: fits = v.type == PlistValue::Type::Bool; break;
    case KeyKind::String: fits = v.type == PlistValue::Type::String; break;
    case KeyKind::Pair: fits = numbers(v, 2); break;
    case KeyKind::Colour: fits = numbers(v, 4); break;
  }
  if (!fits) {
    std::string found = v.typeName();
    if (v.type == PlistValue::Type::Array) {
      found = format("an array of %zu", v.items.size());
      auto odd = std::find_if(v.items.begin(), v.items.end(), [](auto& i) { return !i.isNumber(); });
      if (odd != v.items.end()) found = "an array holding a " + odd->typeName();
    }
    p.add(true, format("line %d: key \"%s\" should be %s, not %s", v.line, rule.name,
                       expected(rule.kind), found.c_str()));
    return;
  }
  switch (rule.kind) {
    case KeyKind::Real: d.*rule.real = clampNoting(v.number(), rule.lo, rule.hi, rule.name, v.line, p); break;
    case KeyKind::Integer:
      d.*rule.integer = static_cast<int>(clampNoting(static_cast<double>(v.integer), rule.lo, rule.hi, rule.name, v.line, p));
      break;
    case KeyKind::Bool: d.*rule.boolean = v.boolean; break;
    case KeyKind::String: d.*rule.string = v.text; break;
    case KeyKind::Pair: {
      std::string n = rule.name;
      float x = clampNoting(v.items[0].number(), rule.lo, rule.hi, n + " x", v.line, p);
      float y = clampNoting(v.items[1].number(), rule.lo, rule.hi, n + " y", v.line, p);
      d.*rule.pair = {x, y};
      break;
    }
    case KeyKind::Colour: {
      std::string n = rule.name;
      float c[4];
      const char* channel[4] = {" red", " green", " blue", " alpha"};
      for (int i = 0; i < 4; ++i)
        c[i] = clampNoting(v.items[i].number(), rule.lo, rule.hi, n + channel[i], v.line, p);
      d.*rule.colour = {c[0], c[1], c[2], c[3]};
      break;
    }
  }
}

}  // namespace

DefStatus parseEmitterDef(std::string_view xml, EmitterDef& out, std::string& problem) {
  problem.clear();
  out = EmitterDef::none();
  PlistValue root;
  if (!parsePlist(xml, root, problem)) return DefStatus::Unusable;
  if (root.type != PlistValue::Type::Dict) {
    problem = format("line %d: the root is %s, not a dict", root.line, root.typeName().c_str());
    return DefStatus::Unusable;
  }
  EmitterDef d;
  Problems p;
  for (auto& [key, value] : root.entries) {
    auto rule = std::find_if(std::begin(kKeyRules), std::end(kKeyRules),
                             [&name = key](auto& s) { return name == s.name; });
    if (rule == std::end(kKeyRules)) {
      p.add(false, format("line %d: unknown key \"%s\" (ignored)", value.line, key.c_str()));
      continue;
    }
    readKey(*rule, value, d, p);
  }
  if (p.count == 0) {
    out = std::move(d);
    return DefStatus::Ok;
  }
  problem = p.first;
  if (p.count > 1) problem += format(" (and %d more)", p.count - 1);
  if (p.unusable) return DefStatus::Unusable;
  out = std::move(d);
  return DefStatus::Adjusted;
}

namespace {

std::unordered_map<std::string, std::unique_ptr<EmitterDef>>& defCache() {
  static std::unordered_map<std::string, std::unique_ptr<EmitterDef>> cache;
  return cache;
}

// The file's text, at most kMaxPlistBytes; false with the reason.
bool readLimited(const std::string& path, std::string& text, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot be read (" + path + ")";
    return false;
  }
  text.resize(kMaxPlistBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxPlistBytes) {
    why = format("larger than %zu bytes", kMaxPlistBytes);
    return false;
  }
  return true;
}

}  // namespace

const EmitterDef& emitterDefFor(const std::string& plistFile) {
  std::string path = TextureCache::instance().assetsRoot() + "/" + plistFile;
  auto& cache = defCache();
  auto it = cache.find(path);
  if (it != cache.end()) return *it->second;
  auto def = std::make_unique<EmitterDef>(EmitterDef::none());
  std::string text, problem;
  if (!readLimited(path, text, problem)) {
    logError("particle file \"%s\": %s; it emits nothing", plistFile.c_str(), problem.c_str());
  } else {
    DefStatus status = parseEmitterDef(text, *def, problem);
    if (status == DefStatus::Unusable)
      logError("particle file \"%s\": %s; it emits nothing", plistFile.c_str(), problem.c_str());
    else if (status == DefStatus::Adjusted)
      logError("particle file \"%s\": %s", plistFile.c_str(), problem.c_str());
  }
  const EmitterDef& ref = *def;
  cache.emplace(path, std::move(def));
  return ref;
}

void clearEmitterDefs() { defCache().clear(); }

// ---------------------------------------------------------------------------------------------
// The emitter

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
  float pw = static_cast<float>(t->page->width), ph = static_cast<float>(t->page->height);
  q.u0 = static_cast<float>(t->pageX) / pw;
  q.u1 = static_cast<float>(t->pageX + t->trimWidth) / pw;
  q.v0 = static_cast<float>(t->pageY) / ph;
  q.v1 = static_cast<float>(t->pageY + t->trimHeight) / ph;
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
