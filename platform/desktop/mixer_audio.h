// Desktop front end: the audio service on SDL2_mixer.
//
// Sound files are read through the engine's assets (engine/assets.h), whatever reader the front
// end gave it. Background music streams from its file's bytes, kept while it may play (one piece
// at a time, looping or not). Effects are decoded once per file into memory and played on mixer channels, with pan and gain set per
// channel; each play returns a new handle (never 0), also when the effect cannot be heard.
// No pitch change: the mixer cannot, so any pitch other than 1 plays as recorded (said once).
// The whole mix goes through a limiter (audio_limiter.h) on the mixer's post-mix hook, so no
// pile of effects over the music clips; the mixer mixes in floats, so nothing clips before it.
// Without an audio device (or with a mixer that cannot start), one log line says so and
// everything stays silent; the game goes on.
// Who frees what: the service owns the decoded effects and the music; the destructor frees
// them and closes the device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio.h"
#include "platform/desktop/audio_limiter.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace desktop {

class MixerAudio : public stage::Audio {
 public:
  MixerAudio() = default;
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  // Opens the audio device; false (after one log line) when there is none.
  bool open();
  // Stops everything, frees what was decoded and closes the device.
  void close();
  bool silent() const { return !open_; }

  void playBackgroundMusic(const std::string& file, bool loop) override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  void setBackgroundMusicVolume(float volume) override;
  unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                      float gain) override;
  void stopAllEffects() override;

  // Effects decoded so far (files that failed count too: they are not tried again).
  size_t effectsDecoded() const { return chunks_.size(); }
  // The channel the effect of that handle plays on, or -1 when it is not playing.
  int channelOf(unsigned handle) const;
  // Mixer left/right volumes 0-255 for a pan of -1 (left) … 1 (right).
  static void panVolumes(float pan, int& left, int& right);
  // The limiter on the mix; null while the device is closed.
  const MixLimiter* limiter() const { return limiter_.get(); }

 private:
  Mix_Chunk* chunk(const std::string& file);
  static void postMix(void* self, uint8_t* stream, int bytes);

  std::unique_ptr<MixLimiter> limiter_;
  bool floatMix_ = false;
  int mixChannels_ = 2;

  bool open_ = false;
  bool saidPitch_ = false;
  unsigned nextHandle_ = 0;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  struct Music {
    std::vector<uint8_t> bytes;  // what the mixer streams from
    Mix_Music* music = nullptr;
  };
  std::unordered_map<std::string, Music> music_;
  std::vector<unsigned> channelHandles_;
};

}  // namespace desktop
