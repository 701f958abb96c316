// The generated sounds, checked as a player's device meets them: decoded from the MP3 files.
// Every sound the game asks for is generated and every generated one is asked for; each decodes
// to exactly its listed length without clipping; levels are even within each kind of sound and
// every effect stands well over the music; no two effects sound alike; one-shots start and end
// in silence, also where a decoder plays the encoder's padding; loops join without a click; the
// music is long and changes as it goes; what one touch starts together (heard by playing the
// game) stays under -1 dBFS over the music; nothing is mostly high hiss; the shower has drops;
// one-shots keep well under full scale, and the desktop mixer's limiter holds any pile of them
// over the music under -1 dBTP while leaving a mix that needs nothing untouched.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/script.h"
#include "platform/headless/headless_platform.h"
#include "screens/frame/game_state.h"
#include "tests/support/storm.h"
#include "platform/desktop/audio_limiter.h"
#include "tools/assetgen/loudness.h"
#include "tools/assetgen/manifest.h"
#include "tools/assetgen/true_peak.h"

namespace {

namespace fs = std::filesystem;

const std::string kAssets = SALON_TEST_ASSETS_DIR;
const std::string kSource = SALON_SOURCE_DIR;
constexpr int kRate = 44100;

// What the game plays looping: the three held-tool loops of the spa and the music.
const std::set<std::string> kLoops = {"Soap.mp3", "Shower.mp3", "towel rub.mp3", "BG_sound.mp3"};
const std::string kMusic = "BG_sound.mp3";
// What the game plays on every move of a tool, so that many copies overlap.
const std::set<std::string> kRepeats = {"Towel (4).mp3"};

struct Decoded {
  std::string error;  // empty when the file decoded
  long rate = 0;
  int channels = 0;
  std::vector<float> samples;
};

// Decodes the way our front ends do: gapless, so the encoder's delay and padding are dropped;
// or, with `gapless` false, as a decoder that ignores the LAME tag does: all of it played.
Decoded decode(const std::string& path, bool gapless = true) {
  Decoded d;
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) {
    d.error = "mpg123_new failed";
    return d;
  }
  mpg123_param(h, MPG123_FLAGS, gapless ? MPG123_GAPLESS | MPG123_QUIET : MPG123_QUIET, 0);
  mpg123_format_none(h);
  mpg123_format(h, kRate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open(h, path.c_str()) != MPG123_OK) {
    d.error = std::string("cannot open: ") + mpg123_strerror(h);
    mpg123_delete(h);
    return d;
  }
  int encoding = 0;
  if (mpg123_getformat(h, &d.rate, &d.channels, &encoding) != MPG123_OK) d.error = mpg123_strerror(h);
  std::vector<float> buffer(8192);
  while (d.error.empty()) {
    size_t got = 0;
    int r = mpg123_read(h, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size() * sizeof(float), &got);
    d.samples.insert(d.samples.end(), buffer.begin(), buffer.begin() + static_cast<long>(got / sizeof(float)));
    if (r == MPG123_DONE) break;
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) d.error = mpg123_strerror(h);
  }
  if (d.error.empty() && d.samples.empty()) d.error = "no samples";
  mpg123_close(h);
  mpg123_delete(h);
  return d;
}

struct Sound {
  std::string name, preset, origin;
  double seconds = 0;
};

// The sound lines of the manifest, read by the generator's own reader.
const std::vector<Sound>& manifestSounds() {
  static const std::vector<Sound> sounds = [] {
    std::vector<std::string> errors;
    auto entries = assetgen::readManifest(kSource + "/tools/assetgen/manifest", errors);
    for (auto& e : errors) ADD_FAILURE() << e;
    std::vector<Sound> out;
    for (auto& e : entries) {
      if (e.kind != "sound") continue;
      auto it = e.options.find("seconds");
      out.push_back({e.name, e.preset, e.origin, it == e.options.end() ? 0.0 : std::atof(it->second.c_str())});
    }
    return out;
  }();
  return sounds;
}

const Decoded& decoded(const std::string& name) {
  static std::map<std::string, Decoded> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, decode(kAssets + "/" + name)).first;
  return it->second;
}

double peakOf(const std::vector<float>& x, size_t from, size_t to) {
  double peak = 0;
  for (size_t i = from; i < to && i < x.size(); ++i) peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
  return peak;
}

// Every ".mp3" string the game's code holds, with the file it is in.
std::map<std::string, std::string> soundNamesInCode() {
  std::map<std::string, std::string> names;
  const std::regex literal("\"([^\"\\\\\\n]*\\.mp3)\"");
  for (const char* folder : {"app", "screens"}) {
    for (auto& entry : fs::recursive_directory_iterator(kSource + "/" + folder)) {
      auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      std::string s = text.str();
      for (std::sregex_iterator m(s.begin(), s.end(), literal), end; m != end; ++m)
        names.emplace((*m)[1].str(), entry.path().filename().string());
    }
  }
  return names;
}

// ---- The join of a loop -------------------------------------------------------------------

// How a loop's join compares with the rest of it. A join is good when, played round, it looks
// like any other moment of the sound: no step between the last sample and the first, no burst
// of high frequencies, no jump in level that the sound does not make elsewhere.
struct Join {
  double step;        // |first - last| over the RMS of sample-to-sample changes around the join
  double burst;       // high-frequency energy at the join over its 99th percentile in the body
  double levelJump;   // dB, 20 ms after against 20 ms before the join
  double bodyJumps;   // dB, the 99th percentile of the same level jump elsewhere in the loop
};

