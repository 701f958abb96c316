#include "platform/desktop/mixer_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#ifdef SALON_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <cmath>

#include "engine/assets.h"
#include "engine/log.h"

namespace desktop {
namespace {
constexpr int kChannels = 32;
// SDL's memory streams take an int size; the longest piece of music is a few MB.
constexpr size_t kMaxSoundBytes = size_t{64} << 20;

#ifdef SALON_HAVE_ALSA
// ALSA's library writes each step of a failed device search to stderr (eight lines on a machine
// without a sound card); SDL's own message, logged below, says it in one.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// A sound file's bytes from the engine's assets; false with the reason.
bool readSound(const std::string& file, std::vector<uint8_t>& bytes, std::string& why) {
  switch (stage::readAsset(file, bytes, kMaxSoundBytes)) {
    case stage::AssetRead::Ok: return true;
    case stage::AssetRead::TooLarge: why = stage::format("larger than %zu bytes", kMaxSoundBytes); return false;
    case stage::AssetRead::Unreadable: break;
  }
  why = "cannot be read (" + stage::assetPath(file) + ")";
  return false;
}

// Maps 0..1 to the mixer's 0..128, clamping first: 0.5 gives 64, and 1.7 gives 128.
int mixerVolume(float v) {
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}
}  // namespace

MixerAudio::~MixerAudio() { close(); }

void MixerAudio::close() {
  if (!open_) return;
  open_ = false;
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  Mix_SetPostMix(nullptr, nullptr);
  for (auto& [file, c] : chunks_)
    if (c) Mix_FreeChunk(c);
  for (auto& [file, m] : music_)
    if (m.music) Mix_FreeMusic(m.music);
  chunks_.clear();
  music_.clear();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  limiter_.reset();
}

bool MixerAudio::open() {
  if (open_) return true;
#ifdef SALON_HAVE_ALSA
  snd_lib_error_set_handler(quietAlsa);
#endif
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    stage::logTagged(stage::LogLevel::Warn, "audio", "no audio device: %s; the game plays silently",
                     SDL_GetError());
    return false;
  }
  // Floats: the mixer then adds the channels without clipping, and the limiter sees the sum.
  if (Mix_OpenAudio(44100, AUDIO_F32SYS, 2, 1024) != 0) {
    stage::logTagged(stage::LogLevel::Warn, "audio", "no audio device: %s; the game plays silently",
                     Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0)
    stage::logTagged(stage::LogLevel::Warn, "audio", "this mixer cannot decode MP3: %s",
                     Mix_GetError());
  Mix_AllocateChannels(kChannels);
  channelHandles_.assign(kChannels, 0);
  int rate = 44100, channels = 2;
  Uint16 format = AUDIO_F32SYS;
  Mix_QuerySpec(&rate, &format, &channels);
  floatMix_ = format == AUDIO_F32SYS;
  mixChannels_ = std::max(1, channels);
  if (floatMix_ || format == AUDIO_S16SYS) {
    limiter_ = std::make_unique<MixLimiter>(rate, mixChannels_);
    Mix_SetPostMix(postMix, this);
  } else {
    stage::logTagged(stage::LogLevel::Warn, "audio", "the mix is not limited (device format 0x%x)", format);
  }
  open_ = true;
  return true;
}

// Runs on the audio thread, on every block the mixer makes; only the limiter is touched here.
void MixerAudio::postMix(void* self, uint8_t* stream, int bytes) {
  auto* audio = static_cast<MixerAudio*>(self);
  MixLimiter* limiter = audio->limiter_.get();
  if (!limiter || bytes <= 0) return;
  const size_t channels = static_cast<size_t>(audio->mixChannels_);
  if (audio->floatMix_) {
    limiter->process(reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / sizeof(float) / channels);
    return;
  }
  // 16-bit mix (already clipped by the mixer): still held under the ceiling, a block at a time.
  auto* samples = reinterpret_cast<int16_t*>(stream);
  size_t count = static_cast<size_t>(bytes) / sizeof(int16_t);
  float block[512];
  const size_t step = sizeof(block) / sizeof(block[0]) / channels * channels;
  for (size_t at = 0; at < count; at += step) {
    size_t n = std::min(step, count - at);
    for (size_t i = 0; i < n; ++i) block[i] = samples[at + i] / 32768.0f;
    limiter->process(block, n / channels);
    for (size_t i = 0; i < n; ++i)
      samples[at + i] = static_cast<int16_t>(std::lround(std::clamp(block[i] * 32768.0f, -32768.0f, 32767.0f)));
  }
}

void MixerAudio::panVolumes(float pan, int& left, int& right) {
  float p = std::clamp(pan, -1.0f, 1.0f);
  left = p > 0 ? static_cast<int>(std::lround(255 * (1 - p))) : 255;
  right = p < 0 ? static_cast<int>(std::lround(255 * (1 + p))) : 255;
}

void MixerAudio::playBackgroundMusic(const std::string& file, bool loop) {
  if (!open_) return;
  auto it = music_.find(file);
  if (it == music_.end()) {
    Music m;
    std::string why;
    if (!readSound(file, m.bytes, why)) {
      stage::logError("music \"%s\": %s", file.c_str(), why.c_str());
    } else {
      // The stream reads straight from m.bytes without copying, so that buffer must outlive the
      // music object. The final 1 lets the mixer close the stream object, not free the bytes.
      m.music = Mix_LoadMUS_RW(SDL_RWFromConstMem(m.bytes.data(), static_cast<int>(m.bytes.size())), 1);
      if (!m.music) stage::logError("music \"%s\": %s", file.c_str(), Mix_GetError());
    }
    if (!m.music) m.bytes.clear();
    // Moving the vector hands over its buffer, so the address the mixer holds stays valid inside
    // the map. A failed load is stored too, with a null music pointer.
    it = music_.emplace(file, std::move(m)).first;
  }
  if (!it->second.music) return;
  // Here the count is of plays, so 1 means once; Mix_PlayChannel counts repeats, where once is 0.
  Mix_PlayMusic(it->second.music, loop ? -1 : 1);
}

void MixerAudio::pauseBackgroundMusic() {
  if (open_) Mix_PauseMusic();
}

void MixerAudio::resumeBackgroundMusic() {
  if (open_) Mix_ResumeMusic();
}

void MixerAudio::setBackgroundMusicVolume(float volume) {
  if (open_) Mix_VolumeMusic(mixerVolume(volume));
}

Mix_Chunk* MixerAudio::chunk(const std::string& file) {
  auto it = chunks_.find(file);
  if (it != chunks_.end()) return it->second;
  // Decoded in full once: effects are short and replayed often.
  std::vector<uint8_t> bytes;
  std::string why;
  Mix_Chunk* c = nullptr;
  if (!readSound(file, bytes, why))
    stage::logError("sound \"%s\": %s", file.c_str(), why.c_str());
  else if (!(c = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1)))
    stage::logError("sound \"%s\": %s", file.c_str(), Mix_GetError());
  // A null entry marks a file that failed. The file's bytes may go at return, as the chunk holds
  // its own decoded samples.
  chunks_.emplace(file, c);
  return c;
}

