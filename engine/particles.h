// stage: particle emitters made from property-list files.
//
// Owns: EmitterDef (what a plist file asks for), the per-file cache of definitions, and the
// ParticleEmitter node that plays one: it emits by itself from the moment it is part of a
// running scene, simulates its particles each frame and draws them as one batch of quads.
// Does not: remove itself. A finished emitter (done emitting, last particle dead) stays where
// the game put it, but unschedules its update and draws nothing, so it costs nothing per frame.
// Who frees what: emitters are nodes, reference counted like any other, each with its own copy
// of its definition; definitions live in the per-file cache until the assets change (another
// folder or reader, engine/assets.h) or clearEmitterDefs(); the particle picture belongs to the
// texture cache.
// Where: the definitions are read in engine/particle_defs.cpp, the emitter is particles.cpp.
//
// Space: particles live in the emitter's PARENT space. Each remembers where the emitter stood
// when it was born and moves relative to that point, so moving the emitter leaves the
// particles already out where they were (water keeps falling from where the shower was).
// The emitter's scale and rotation apply to the particles' motion and size, as on any node.
//
// Randomness: each emitter has its own generator, seeded by the platform's nextRandomSeed()
// (the run's base seed mixed with the emitter's number in creation order), so a headless run
// repeats exactly.
//
// The plist file: a <dict> at the root with these keys (every one optional). Numbers may be
// <real> or <integer>, except maxParticles: <integer> only. "±var": each particle draws
// uniformly from value - var … value + var.
//
//   key                      type        unit          default     meaning
//   texture                  string      file name     ""          particle picture; "" draws plain squares
//   additiveBlend            true/false  -             false       true: colours add up (glow); false: normal blending
//   maxParticles             integer     particles     100         alive at once, 0 … kMaxParticles
//   emissionRate             real        particles/s   10          0 … kMaxEmissionRate
//   duration                 real        s             -1          how long it emits; negative: forever
//   lifespan                 real        s             1           each particle's life, 0 … 3600
//   lifespanVariance         real        s             0           ±var of lifespan
//   angle                    real        degrees       90          direction of emission, anticlockwise from +x (90: up)
//   angleVariance            real        degrees       0           ±var of angle (the cone's half-width)
//   speed                    real        px/s          100         speed at birth
//   speedVariance            real        px/s          0           ±var of speed
//   gravity                  array(2)    px/s²         [0, 0]      constant acceleration (x, y); y negative falls
//   radialAccel              real        px/s²         0           away from where the emitter stood at birth (negative: towards)
//   radialAccelVariance      real        px/s²         0           ±var of radialAccel
//   tangentialAccel          real        px/s²         0           anticlockwise around that same point
//   tangentialAccelVariance  real        px/s²         0           ±var of tangentialAccel
//   startSize                real        px            16          side of the particle's square at birth, 0 … 4096
//   startSizeVariance        real        px            0           ±var of startSize
//   endSize                  real        px            -1          side at death; negative: same as at birth
//   endSizeVariance          real        px            0           ±var of endSize
//   startColor               array(4)    0 … 1         [1,1,1,1]   red, green, blue, alpha at birth
//   startColorVariance       array(4)    0 … 1         [0,0,0,0]   ±var per channel
//   endColor                 array(4)    0 … 1         [1,1,1,0]   red, green, blue, alpha at death; a negative channel keeps its birth value
//   endColorVariance         array(4)    0 … 1         [0,0,0,0]   ±var per channel
//   rotation                 real        degrees       0           turn at birth, clockwise
//   rotationVariance         real        degrees       0           ±var of rotation
//   spin                     real        degrees/s     0           turning speed, clockwise
//   spinVariance             real        degrees/s     0           ±var of spin
//   positionOffset           array(2)    px            [0, 0]      centre (x, y) of the birth points, from the emitter
//   positionVariance         array(2)    px            [0, 0]      ±var (x, y) of the birth point around that centre
//   coreTexture              string      file name     ""          a second picture drawn over each particle ("" none)
//   coreColor                array(4)    0 … 1         [1,1,1,1]   the core's own colour: not tinted by the particle's;
//                                                                  its alpha is scaled by the particle's alpha
//
// The core has the particle's centre, size and turn, and fades with it, but keeps its own
// colour: a saturated star can have a white heart. Its picture should share the particle
// picture's page (same manifest file): the two then stay one batch.
//
// Errors: a file that is missing, larger than kMaxPlistBytes, malformed, not a dict, or has a
// key of the wrong type is unusable: the emitter emits nothing. An out-of-range value is
// clamped into range and an unknown key is ignored; the rest of the file still counts. Either
// way one error line names the file and the first problem (with its line), once per file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "engine/texture_cache.h"
#include "engine/render/draw_list.h"