Join measureJoin(const std::vector<float>& x) {
  const long n = static_cast<long>(x.size());
  auto at = [&](long i) { return static_cast<double>(x[static_cast<size_t>(((i % n) + n) % n)]); };
  Join j{};
  double sum = 0;
  int count = 0;
  for (long i = -2205; i < 2205; ++i)
    if (i != -1) sum += std::pow(at(i + 1) - at(i), 2), ++count;
  j.step = std::fabs(at(0) - at(-1)) / std::max(1e-9, std::sqrt(sum / count));

  auto highs = [&](long centre) {
    double e = 0;
    for (long i = centre - 8; i < centre + 8; ++i) e += std::pow(at(i + 1) - 2 * at(i) + at(i - 1), 2);
    return e;
  };
  std::vector<double> body;
  for (long i = 64; i + 64 < n; i += 16) body.push_back(highs(i));
  std::sort(body.begin(), body.end());
  double seam = 0;
  for (long d = -8; d <= 8; ++d) seam = std::max(seam, highs(d));
  j.burst = seam / std::max(1e-12, body[body.size() * 99 / 100]);

  const long w = kRate / 50;
  auto level = [&](long from) {
    double e = 0;
    for (long i = from; i < from + w; ++i) e += at(i) * at(i);
    return 10 * std::log10(e / w + 1e-12);
  };
  j.levelJump = std::fabs(level(0) - level(-w));
  std::vector<double> jumps;
  for (long i = 2 * w; i + w < n - w; i += w / 2) jumps.push_back(std::fabs(level(i) - level(i - w)));
  std::sort(jumps.begin(), jumps.end());
  j.bodyJumps = jumps.empty() ? 0 : jumps[jumps.size() * 99 / 100];
  return j;
}

::testing::AssertionResult joinsCleanly(const std::vector<float>& x) {
  if (x.size() < static_cast<size_t>(kRate / 5)) return ::testing::AssertionFailure() << "too short to loop";
  Join j = measureJoin(x);
  bool ok = j.step <= 4 && j.burst <= 2 && j.levelJump <= j.bodyJumps + 1.5;
  return (ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure())
         << "step " << j.step << " (at most 4), burst " << j.burst << " (at most 2), level jump " << j.levelJump
         << " dB (the loop's own jumps reach " << j.bodyJumps << " dB)";
}

std::vector<float> sine(double freq, double seconds, double amplitude = 0.5) {
  std::vector<float> v(static_cast<size_t>(std::llround(seconds * kRate)));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / kRate));
  return v;
}

// Noise through a one-pole low-pass; `loop` runs the filter round once first, so the end
// leads into the start.
std::vector<float> softNoise(double seconds, bool loop) {
  std::vector<float> white(static_cast<size_t>(seconds * kRate)), out(white.size());
  unsigned state = 12345;
  for (float& s : white) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<float>((state >> 8) / 8388608.0 - 1.0);
  }
  double lp = 0;
  if (loop)
    for (float s : white) lp += 0.08 * (s - lp);
  for (size_t i = 0; i < white.size(); ++i) out[i] = static_cast<float>(lp += 0.08 * (white[i] - lp));
  return out;
}

// ---- What a sound is like -----------------------------------------------------------------

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w0 = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= w0) {
        auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v, a[i + k + len / 2] = u - v;
      }
    }
  }
}

// A sound's colour: its power in 18 bands a third of an octave to half an octave wide from
// 100 Hz to 16 kHz, as shares of the whole.
std::vector<double> spectrumOf(const float* x, size_t count) {
  size_t n = 1;
  while (n < count) n <<= 1;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < count; ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
    a[i] = x[i] * hann;
  }
  fft(a);
  constexpr int kBands = 18;
  std::vector<double> bands(kBands, 0.0);
  double total = 0;
  for (size_t k = 1; k < n / 2; ++k) {
    double f = static_cast<double>(k) * kRate / static_cast<double>(n);
    if (f < 100 || f >= 16000) continue;
    int b = static_cast<int>(std::log(f / 100) / std::log(160.0) * kBands);
    double p = std::norm(a[k]);
    bands[static_cast<size_t>(std::clamp(b, 0, kBands - 1))] += p;
    total += p;
  }
  for (double& b : bands) b /= std::max(total, 1e-30);
  return bands;
}

// A sound's shape in time: its energy in 16 equal slices, as shares of the whole.
std::vector<double> envelopeOf(const float* x, size_t count, int slices = 16) {
  std::vector<double> e(static_cast<size_t>(slices), 0.0);
  double total = 0;
  for (size_t i = 0; i < count; ++i) {
    double p = static_cast<double>(x[i]) * x[i];
    e[std::min(static_cast<size_t>(slices - 1), i * static_cast<size_t>(slices) / count)] += p;
    total += p;
  }
  for (double& v : e) v /= std::max(total, 1e-30);
  return e;
}

double distance(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d += std::fabs(a[i] - b[i]);
  return d;
}

// What an effect is like: its colour and its shape in time.
struct Character {
  std::vector<double> colour, shape;
};

Character characterOf(const std::vector<float>& x) {
  return {spectrumOf(x.data(), x.size()), envelopeOf(x.data(), x.size())};
}

// How far apart two effects sound: colour and shape together (each 0 … 2).
double unlikeness(const Character& a, const Character& b) {
  return distance(a.colour, b.colour) + distance(a.shape, b.shape);
}

double unlikeness(const std::vector<float>& a, const std::vector<float>& b) {
  return unlikeness(characterOf(a), characterOf(b));
}

