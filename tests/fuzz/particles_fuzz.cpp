// Particle definitions from any plist text: an unusable file gives the empty definition, a
// usable one only values inside the documented ranges, and an emitter plays it safely.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/particles.h"

namespace {

// Aborting is how a broken rule becomes a crash that the fuzzer records together with the input.
void finite(float v) {
  if (!std::isfinite(v)) std::abort();
}

void check(const stage::EmitterDef& d) {
  if (d.maxParticles < 0 || d.maxParticles > stage::kMaxParticles) std::abort();
  // The conditions are written as a negated range because comparisons with NaN are false: !(v >=
  // 0) catches NaN, while v < 0 would let it through.
  if (!(d.emissionRate >= 0 && d.emissionRate <= stage::kMaxEmissionRate)) std::abort();
  if (!(d.lifespan >= 0 && d.lifespan <= 3600)) std::abort();
  if (!(d.startSize >= 0 && d.startSize <= 4096)) std::abort();
  // These values may have either sign and any size, so they only have to be finite.
  for (float v : {d.duration, d.lifespanVariance, d.angle, d.angleVariance, d.speed,
                  d.speedVariance, d.gravity.x, d.gravity.y, d.radialAccel,
                  d.radialAccelVariance, d.tangentialAccel, d.tangentialAccelVariance,
                  d.startSizeVariance, d.endSize, d.endSizeVariance, d.rotation,
                  d.rotationVariance, d.spin, d.spinVariance, d.positionOffset.x,
                  d.positionOffset.y, d.positionVariance.x, d.positionVariance.y})
    finite(v);
  for (const stage::ColorF& c : {d.startColor, d.startColorVariance, d.endColor,
                                 d.endColorVariance})
    for (float v : {c.r, c.g, c.b, c.a}) finite(v);
  for (float v : {d.coreColor.r, d.coreColor.g, d.coreColor.b, d.coreColor.a})
    if (!(v >= 0 && v <= 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  stage::setLogSink([](stage::LogLevel, const std::string&, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input has no closing zero byte, so the view carries its length; it must not outlive data.
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  stage::EmitterDef def;
  std::string problem;
  stage::DefStatus status = stage::parseEmitterDef(xml, def, problem);
  // An unusable file must leave no half-read definition behind, hence the zero counts.
  if (status == stage::DefStatus::Unusable) {
    if (def.maxParticles != 0 || def.emissionRate != 0) std::abort();
    return 0;
  }
  // The text and the status must agree: Ok comes with no problem text, and any other usable status
  // has to explain itself.
  if ((status == stage::DefStatus::Ok) != problem.empty()) std::abort();
  check(def);
  // A few frames of the emitter itself: particles born, moved and drawn from these values.
  def.texture.clear();  // no picture files here
  def.coreTexture.clear();
  stage::Ref<stage::ParticleEmitter> emitter = stage::ParticleEmitter::create(def, "fuzz.plist");
  // Three steps of 0.25 s play 0.75 s of the effect, so births and movement both get a chance to
  // go wrong.
  for (int i = 0; i < 3; ++i) emitter->update(0.25f);
  if (emitter->aliveCount() > def.maxParticles) std::abort();
  // Finite settings can still overflow once multiplied and added up, so the resulting particles
  // are checked too.
  for (int i = 0; i < emitter->aliveCount(); ++i) {
    stage::ParticleEmitter::ParticleView p = emitter->particle(i);
    for (float v : {p.position.x, p.position.y, p.size, p.rotation, p.color.a}) finite(v);
  }
  return 0;
}
