#include "platform/web/web_audio.h"

#include "platform/web/page_bridge.h"

namespace web {

void WebAudio::playBackgroundMusic(const std::string& file, bool loop) {
  salon_audio_music_play(file.c_str(), loop ? 1 : 0);
}
void WebAudio::pauseBackgroundMusic() { salon_audio_music_pause(); }
void WebAudio::resumeBackgroundMusic() { salon_audio_music_resume(); }
void WebAudio::setBackgroundMusicVolume(float volume) { salon_audio_music_volume(volume); }

unsigned WebAudio::playEffect(const std::string& file, bool loop, float pitch, float pan,
                              float gain) {
  return static_cast<unsigned>(salon_audio_effect_play(file.c_str(), loop ? 1 : 0, pitch, pan, gain));
}

void WebAudio::stopAllEffects() { salon_audio_stop_all(); }

}  // namespace web