// Power spectrum averaged over half-overlapping Hann windows of 2048 samples (Welch).
std::vector<double> averagePower(const std::vector<float>& x) {
  const size_t n = 2048;
  std::vector<double> p(n / 2, 0.0);
  for (size_t at = 0; at + n <= x.size(); at += n / 2) {
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
      a[i] = x[at + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n));
    fft(a);
    for (size_t k = 0; k < n / 2; ++k) p[k] += std::norm(a[k]);
  }
  return p;
}

// Spectral flatness from 100 Hz to 10 kHz: the geometric over the arithmetic mean of the power,
// near 1 for white noise, near 0 for a tone.
double flatness(const std::vector<float>& x) {
  auto p = averagePower(x);
  double logs = 0, sum = 0;
  int count = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    double f = static_cast<double>(k) * kRate / 2048.0;
    if (f < 100 || f > 10000) continue;
    logs += std::log(p[k] + 1e-30), sum += p[k], ++count;
  }
  return count ? std::exp(logs / count) / (sum / count) : 0;
}

// How far the loud moments stand out: the energy of the 95th-percentile 10 ms slice over the
// median slice's, in dB.
double prominence(const std::vector<float>& x) {
  std::vector<double> e;
  const size_t w = kRate / 100;
  for (size_t at = 0; at + w <= x.size(); at += w) {
    double sum = 0;
    for (size_t i = at; i < at + w; ++i) sum += static_cast<double>(x[i]) * x[i];
    e.push_back(sum);
  }
  if (e.empty()) return 0;
  std::sort(e.begin(), e.end());
  return 10 * std::log10(e[e.size() * 95 / 100] / std::max(e[e.size() / 2], 1e-30));
}

// ---- What one touch starts together ------------------------------------------------------

// The game in the headless front end, noting the effects each touch event starts, and those
// that start in the same frame otherwise: what a player hears begin at once.
class Listener : public headless::HeadlessGame {
 public:
  using HeadlessGame::HeadlessGame;
  // Sorted file names of the effects one occasion started, where it started two or more.
  std::set<std::vector<std::string>> together;
  std::set<std::string> heard;

  void touch(Phase phase, stage::Vec2 p) override {
    HeadlessGame::touch(phase, p);
    note();
  }
  void wait(double seconds) override {
    HeadlessGame::wait(seconds);
    note();
  }
  void background() override {
    HeadlessGame::background();
    note();
  }
  void foreground() override {
    HeadlessGame::foreground();
    note();
  }
  std::string dumpJson() override {
    note();
    std::string s = HeadlessGame::dumpJson();
    seen_ = events().size();
    return s;
  }
  std::vector<headless::Event> takeNewEvents() override {
    note();
    auto e = HeadlessGame::takeNewEvents();
    seen_ = events().size();
    return e;
  }

 private:
  void note() {
    std::map<double, std::vector<std::string>> byFrame;
    const auto& ev = events();
    for (; seen_ < ev.size(); ++seen_)
      if (ev[seen_].kind == "effect" && ev[seen_].op == "play") byFrame[ev[seen_].t].push_back(ev[seen_].file);
    for (auto& [t, files] : byFrame) {
      heard.insert(files.begin(), files.end());
      if (files.size() < 2) continue;
      std::sort(files.begin(), files.end());
      together.insert(files);
    }
  }
  size_t seen_ = 0;
};

std::unique_ptr<Listener> freshGame(stage::Size size = {768, 1024}) {
  salon::resetSharedState();
  auto game = std::make_unique<Listener>(size, kAssets);
  game->setStateProvider(salon::sharedStateTable);
  EXPECT_TRUE(game->launch());
  return game;
}

struct Heard {
  std::set<std::vector<std::string>> together;  // the sets of two or more started at once
  std::set<std::string> all;                    // every effect heard at all
};

