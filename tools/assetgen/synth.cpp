#include "tools/assetgen/synth.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace assetgen {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

struct Tone {
  double start, length, freq, gain;
  double bend = 0;  // frequency change per second
};

void addTone(std::vector<float>& out, const Tone& t, double attack = 0.005, double decay = 8) {
  size_t from = static_cast<size_t>(t.start * kSampleRate);
  size_t n = static_cast<size_t>(t.length * kSampleRate);
  double phase = 0;
  for (size_t i = 0; i < n && from + i < out.size(); ++i) {
    double s = static_cast<double>(i) / kSampleRate;
    double env = std::min(1.0, s / attack) * std::exp(-decay * s);
    double f = t.freq + t.bend * s;
    phase += kTau * f / kSampleRate;
    out[from + i] += static_cast<float>(t.gain * env * (std::sin(phase) + 0.25 * std::sin(2 * phase)));
  }
}

void addNoise(std::vector<float>& out, double start, double length, double gain, double smooth,
              std::mt19937& rng, double decay = 0) {
  std::uniform_real_distribution<double> u(-1, 1);
  size_t from = static_cast<size_t>(start * kSampleRate);
  size_t n = static_cast<size_t>(length * kSampleRate);
  double lp = 0;
  for (size_t i = 0; i < n && from + i < out.size(); ++i) {
    double s = static_cast<double>(i) / kSampleRate;
    lp += smooth * (u(rng) - lp);  // one-pole low-pass: smaller smooth = darker noise
    double edge = std::min({1.0, s / 0.01, (length - s) / 0.01});
    out[from + i] += static_cast<float>(gain * lp * edge * std::exp(-decay * s));
  }
}

// A cheerful loop: a I-vi-IV-V progression with a simple melody, an exact whole number of bars.
void tune(std::vector<float>& out, double seconds) {
  const double beat = 0.375;  // 160 bpm
  const double roots[4] = {261.63, 220.00, 174.61, 196.00};
  const int melody[16] = {0, 4, 7, 4, 9, 7, 4, 2, 5, 4, 2, 0, 2, 4, 7, 12};
  int beats = static_cast<int>(seconds / beat);
  for (int b = 0; b < beats; ++b) {
    double root = roots[(b / 4) % 4];
    double t = b * beat;
    if (b % 4 == 0) addTone(out, {t, beat * 4, root / 2, 0.18}, 0.01, 1.0);
    addTone(out, {t, beat, root * 1.5, 0.06}, 0.01, 6);
    int step = melody[b % 16];
    addTone(out, {t, beat * 0.9, 523.25 * std::pow(2.0, step / 12.0), 0.12}, 0.01, 4);
  }
}

}  // namespace

std::vector<float> synthesize(const std::string& preset, double seconds, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<float> out(static_cast<size_t>(seconds * kSampleRate), 0.0f);
  if (preset == "click") {
    addTone(out, {0, seconds, 1200, 0.5, -3000}, 0.001, 40);
    addNoise(out, 0, 0.02, 0.2, 0.5, rng, 80);
  } else if (preset == "chime") {
    addTone(out, {0, seconds, 1046.5, 0.35}, 0.002, 5);
    addTone(out, {0.08, seconds - 0.08, 1318.5, 0.3}, 0.002, 5);
    addTone(out, {0.16, seconds - 0.16, 1568.0, 0.3}, 0.002, 5);
  } else if (preset == "sparkle") {
    for (int i = 0; i < 6; ++i)
      addTone(out, {i * seconds / 8, seconds / 3, 1500.0 + 300 * i, 0.18}, 0.001, 12);
  } else if (preset == "pop") {
    addTone(out, {0, seconds, 500, 0.6, -2500}, 0.001, 25);
  } else if (preset == "snip") {
    addNoise(out, 0, 0.04, 0.5, 0.9, rng, 60);
    addNoise(out, 0.12, 0.04, 0.5, 0.9, rng, 60);
  } else if (preset == "bubbles") {
    for (double t = 0; t < seconds - 0.1; t += 0.09)
      addTone(out, {t, 0.08, 400 + std::uniform_real_distribution<double>(0, 600)(rng), 0.22, 3000},
              0.002, 30);
  } else if (preset == "water") {
    addNoise(out, 0, seconds, 0.35, 0.35, rng);
  } else if (preset == "rub") {
    addNoise(out, 0, seconds, 0.3, 0.08, rng);
  } else if (preset == "whoosh") {
    addNoise(out, 0, seconds, 0.4, 0.2, rng, 4);
  } else if (preset == "tune") {
    tune(out, seconds);
  } else {
    out.clear();
  }
  // Even levels, never clipping: normalise to a peak of 0.8.
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  if (peak > 0)
    for (float& s : out) s *= 0.8f / peak;
  return out;
}

bool writeMp3(const std::string& path, const std::vector<float>& samples, std::string& reason) {
  lame_t lame = lame_init();
  if (!lame) {
    reason = "lame_init failed";
    return false;
  }
  lame_set_in_samplerate(lame, kSampleRate);
  lame_set_out_samplerate(lame, kSampleRate);
  lame_set_num_channels(lame, 1);
  lame_set_mode(lame, MONO);
  lame_set_brate(lame, 96);
  lame_set_quality(lame, 5);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    reason = "lame_init_params failed";
    return false;
  }
  std::vector<unsigned char> mp3(samples.size() * 5 / 4 + 7200 + 16384);
  int n = lame_encode_buffer_ieee_float(lame, samples.data(), nullptr,
                                        static_cast<int>(samples.size()), mp3.data(),
                                        static_cast<int>(mp3.size()));
  int tail = n >= 0 ? lame_encode_flush(lame, mp3.data() + n, static_cast<int>(mp3.size()) - n) : -1;
  lame_close(lame);
  if (n < 0 || tail < 0) {
    reason = "encoding failed";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    reason = "cannot write " + path;
    return false;
  }
  bool ok = std::fwrite(mp3.data(), 1, static_cast<size_t>(n + tail), f) == static_cast<size_t>(n + tail);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) reason = "cannot write " + path;
  return ok;
}

}  // namespace assetgen
