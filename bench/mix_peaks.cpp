// salon-mix-peaks: how loud the piles of sounds the game can make get, over the music, before
// and after the desktop mixer's limiter. Decodes the generated MP3s, lays each pile out as the
// game plays it (every effect at gain 1, centred, so the same on both channels; the music at
// full volume, met at its loudest moment with the pile's loudest), and prints the true peak of
// the plain sum (what a clipping mixer would turn into a crackle) and of the limited mix.
//
//   build/bench/salon-mix-peaks [ASSETS_DIR]
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/audio_limiter.h"
#include "tools/assetgen/true_peak.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFrame = 1.0 / 60;

std::string gAssets = SALON_BENCH_ASSETS_DIR;

const std::vector<float>& sound(const std::string& name) {
  static std::map<std::string, std::vector<float>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::vector<float> out;
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  mpg123_param(h, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_MONO, 0);
  mpg123_format_none(h);
  mpg123_format(h, kRate, MPG123_MONO, MPG123_ENC_FLOAT_32);
  if (mpg123_open(h, (gAssets + "/" + name).c_str()) == MPG123_OK) {
    std::vector<float> buffer(8192);
    for (;;) {
      size_t got = 0;
      int r = mpg123_read(h, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size() * sizeof(float), &got);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got / sizeof(float)));
      if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(h);
  } else {
    std::fprintf(stderr, "salon-mix-peaks: cannot open %s/%s\n", gAssets.c_str(), name.c_str());
  }
  mpg123_delete(h);
  return cache.emplace(name, std::move(out)).first->second;
}

// One effect in a pile: the file and when it starts; a loop runs through the whole pile.
struct Start {
  std::string file;
  double at = 0;
  bool loop = false;
};

struct Pile {
  std::string what;
  std::vector<Start> starts;
};

std::vector<float> lay(const std::vector<Start>& starts) {
  size_t n = 0;
  for (auto& s : starts)
    if (!s.loop) n = std::max(n, static_cast<size_t>(std::lround(s.at * kRate)) + sound(s.file).size());
  n = std::max<size_t>(n, kRate);
  std::vector<float> sum(n, 0.0f);
  for (auto& s : starts) {
    const auto& x = sound(s.file);
    if (x.empty()) continue;
    size_t from = static_cast<size_t>(std::lround(s.at * kRate));
    for (size_t i = from; i < n; ++i) {
      size_t k = i - from;
      if (!s.loop && k >= x.size()) break;
      sum[i] += x[k % x.size()];
    }
  }
  return sum;
}

// The pile with the music under it, met where each is loudest with the same sign.
std::vector<float> overMusic(const std::vector<float>& pile) {
  const auto& music = sound("BG_sound.mp3");
  size_t peak = 0;
  for (size_t i = 0; i < pile.size(); ++i)
    if (std::fabs(pile[i]) > std::fabs(pile[peak])) peak = i;
  bool up = pile[peak] >= 0;
  size_t loud = 0;
  for (size_t i = 0; i < music.size(); ++i)
    if ((up ? music[i] : -music[i]) > (up ? music[loud] : -music[loud])) loud = i;
  std::vector<float> out = pile;
  for (size_t i = 0; i < out.size() && !music.empty(); ++i) {
    long m = static_cast<long>(loud) - static_cast<long>(peak) + static_cast<long>(i);
    m %= static_cast<long>(music.size());
    if (m < 0) m += static_cast<long>(music.size());
    out[i] += music[static_cast<size_t>(m)];
  }
  return out;
}

// Through the limiter as the mixer's post-mix hook runs it: stereo, in blocks of 1024 frames,
// with the look-ahead flushed out at the end.
std::vector<float> limited(const std::vector<float>& mono) {
  desktop::MixLimiter limiter(kRate, 2);
  size_t n = mono.size() + limiter.latency() + 1024;
  std::vector<float> stereo(2 * n, 0.0f);
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  for (size_t at = 0; at < n; at += 1024) limiter.process(stereo.data() + 2 * at, std::min<size_t>(1024, n - at));
  return stereo;
}