// What the game starts at once, found by playing it: the demos (the whole spa course, every
// makeup category, the wardrobe), a close grid of taps over the studio and the wardrobe with
// each category or tool open, and seeded storms of touches over every screen.
const Heard& effectsStartedTogether() {
  static const Heard found = [] {
    Heard all;
    auto keep = [&all](const Listener& game) {
      all.together.insert(game.together.begin(), game.together.end());
      all.all.insert(game.heard.begin(), game.heard.end());
    };
    for (const char* demo : {"menus", "spa", "makeup", "dressup"}) {
      auto game = freshGame();
      std::ifstream script(kSource + "/demos/" + demo + ".txt");
      std::ostringstream out, err;
      EXPECT_EQ(frontend::runScript(*game, script, out, err), 0) << demo << ": " << err.str();
      keep(*game);
    }
    // Taps on the studio and the wardrobe with each category or tool open (on either page), on
    // a tablet's screen and a tall phone's.
    const std::vector<std::pair<const char*, std::vector<const char*>>> sweeps = {
        {"Makeup_Button",
         {"Eyelash_Icon", "Blush_Icon", "Eyebrow_Icon", "Eyeshadow_Icon", "Lipstick_Icon", "Eyelens_Icon"}},
        {"Dressup_Button",
         {"Dress_Icon", "Necklace_Icon", "Glasses_Icon", "Purse_Icon", "Hair_Icon", "Earrings_Icon", "Shoes_Icon"}},
    };
    const std::map<std::string, const char*> nextPage = {{"Makeup_Button", "Page_Next_Arrow"},
                                                         {"Dressup_Button", "Down_Button"}};
    for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1080, 2400}}) {
      for (auto& [activity, icons] : sweeps) {
        auto game = freshGame(size);
        auto tapOn = [&game](const char* name) {
          stage::Vec2 at;
          EXPECT_TRUE(game->centreOf(name, at)) << name;
          game->tap(at);
        };
        tapOn("Play_Button");
        game->wait(2.1);
        tapOn(activity);
        game->wait(1.1);
        for (const char* icon : icons)
          for (bool second : {false, true}) {
            tapOn(icon);
            if (second) tapOn(nextPage.at(activity));
            // A tap in the middle of every overlap of two boxes on the screen, and of every box:
            // wherever one touch can hit two things. Not on the buttons that leave the screen
            // (the storms tap those).
            std::vector<stage::Rect> boxes, away;
            for (auto& child : game->screenLayer()->children()) {
              stage::Rect box = child->boundingBox();
              const std::string& name = child->name();
              if (name == "Menu_Button" || name == "Next_Button" || name == "Previous_Button") away.push_back(box);
              else if (!box.empty()) boxes.push_back(box);
            }
            std::set<std::pair<int, int>> points;
            for (size_t i = 0; i < boxes.size(); ++i)
              for (size_t j = i; j < boxes.size(); ++j) {
                const stage::Rect &a = boxes[i], &b = boxes[j];
                float x0 = std::max(a.minX(), b.minX()), x1 = std::min(a.maxX(), b.maxX());
                float y0 = std::max(a.minY(), b.minY()), y1 = std::min(a.maxY(), b.maxY());
                if (x0 <= x1 && y0 <= y1)
                  points.insert({static_cast<int>(std::lround((x0 + x1) / 2)), static_cast<int>(std::lround((y0 + y1) / 2))});
              }
            for (auto [x, y] : points) {
              stage::Vec2 p{static_cast<float>(x), static_cast<float>(y)};
              bool leaves = false;
              for (auto& box : away) leaves = leaves || box.containsPoint(p);
              if (!leaves) game->tap(p);
            }
          }
        keep(*game);
      }
    }
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      auto game = freshGame();
      salon_test::TouchStorm storm(seed);
      for (int step = 0; step < 1500; ++step) storm.step(*game);
      keep(*game);
    }
    return all;
  }();
  return found;
}

double dBFS(double a) { return 20 * std::log10(std::max(a, 1e-9)); }

std::string named(const std::vector<std::string>& files) {
  std::string s;
  for (auto& f : files) s += (s.empty() ? "" : " + ") + f;
  return s;
}

// The loudest the effects get when they start together over the music: their sum from the
// start, with the music's highest sample of the same sign under the sum's highest (the music
// runs on, so some tap meets it there).
double peakOverMusic(const std::vector<std::string>& files) {
  std::vector<double> sum;
  for (auto& f : files) {
    const Decoded& d = decoded(f);
    if (sum.size() < d.samples.size()) sum.resize(d.samples.size(), 0.0);
    for (size_t i = 0; i < d.samples.size(); ++i) sum[i] += d.samples[i];
  }
  const auto& m = decoded(kMusic).samples;
  double up = 0, down = 0, mu = 0, md = 0;
  for (double v : sum) up = std::max(up, v), down = std::max(down, -v);
  for (float v : m) mu = std::max(mu, static_cast<double>(v)), md = std::max(md, -static_cast<double>(v));
  return std::max(up + mu, down + md);
}

// Share of a sound's energy above a frequency.
double shareAbove(const std::vector<float>& x, double hz) {
  size_t n = 1;
  while (n < x.size()) n <<= 1;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < x.size(); ++i) a[i] = x[i];
  fft(a);
  double above = 0, total = 0;
  for (size_t k = 1; k < n / 2; ++k) {
    double p = std::norm(a[k]);
    total += p;
    if (static_cast<double>(k) * kRate / static_cast<double>(n) >= hz) above += p;
  }
  return above / std::max(total, 1e-30);
}

// ---- Tests --------------------------------------------------------------------------------

TEST(SoundNames, EveryNameTheGameAsksForIsGeneratedAndEveryGeneratedOneIsAskedFor) {
  auto inCode = soundNamesInCode();
  ASSERT_TRUE(inCode.count(kMusic)) << "the scan of the game's code found no music; is SALON_SOURCE_DIR right?";
  std::set<std::string> listed;
  for (auto& s : manifestSounds()) listed.insert(s.name);
  for (auto& [name, file] : inCode) EXPECT_TRUE(listed.count(name)) << file << " asks for \"" << name << "\", which no manifest lists";
  for (auto& s : manifestSounds()) EXPECT_TRUE(inCode.count(s.name)) << s.origin << ": \"" << s.name << "\" is made but never played";
  for (auto& name : kLoops) EXPECT_TRUE(listed.count(name)) << name;
  for (auto& name : kRepeats) EXPECT_TRUE(listed.count(name)) << name;
}

TEST(GeneratedSounds, DecodeToTheirListedLengthWithoutClipping) {
  ASSERT_FALSE(manifestSounds().empty());
  for (auto& s : manifestSounds()) {
    SCOPED_TRACE(s.origin + " " + s.name);
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.rate, kRate);
    EXPECT_EQ(d.channels, 1);
    // Exactly: the LAME tag lets the decoder drop the encoder's delay and padding.
    EXPECT_EQ(d.samples.size(), static_cast<size_t>(std::llround(s.seconds * kRate)));
    EXPECT_LT(peakOf(d.samples, 0, d.samples.size()), 0.95) << "too close to full scale";
    double mean = 0;
    for (float v : d.samples) mean += v;
    EXPECT_LT(std::fabs(mean / static_cast<double>(d.samples.size())), 0.005) << "offset from zero";
  }
}

