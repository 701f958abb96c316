// Web front end: sound through the browser's Web Audio.
//
// Does: hands every call to the page's audio code (salon_library.js), which decodes the MP3
// files with the browser's own decoder (decodeAudioData), once per file, and plays
// them: one music source through its own gain, effects with loop, playback rate (pitch),
// stereo pan and gain.
// Browsers let a page make sound only after the player has touched it: until then music calls
// are remembered (the music starts on the first touch, where it would be by then) and effects
// are dropped. A file that cannot be read or decoded gives one error line and silence.
// The files' bytes come from the engine's assets (engine/assets.h): the page asks for them with
// salon_sound_read(file), which hands them over with salon_audio_bytes.
// Does not: keep handles; the recording layer in front of it gives the game its handles.
#pragma once

#include <string>

#include "engine/audio.h"

namespace web {

class WebAudio : public stage::Audio {
 public:
  void playBackgroundMusic(const std::string& file, bool loop) override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  void setBackgroundMusicVolume(float volume) override;
  unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                      float gain) override;
  void stopAllEffects() override;
};

}  // namespace web
