/*
 * Holds the installed front end and gives the engine its audio, ads and random seeds. Without one,
 * audio() and ads() return objects that do nothing, so callers need no null check. Installing or
 * removing a front end restarts the seed count.
 */
#include "engine/platform.h"

#include "engine/ads.h"
#include "engine/audio.h"

namespace stage {
namespace {

Platform* installed = nullptr;
uint32_t seedsHandedOut = 0;

class SilentAudio : public Audio {
 public:
  void playBackgroundMusic(const std::string&, bool) override {}
  void pauseBackgroundMusic() override {}
  void resumeBackgroundMusic() override {}
  void setBackgroundMusicVolume(float) override {}
  // Ids start at 1 and go up, so silent effects still get distinct ones.
  unsigned playEffect(const std::string&, bool, float, float, float) override { return ++next_; }
  void stopAllEffects() override {}

 private:
  unsigned next_ = 0;
};

class NoAds : public AdBridge {
 public:
  void showBanner(int) override {}
  void showFullscreen() override {}
};

}  // namespace

void setPlatform(Platform* p) {
  installed = p;
  // A new front end is a new run: the seeds start from the first one again.
  resetRandomSeeds();
}
Platform* platform() { return installed; }

uint64_t mixBits(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t nextRandomSeed() {
  uint32_t base = installed ? installed->randomSeed() : 1u;
  // Base in the high half, count in the low half: base 1 and the first call mix 0x100000001.
  // Counting up first makes n start at 1.
  return static_cast<uint32_t>(mixBits((static_cast<uint64_t>(base) << 32) | ++seedsHandedOut));
}

void resetRandomSeeds() { seedsHandedOut = 0; }

Audio& audio() {
  static SilentAudio silent;
  return installed ? installed->audio() : silent;
}

AdBridge& ads() {
  static NoAds none;
  return installed ? installed->ads() : none;
}

}  // namespace stage