TEST(GeneratedSounds, LevelsAreEvenWithinEachKindOfSound) {
  for (auto& s : manifestSounds()) {
    SCOPED_TRACE(s.origin + " " + s.name);
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "");
    double target = s.name == kMusic         ? assetgen::kMusicLoudness
                    : kLoops.count(s.name)   ? assetgen::kLoopLoudness
                    : kRepeats.count(s.name) ? assetgen::kRepeatLoudness
                                             : assetgen::kEffectLoudness;
    EXPECT_NEAR(assetgen::loudness(d.samples, kRate), target, 1.0);
  }
}

// The music sits well under every effect, so that each is heard over it on a phone speaker.
TEST(GeneratedSounds, EveryEffectStandsWellOverTheMusic) {
  const Decoded& music = decoded(kMusic);
  ASSERT_EQ(music.error, "");
  double under = assetgen::loudness(music.samples, kRate);
  for (auto& s : manifestSounds()) {
    if (s.name == kMusic) continue;
    SCOPED_TRACE(s.origin + " " + s.name);
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "");
    EXPECT_GE(assetgen::loudness(d.samples, kRate), under + 6) << "not 6 LU over the music";
  }
}

// Every effect has a recipe of its own and sounds like none of the others; the makeup
// categories' sounds above all, since the child hears them one after another.
TEST(GeneratedSounds, NoTwoEffectsSoundAlike) {
  std::map<std::string, std::string> byPreset;
  std::vector<const Sound*> effects;
  std::vector<Character> characters;
  for (auto& s : manifestSounds()) {
    if (s.name == kMusic) continue;
    auto [it, fresh] = byPreset.emplace(s.preset, s.name);
    EXPECT_TRUE(fresh) << s.origin << ": \"" << s.name << "\" is made from the same recipe (" << s.preset
                       << ") as \"" << it->second << "\"";
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "") << s.name;
    effects.push_back(&s);
    characters.push_back(characterOf(d.samples));
  }
  for (size_t i = 0; i < effects.size(); ++i)
    for (size_t j = i + 1; j < effects.size(); ++j)
      EXPECT_GT(unlikeness(characters[i], characters[j]), 0.5)
          << effects[i]->name << " and " << effects[j]->name << " sound alike";
  const Decoded& blush = decoded("Blush (1).mp3");
  const Decoded& lipstick = decoded("Lipstick (2).mp3");
  ASSERT_EQ(blush.error, "");
  ASSERT_EQ(lipstick.error, "");
  EXPECT_GT(unlikeness(blush.samples, lipstick.samples), 0.8) << "the blush and lipstick sounds";
}

// The measure itself: one sound is like itself, a tone unlike noise, and a tone struck late
// unlike the same tone struck early.
TEST(Unlikeness, TellsColourAndShapeApart) {
  auto tone = sine(880, 0.5);
  EXPECT_LT(unlikeness(tone, tone), 1e-9);
  EXPECT_GT(unlikeness(tone, softNoise(0.5, false)), 0.8);
  auto early = tone, late = tone;
  for (size_t i = 0; i < tone.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    early[i] *= static_cast<float>(std::exp(-t * 20));
    late[i] *= static_cast<float>(std::exp(-std::fabs(t - 0.35) * 20));
  }
  EXPECT_GT(unlikeness(early, late), 0.8);
}

TEST(GeneratedSounds, OneShotsStartAndEndInSilence) {
  for (auto& s : manifestSounds()) {
    if (kLoops.count(s.name)) continue;
    SCOPED_TRACE(s.origin + " " + s.name);
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "");
    ASSERT_GT(d.samples.size(), 1000u);
    EXPECT_LT(std::fabs(d.samples.front()), 0.03) << "starts with a jump";
    EXPECT_LT(std::fabs(d.samples.back()), 0.01) << "is cut off";
    EXPECT_LT(peakOf(d.samples, d.samples.size() - kRate / 100, d.samples.size()), 0.02) << "still sounding at its end";
    EXPECT_GT(peakOf(d.samples, 0, d.samples.size()), 0.2) << "hardly sounds at all";
  }
}

// Whatever one touch starts, alone or together, stays under -1 dBFS over the music, whenever
// in the music the touch comes. The sets are the game's own, heard by playing it.
TEST(SoundsTogether, WhatOneTouchStartsStaysUnderFullScaleOverTheMusic) {
  const Heard& heard = effectsStartedTogether();
  // The play reached every effect the game has, so the sets found are all there are.
  for (auto& [name, file] : soundNamesInCode()) {
    if (name == kMusic) continue;
    EXPECT_TRUE(heard.all.count(name)) << name << " (" << file << ") was never heard";
  }
  ASSERT_FALSE(heard.together.empty()) << "no touch started two effects at once";
  ASSERT_EQ(decoded(kMusic).error, "");
  std::set<std::vector<std::string>> sets = heard.together;
  for (auto& s : manifestSounds())
    if (s.name != kMusic) sets.insert({s.name});
  for (auto& files : sets) {
    for (auto& f : files) ASSERT_EQ(decoded(f).error, "") << f;
    double peak = peakOverMusic(files);
    EXPECT_LE(peak, assetgen::kMixCeiling) << named(files) << " over the music peak at " << dBFS(peak) << " dBFS";
  }
}

// ---- The limiter on the mix ---------------------------------------------------------------

// A mono mix through the desktop mixer's limiter as its post-mix hook runs it: the same on both
// channels, in blocks of 1024 frames, the look-ahead flushed out at the end. One channel back.
std::vector<float> throughLimiter(const std::vector<float>& mono, desktop::MixLimiter& limiter) {
  size_t n = mono.size() + limiter.latency() + 1024;
  std::vector<float> stereo(2 * n, 0.0f);
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  for (size_t at = 0; at < n; at += 1024) limiter.process(stereo.data() + 2 * at, std::min<size_t>(1024, n - at));
  std::vector<float> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = stereo[2 * i];
  return left;
}

