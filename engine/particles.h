// stage: particle emitters made from property-list files.
//
// (Being built: this first version loads nothing and emits nothing; the full emitter with its
// EmitterDef keys replaces it.)
#pragma once

#include <string>

#include "engine/node.h"

namespace stage {

class ParticleEmitter : public Node {
 public:
  // An emitter defined by the plist file (relative to the assets folder).
  static Ref<ParticleEmitter> create(const std::string& plistFile);
  const char* kind() const override { return "particles"; }
  const std::string& file() const { return file_; }
  // Particles alive now.
  int aliveCount() const { return alive_; }

 private:
  std::string file_;
  int alive_ = 0;
};

}  // namespace stage