unsigned MixerAudio::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                float gain) {
  unsigned handle = ++nextHandle_;
  // When the counter overflows to 0, both it and the handle skip to 1, as 0 is never a valid
  // handle.
  if (nextHandle_ == 0) handle = nextHandle_ = 1;
  if (!open_) return handle;
  if (pitch != 1.0f && !saidPitch_) {
    saidPitch_ = true;
    stage::logTagged(stage::LogLevel::Warn, "audio", "effects play at their recorded pitch here");
  }
  Mix_Chunk* c = chunk(file);
  if (!c) return handle;
  int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  if (channel < 0) return handle;  // every channel busy: this one is not heard
  int left, right;
  panVolumes(pan, left, right);
  Mix_SetPanning(channel, static_cast<Uint8>(left), static_cast<Uint8>(right));
  // A channel keeps its volume from one sound to the next, so it is set again for every play.
  Mix_Volume(channel, mixerVolume(gain));
  if (static_cast<size_t>(channel) < channelHandles_.size()) channelHandles_[static_cast<size_t>(channel)] = handle;
  return handle;
}

void MixerAudio::stopAllEffects() {
  if (open_) Mix_HaltChannel(-1);
}

int MixerAudio::channelOf(unsigned handle) const {
  if (!open_ || handle == 0) return -1;
  // A slot keeps its handle after the sound ends, hence the Mix_Playing test as well as the match.
  for (size_t ch = 0; ch < channelHandles_.size(); ++ch)
    if (channelHandles_[ch] == handle && Mix_Playing(static_cast<int>(ch))) return static_cast<int>(ch);
  return -1;
}

}  // namespace desktop