// Effects laid at their start times (seconds), with the music under them met at its loudest
// moment by their loudest, the same way up.
std::vector<float> pileOverMusic(const std::vector<std::pair<std::string, double>>& starts) {
  std::vector<float> sum;
  for (auto& [file, at] : starts) {
    const auto& x = decoded(file).samples;
    size_t from = static_cast<size_t>(std::lround(at * kRate));
    if (sum.size() < from + x.size()) sum.resize(from + x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i) sum[from + i] += x[i];
  }
  const auto& music = decoded(kMusic).samples;
  if (sum.empty() || music.empty()) return sum;
  size_t peak = 0, loud = 0;
  for (size_t i = 0; i < sum.size(); ++i)
    if (std::fabs(sum[i]) > std::fabs(sum[peak])) peak = i;
  float sign = sum[peak] >= 0 ? 1.0f : -1.0f;
  for (size_t i = 0; i < music.size(); ++i)
    if (sign * music[i] > sign * music[loud]) loud = i;
  const long m = static_cast<long>(music.size());
  for (size_t i = 0; i < sum.size(); ++i)
    sum[i] += music[static_cast<size_t>(((static_cast<long>(loud + i) - static_cast<long>(peak)) % m + m) % m)];
  return sum;
}

// Every one-shot stays well under full scale on its own, peaks between samples included, so
// that a few together are far from the limiter; the splash, which piles up, lower still.
TEST(GeneratedSounds, OneShotsPeakWellUnderFullScale) {
  for (auto& s : manifestSounds()) {
    if (kLoops.count(s.name)) continue;
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "") << s.name;
    double ceiling = kRepeats.count(s.name) ? -5.0 : -3.0;
    EXPECT_LE(assetgen::dB(assetgen::truePeak(d.samples)), ceiling) << s.origin << " " << s.name;
  }
}

// Whatever piles up over the music comes out of the desktop mixer under -1 dBTP: every
// one-shot retriggered on 30 frames running, twice 220 ms apart, doubled (a tap heard on both
// pages of a list), and all of them at once; and a tone whose peaks fall between its samples.
TEST(MixLimiter, HoldsEveryPileOverTheMusicUnderMinusOneDBTP) {
  ASSERT_EQ(decoded(kMusic).error, "");
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> piles;
  std::vector<std::pair<std::string, double>> all;
  for (auto& s : manifestSounds()) {
    if (kLoops.count(s.name)) continue;
    ASSERT_EQ(decoded(s.name).error, "") << s.name;
    std::vector<std::pair<std::string, double>> frames;
    for (int k = 0; k < 30; ++k) frames.push_back({s.name, k / 60.0});
    piles.push_back({s.name + " on 30 frames", frames});
    piles.push_back({s.name + " twice, 220 ms apart, on both pages",
                     {{s.name, 0}, {s.name, 0}, {s.name, 0.22}, {s.name, 0.22}}});
    all.push_back({s.name, 0});
  }
  piles.push_back({"every one-shot at once", all});
  double loudestSum = 0;
  for (auto& [what, starts] : piles) {
    std::vector<float> mix = pileOverMusic(starts);
    loudestSum = std::max(loudestSum, assetgen::truePeak(mix));
    desktop::MixLimiter limiter;
    double out = assetgen::truePeak(throughLimiter(mix, limiter));
    EXPECT_LE(out, assetgen::kMixCeiling) << what << ": " << assetgen::dB(out) << " dBTP";
  }
  // The piles are a real test: summed plainly they go far over full scale.
  EXPECT_GT(assetgen::dB(loudestSum), 6.0);

  // A quarter-rate tone a quarter cycle off the samples: every sample is 0.707 of its peak.
  std::vector<float> between(kRate / 2);
  for (size_t i = 0; i < between.size(); ++i)
    between[i] = static_cast<float>(1.6 * std::sin(std::numbers::pi / 2 * static_cast<double>(i) + std::numbers::pi / 4));
  desktop::MixLimiter limiter;
  double out = assetgen::truePeak(throughLimiter(between, limiter));
  EXPECT_LE(out, assetgen::kMixCeiling) << "peaks between the samples: " << assetgen::dB(out) << " dBTP";
}

// A mix that needs no limiting passes sample for sample, only delayed; after a loud pile the
// gain comes back to unity within a fraction of a second, so the next quiet tap is not ducked.
TEST(MixLimiter, LeavesWhatNeedsNothingUntouchedAndRecovers) {
  ASSERT_EQ(decoded("Bottoms.mp3").error, "");
  std::vector<float> quiet = pileOverMusic({{"Bottoms.mp3", 0}});
  ASSERT_LT(assetgen::truePeak(quiet), desktop::MixLimiter::kCeiling);
  desktop::MixLimiter limiter;
  std::vector<float> out = throughLimiter(quiet, limiter);
  double worst = 0;
  for (size_t i = 0; i < quiet.size(); ++i) worst = std::max(worst, std::fabs(double(out[i + limiter.latency()]) - quiet[i]));
  EXPECT_LT(worst, 1e-6);
  EXPECT_EQ(limiter.lowestGain(), 1.0);

  // A burst four times too loud, then half a second of silence, then a soft tone.
  std::vector<float> burst = sine(440, 0.2, 3.4), rest(kRate / 2, 0.0f), tone = sine(440, 0.3, 0.3);
  std::vector<float> seq = burst;
  seq.insert(seq.end(), rest.begin(), rest.end());
  seq.insert(seq.end(), tone.begin(), tone.end());
  desktop::MixLimiter again;
  out = throughLimiter(seq, again);
  EXPECT_LT(again.lowestGain(), 0.3);
  size_t toneAt = burst.size() + rest.size() + again.latency();
  double tonePeak = peakOf(out, toneAt, toneAt + tone.size());
  EXPECT_NEAR(tonePeak, 0.3, 0.003) << "still ducked after the burst";
}

