// stage: the small interface every front end implements.
//
// A front end (platform/headless, platform/desktop, platform/web) makes one Platform, installs
// it with setPlatform, then drives the engine: launch() and background/foreground
// (engine/application.h), frames through SceneManager::drawFrame, touches through
// TouchDispatcher. The engine never includes a front end's headers; it only calls this
// interface. The platform also hands out the seeds of everything random in the engine.
// Owns: the pointer to the installed front end and the count of seeds handed out this run.
// Does not: own or free the front end; it must outlive its installation.
#pragma once

#include <cstdint>
#include <string>

#include "engine/application.h"
#include "engine/ref.h"

namespace stage {

class Audio;
class AdBridge;
class GLView;
struct GLContextAttrs;

class Platform {
 public:
  virtual ~Platform() = default;
  // Makes the drawing surface (a window, a canvas, or nothing at all for headless).
  virtual Ref<GLView> createGLView(const std::string& title, const GLContextAttrs& attrs) = 0;
  virtual Audio& audio() = 0;
  virtual AdBridge& ads() = 0;
  // The run's base seed: the same one repeats a run exactly (the headless runner's is fixed).
  virtual uint32_t randomSeed() { return 1; }
};

// Installs the front end (not owned); null uninstalls it. Restarts the seeds.
void setPlatform(Platform* platform);
Platform* platform();

// A new seed for one random generator (each particle emitter takes one): the n-th seed of a run
// is a mix of the platform's randomSeed() (1 without a platform) and n, so every generator of a
// run differs and the same run repeats.
uint32_t nextRandomSeed();
// Back to the first seed, as in a new process.
void resetRandomSeeds();
// The 64-bit mixer behind the seeds (splitmix64's finaliser), for generators that step by it.
uint64_t mixBits(uint64_t z);

}  // namespace stage
