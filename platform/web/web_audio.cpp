#include "platform/web/web_audio.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "engine/assets.h"
#include "platform/web/page_bridge.h"

// The page's sound engine gets a file's bytes here, read through the engine's assets (whatever
// reader the front end gave it), and hands them to the browser's decoder. 0: it cannot be read.
extern "C" EMSCRIPTEN_KEEPALIVE int salon_sound_read(const char* file) {
  std::vector<uint8_t> bytes;
  if (stage::readAsset(file, bytes) != stage::AssetRead::Ok) return 0;
  salon_audio_bytes(bytes.data(), static_cast<int>(bytes.size()));
  return 1;
}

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