namespace stage {

struct Texture;

inline constexpr int kMaxParticles = 5000;             // per emitter
inline constexpr float kMaxEmissionRate = 100000;      // particles/s
inline constexpr size_t kMaxPlistBytes = 1 << 20;      // a particle file is a few kB

struct ColorF {
  float r = 1, g = 1, b = 1, a = 1;  // 0 … 1, straight alpha
  bool operator==(const ColorF&) const = default;
};

// Everything a plist file says about an emitter; the defaults are those of the table above.
struct EmitterDef {
  std::string texture;
  bool additiveBlend = false;
  int maxParticles = 100;
  float emissionRate = 10;
  float duration = -1;
  float lifespan = 1, lifespanVariance = 0;
  float angle = 90, angleVariance = 0;
  float speed = 100, speedVariance = 0;
  Vec2 gravity;
  float radialAccel = 0, radialAccelVariance = 0;
  float tangentialAccel = 0, tangentialAccelVariance = 0;
  float startSize = 16, startSizeVariance = 0;
  float endSize = -1, endSizeVariance = 0;
  ColorF startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
  ColorF endColor{1, 1, 1, 0}, endColorVariance{0, 0, 0, 0};
  float rotation = 0, rotationVariance = 0;
  float spin = 0, spinVariance = 0;
  Vec2 positionOffset, positionVariance;
  std::string coreTexture;
  ColorF coreColor{1, 1, 1, 1};

  // The definition of an unusable file: no particles, ever.
  static EmitterDef none();
};

enum class DefStatus : uint8_t {
  Ok,        // read as written
  Adjusted,  // usable, but a value was clamped or a key ignored (`problem` says which)
  Unusable,  // `out` is EmitterDef::none()
};

// Reads a definition from plist text. `problem` gets the first fault ("line 7: …"), with
// "(and N more)" when there were several; empty for Ok.
DefStatus parseEmitterDef(std::string_view xml, EmitterDef& out, std::string& problem);

// The definition in that file (an asset, engine/assets.h), read once per file while the assets
// stay the same; a fault is logged then, once. Never fails: an unusable file gives EmitterDef::none().
const EmitterDef& emitterDefFor(const std::string& plistFile);
// Forgets every definition read (tests that rewrite a file use this).
void clearEmitterDefs();

class ParticleEmitter : public Node {
 public:
  // An emitter defined by the plist file (relative to the assets folder).
  static Ref<ParticleEmitter> create(const std::string& plistFile);
  // An emitter from a definition in hand; `file` is only what file() reports.
  static Ref<ParticleEmitter> create(const EmitterDef& def, std::string file);
  const char* kind() const override { return "particles"; }
  const std::string& file() const { return file_; }
  const EmitterDef& definition() const { return def_; }
  // The particle picture (null for plain squares).
  const Texture* texture() const { return texture_.get(); }
  // The core's picture (null without one).
  const Texture* coreTexture() const { return core_.get(); }

  // Particles alive now.
  int aliveCount() const { return static_cast<int>(particles_.size()); }
  // Particles born since the start (those that did not fit under maxParticles are not counted).
  uint64_t emittedCount() const { return born_; }
  // Seconds simulated so far.
  double elapsed() const { return elapsed_; }
  // Still emitting: duration not over (always, for a negative duration).
  bool emitting() const { return !finished_ && (def_.duration < 0 || elapsed_ < def_.duration); }
  // Done emitting and no particle left; from then on it neither updates nor draws.
  bool finished() const { return finished_; }
  // How many times update() ran (finished emitters stop counting: they are not updated).
  uint64_t updatesRun() const { return updates_; }
  // The seed this emitter's generator started from.
  uint32_t seed() const { return seed_; }

  // One particle as it would be drawn, in the emitter's parent space.
  struct ParticleView {
    Vec2 position;    // centre
    float size;       // side, px, before the emitter's scale
    float rotation;   // degrees, clockwise
    ColorF color;
    float age, life;  // seconds lived, seconds it lives in all
  };
  ParticleView particle(int index) const;

  // Advances the simulation by dt seconds (the scene calls it every frame while scheduled).
  void update(float dt) override;

 protected:
  void draw(DrawList& list, const Affine& nodeToWorld) override;

 private:
  struct Particle {
    Vec2 origin;           // where the emitter stood at birth, parent space
    Vec2 pos;              // offset from origin, emitter units
    Vec2 velocity;         // emitter units/s
    float radialAccel, tangentialAccel;
    float size, sizeDelta;           // px, px/s
    float rotation, spin;            // degrees, degrees/s
    ColorF color, colorDelta;        // per s
    float timeLeft, life;            // s
  };

  void emitOne(float age);
  static void advance(Particle& p, Vec2 gravity, float dt);

  class Random {
   public:
    void seed(uint64_t s) { state_ = s; }
    uint32_t next();
    float unit();       // [0, 1)
    float symmetric();  // [-1, 1)
   private:
    uint64_t state_ = 0;
  };

  std::string file_;
  EmitterDef def_ = EmitterDef::none();
  PictureRef texture_;  // holds the particle picture's page while the emitter lives
  PictureRef core_;     // the core's picture, when the definition has one
  std::vector<Particle> particles_;
  Random random_;
  uint32_t seed_ = 0;
  double elapsed_ = 0;
  uint64_t scheduled_ = 0;  // emissions due so far (born or dropped for lack of room)
  uint64_t born_ = 0;
  uint64_t updates_ = 0;
  uint64_t emissionsTotal_ = 0;  // every emission a finite emitter will make
  bool finished_ = false;
};

}  // namespace stage