// The mix check itself: two copies of a sound started together peak at twice its peak, and the
// music's peak adds to it.
TEST(SoundsTogether, TheMixAddsTheMusicsPeakToTheSum) {
  const std::string tap = "Bottoms.mp3";
  ASSERT_EQ(decoded(tap).error, "");
  ASSERT_EQ(decoded(kMusic).error, "");
  double one = peakOf(decoded(tap).samples, 0, decoded(tap).samples.size());
  double music = peakOf(decoded(kMusic).samples, 0, decoded(kMusic).samples.size());
  EXPECT_NEAR(peakOverMusic({tap, tap}), 2 * one + music, 0.01);
  EXPECT_GT(peakOverMusic({tap, tap}), assetgen::kMixCeiling);
}

// A decoder that ignores the LAME tag plays the encoder's lead-in and padding too: around a
// one-shot that must be silence, not a copy of its own attack after its end.
TEST(GeneratedSounds, OneShotsAreSilentAroundThemWhereTheGaplessTagIsIgnored) {
  for (auto& s : manifestSounds()) {
    if (kLoops.count(s.name)) continue;
    SCOPED_TRACE(s.origin + " " + s.name);
    const Decoded& sound = decoded(s.name);
    Decoded whole = decode(kAssets + "/" + s.name, false);
    ASSERT_EQ(sound.error, "");
    ASSERT_EQ(whole.error, "");
    const auto& x = sound.samples;
    const auto& y = whole.samples;
    ASSERT_GT(y.size(), x.size());
    // Where the sound lies in the whole: the same decoder gives the same samples.
    size_t loudest = static_cast<size_t>(std::max_element(x.begin(), x.end(), [](float a, float b) {
                                           return std::fabs(a) < std::fabs(b);
                                         }) - x.begin());
    size_t found = y.size();
    for (size_t d = 0; d + x.size() <= y.size() && found == y.size(); ++d) {
      bool same = true;
      for (size_t i : {size_t{0}, loudest, x.size() / 3, x.size() / 2, x.size() - 1})
        same = same && std::fabs(y[d + i] - x[i]) < 1e-6f;
      if (same) found = d;
    }
    ASSERT_LT(found, y.size()) << "the gapless samples are not in the whole decode";
    EXPECT_LT(peakOf(y, 0, found), 0.02) << "something sounds before the start";
    EXPECT_LT(peakOf(y, found + x.size(), y.size()), 0.02) << "something sounds after the end";
  }
}

// Above 4 kHz a phone speaker turns a sound into hiss: no sound keeps much of itself there.
TEST(GeneratedSounds, NoSoundIsMostlyHighHiss) {
  for (auto& s : manifestSounds()) {
    SCOPED_TRACE(s.origin + " " + s.name);
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "");
    EXPECT_LE(shareAbove(d.samples, 4000), 0.3) << "of its energy is above 4 kHz";
  }
}

// The shower is heard as water, not as a steady hiss: drops that stand out over the rush (the
// loudest tenth of its 10 ms moments well over the middle) and a rush with a colour of its own
// (spectral flatness, 1 for white noise, well under that of a plain band of noise).
TEST(GeneratedSounds, TheShowerPattersOverASoftRush) {
  const Decoded& d = decoded("Shower.mp3");
  ASSERT_EQ(d.error, "");
  EXPECT_GE(prominence(d.samples), 6.0) << "dB: the drops are buried in the hiss";
  EXPECT_LE(flatness(d.samples), 0.3) << "a flat hiss";
}

// Power between two frequencies of a Welch spectrum (averagePower), summed.
double bandPower(const std::vector<double>& p, double from, double to) {
  double sum = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    double f = static_cast<double>(k) * kRate / 2048.0;
    if (f >= from && f < to) sum += p[k];
  }
  return sum;
}

// The shower's rush is water falling, dark and soft, with no bed of hiss under it: what it has
// from 10 to 16 kHz (where the first one had a steady floor) is a small share of its body
// between 200 Hz and 3 kHz, in the whole loop and in each second of it.
TEST(GeneratedSounds, TheShowerHasNoHissAboveTenKilohertz) {
  const Decoded& d = decoded("Shower.mp3");
  ASSERT_EQ(d.error, "");
  ASSERT_GE(d.samples.size(), static_cast<size_t>(3 * kRate));
  for (size_t at = 0; at + kRate <= d.samples.size(); at += kRate) {
    std::vector<float> second(d.samples.begin() + static_cast<long>(at), d.samples.begin() + static_cast<long>(at + kRate));
    auto p = averagePower(second);
    double db = 10 * std::log10(bandPower(p, 10000, 16000) / std::max(bandPower(p, 200, 3000), 1e-30));
    EXPECT_LE(db, -40) << "dB from 10 to 16 kHz under the body, in second " << at / kRate;
  }
}