std::vector<Start> retriggers(const std::string& file, int count, double apart) {
  std::vector<Start> s;
  for (int k = 0; k < count; ++k) s.push_back({file, k * apart});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) gAssets = argv[1];
  mpg123_init();
  std::vector<Pile> piles = {
      {"shoe tap twice, 220 ms apart", {{"Purse.mp3", 0}, {"Shoes.mp3", 0}, {"Purse.mp3", 0.22}, {"Shoes.mp3", 0.22}}},
      {"lather loop + chime", {{"Soap.mp3", 0, true}, {"Shower (5).mp3", 0.3}}},
      {"remover pick-up + burst", {{"Bottoms.mp3", 0}, {"pimple remover (1).mp3", 0}, {"Pimple Burst.mp3", kFrame}}},
      {"two bursts one frame apart", retriggers("Pimple Burst.mp3", 2, kFrame)},
      {"seven bursts one frame apart", retriggers("Pimple Burst.mp3", 7, kFrame)},
      {"two hairs one frame apart", retriggers("Twizzer.mp3", 2, kFrame)},
      {"ten hairs one frame apart", retriggers("Twizzer.mp3", 10, kFrame)},
      {"rinse splash, 3 moves", retriggers("Towel (4).mp3", 3, kFrame)},
      {"rinse splash, 30 moves", retriggers("Towel (4).mp3", 30, kFrame)},
      {"rinse splash x30 + shower loop + chime",
       [] {
         auto s = retriggers("Towel (4).mp3", 30, kFrame);
         s.push_back({"Shower.mp3", 0, true});
         s.push_back({"Shower (5).mp3", 0.1});
         return s;
       }()},
      {"dress, both pages", {{"Dres up (1).mp3", 0}, {"Dress.mp3", 0}, {"Dres up (1).mp3", 0}, {"Dress.mp3", 0}}},
      {"shoes, both pages", {{"Purse.mp3", 0}, {"Shoes.mp3", 0}, {"Purse.mp3", 0}, {"Shoes.mp3", 0}}},
      {"glasses, both pages", {{"Shoes.mp3", 0}, {"Sunglass.mp3", 0}, {"Shoes.mp3", 0}, {"Sunglass.mp3", 0}}},
      {"dress tool opened, both pages", {{"Bottoms.mp3", 0}, {"Dres up (2).mp3", 0}, {"Bottoms.mp3", 0}, {"Dres up (2).mp3", 0}}},
  };
  // Every per-move sound retriggered on 30 frames running (the spa's tools, the studio's rubs).
  for (const char* f : {"towel touch.mp3", "Soap (2).mp3", "Pimple Burst.mp3", "Twizzer.mp3", "Eyelash.mp3",
                        "Blush.mp3", "Eyeshadow.mp3", "Lips.mp3", "Bottoms.mp3"})
    piles.push_back({std::string(f) + " x30, one frame apart", retriggers(f, 30, kFrame)});

  std::printf("%-44s %14s %14s %12s\n", "pile, over the music", "sum dBTP", "limited dBTP", "least gain");
  double worst = -200;
  for (auto& p : piles) {
    std::vector<float> mix = overMusic(lay(p.starts));
    double before = assetgen::truePeak(mix);
    std::vector<float> out = limited(mix);
    double after = std::max(assetgen::truePeak(out.data(), out.size() / 2, 2, 0),
                            assetgen::truePeak(out.data(), out.size() / 2, 2, 1));
    desktop::MixLimiter probe(kRate, 2);
    worst = std::max(worst, assetgen::dB(after));
    // The limiter's deepest cut on this pile, in dB.
    std::vector<float> again = mix;
    std::vector<float> st(2 * again.size());
    for (size_t i = 0; i < again.size(); ++i) st[2 * i] = st[2 * i + 1] = again[i];
    probe.process(st.data(), again.size());
    std::printf("%-44s %+14.2f %+14.2f %+11.1f\n", p.what.c_str(), assetgen::dB(before), assetgen::dB(after),
                assetgen::dB(probe.lowestGain()));
  }
  std::printf("worst limited: %+.2f dBTP (goal: under -1)\n", worst);
  mpg123_exit();
  return worst < -1.0 ? 0 : 1;
}
