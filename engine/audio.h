// stage: the audio service.
//
// Owns: nothing but the interface. A front end implements it (headless records every call,
// desktop plays through SDL2_mixer, web through Web Audio) and installs it with the platform.
// Files are MP3 names relative to the assets folder. Without a platform, calls do nothing.
#pragma once

#include <string>

namespace stage {

class Audio {
 public:
  virtual ~Audio() = default;
  // Starts background music from the file; replaces music already playing.
  virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
  virtual void pauseBackgroundMusic() = 0;
  virtual void resumeBackgroundMusic() = 0;
  // 0.0 (silent) … 1.0 (full).
  virtual void setBackgroundMusicVolume(float volume) = 0;
  // Plays an effect; pitch 1.0 = as recorded, pan -1 (left) … 1 (right), gain 0 … 1.
  // Returns a handle that names this playing effect (never 0).
  virtual unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                              float gain) = 0;
  virtual void stopAllEffects() = 0;
};

// The installed audio service (a silent one when no platform is installed).
Audio& audio();

}  // namespace stage