// The two measures themselves: steady noise has no moments that stand out, clicks on it do;
// white noise is flat, a tone is not, and a one-pole low-pass takes noise half-way.
TEST(ShowerMeasures, TellDropsAndColourFromSteadyHiss) {
  std::vector<float> white(4 * kRate);
  unsigned state = 99;
  for (float& v : white) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>((state >> 8) / 8388608.0 - 1.0) * 0.1f;
  }
  EXPECT_LT(prominence(white), 2.0);
  auto drops = white;
  for (size_t at = 0; at + 600 < drops.size(); at += kRate / 15)
    for (size_t i = 0; i < 600; ++i)
      drops[at + i] += static_cast<float>(0.8 * std::sin(0.2 * static_cast<double>(i)) * std::exp(-0.006 * static_cast<double>(i)));
  EXPECT_GT(prominence(drops), 6.0);
  EXPECT_GT(flatness(white), 0.9);
  EXPECT_LT(flatness(sine(1000, 1.0)), 0.05);
  double soft = flatness(softNoise(4.0, true));
  EXPECT_GT(soft, 0.05);
  EXPECT_LT(soft, 0.9);
}

TEST(GeneratedSounds, LoopsJoinWithoutAClick) {
  for (auto& s : manifestSounds()) {
    if (!kLoops.count(s.name)) continue;
    SCOPED_TRACE(s.origin + " " + s.name);
    const Decoded& d = decoded(s.name);
    ASSERT_EQ(d.error, "");
    EXPECT_TRUE(joinsCleanly(d.samples));
  }
}

// The music runs a minute and a half before it repeats, in sections that each sound their own:
// no 16-second stretch is a copy of another in colour or in rhythm.
TEST(GeneratedSounds, TheMusicIsLongAndChanges) {
  const Decoded& music = decoded(kMusic);
  ASSERT_EQ(music.error, "");
  ASSERT_GE(music.samples.size(), 90u * kRate);
  const size_t section = 16u * kRate;
  struct Part {
    std::vector<double> colour, rhythm;
  };
  std::vector<Part> parts;
  for (size_t at = 0; at + section <= music.samples.size(); at += section) {
    const float* x = music.samples.data() + at;
    // Rhythm: energy in 20 ms slices, so where the notes fall shows.
    parts.push_back({spectrumOf(x, section), envelopeOf(x, section, 800)});
  }
  ASSERT_GE(parts.size(), 5u);
  for (size_t i = 0; i < parts.size(); ++i)
    for (size_t j = i + 1; j < parts.size(); ++j) {
      double d = distance(parts[i].colour, parts[j].colour) + distance(parts[i].rhythm, parts[j].rhythm);
      EXPECT_GT(d, 0.6) << "sections " << i + 1 << " and " << j + 1 << " sound the same";
    }
}

// The join check itself: it must pass joins made to match and catch the usual faults.
TEST(LoopJoin, PassesMatchedJoinsAndCatchesStepsGapsAndBrokenRhythm) {
  EXPECT_TRUE(joinsCleanly(sine(441, 1.0))) << "441 whole cycles";
  EXPECT_TRUE(joinsCleanly(softNoise(2.0, true)));

  EXPECT_FALSE(joinsCleanly(sine(441, 1.0 + 0.4 / 441))) << "stops part-way through a cycle";
  // A slow swell that does not fit the length: the end comes back to the start a step away.
  auto swell = softNoise(2.0, true);
  for (size_t i = 0; i < swell.size(); ++i)
    swell[i] += static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 0.7 * static_cast<double>(i) / swell.size()));
  EXPECT_FALSE(joinsCleanly(swell));

  // What a decoder that ignores the LAME tag gives: the encoder's silent lead-in at the start.
  auto gap = softNoise(2.0, true);
  std::fill(gap.begin(), gap.begin() + 1105, 0.0f);
  EXPECT_FALSE(joinsCleanly(gap));

  // Strokes that do not fit the length: the loudness swell breaks off at the join.
  auto strokes = softNoise(2.0, true);
  for (size_t i = 0; i < strokes.size(); ++i)
    strokes[i] *= static_cast<float>(0.05 + std::pow(std::sin(std::numbers::pi * 3.5 * static_cast<double>(i) / strokes.size()), 2));
  EXPECT_FALSE(joinsCleanly(strokes));
}

TEST(Loudness, ReadsReferenceTonesAndIgnoresSilenceAroundAShortSound) {
  EXPECT_NEAR(assetgen::loudness(sine(1000, 1.0, 1.0), kRate), -3.0, 0.2);
  EXPECT_NEAR(assetgen::loudness(sine(1000, 1.0, 0.5), kRate), -9.0, 0.2);
  // The weighting: highs count more, deep lows less.
  double mid = assetgen::loudness(sine(1000, 1.0), kRate);
  EXPECT_NEAR(assetgen::loudness(sine(4000, 1.0), kRate) - mid, 3.7, 0.6);
  EXPECT_LT(assetgen::loudness(sine(40, 1.0), kRate), mid - 2);

  // A 150 ms tone inside a second of silence reads close to the tone held (only the part-filled
  // windows at its edges pull it down a little); counting the silence would take 8 dB off.
  auto burst = std::vector<float>(kRate, 0.0f);
  auto tone = sine(1000, 0.15);
  std::copy(tone.begin(), tone.end(), burst.begin() + kRate / 3);
  EXPECT_NEAR(assetgen::loudness(burst, kRate), mid, 3.0);

  EXPECT_EQ(assetgen::loudness(std::vector<float>(kRate, 0.0f), kRate), assetgen::kSilentLoudness);
  EXPECT_EQ(assetgen::loudness(std::vector<float>{}, kRate), assetgen::kSilentLoudness);
}

}  // namespace
