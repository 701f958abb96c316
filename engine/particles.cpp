#include "engine/particles.h"

namespace stage {

Ref<ParticleEmitter> ParticleEmitter::create(const std::string& plistFile) {
  Ref<ParticleEmitter> e = make<ParticleEmitter>();
  e->file_ = plistFile;
  return e;
}

}  // namespace stage
