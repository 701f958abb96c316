// Loudness of a mono sound, the measure the generator levels every sound by and the sound
// tests check the decoded files with.
//
// K-weighted power (the usual broadcast weighting: a high shelf of +4 dB above ~1.7 kHz and a
// high-pass near 38 Hz), taken in 100 ms windows every 25 ms. Short windows, because most of our
// effects last a fraction of a second. Windows below -70 are silence and are left out; of the
// rest only those within 10 dB of their mean count, so a click's silent tail does not pull its
// level down and a loop's quiet moments do not count twice. The result is in LUFS-like units:
// a full-scale 1 kHz sine reads about -3.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace assetgen {

// Levels by kind of sound: one-shot effects, the looping effects under a held tool, music.
// Every effect stands at least 6 LU over the music, so it is heard over it on a phone speaker.
inline constexpr double kEffectLoudness = -17.0;
// An effect the game plays on every move of a tool (the rinse splash): a touch lower, so that
// a few overlapping stay in scale with the rest, but plainly heard on its own.
inline constexpr double kRepeatLoudness = kEffectLoudness - 1.5;
inline constexpr double kLoopLoudness = -18.0;
inline constexpr double kMusicLoudness = -26.0;
// Highest sample the generator lets through before encoding. The music's peaks are held low
// (about -14.4 dBFS, a few claps a bar touched by the limiter) and every effect's and loop's
// lower still than the room left over it (about -3.9 dBFS), so that whatever plays over the
// music, whenever, stays under -1 dBFS with room for the decoder's overshoot. Effects that one
// touch starts together are timed so that their peaks do not meet.
inline constexpr double kMusicPeakCeiling = 0.19;
inline constexpr double kPeakCeiling = 0.64;
// The highest a mix may reach, decoded: -1 dBFS.
inline constexpr double kMixCeiling = 0.891;

inline constexpr double kSilentLoudness = -120.0;

// Loudness of `n` samples at `rate` Hz; kSilentLoudness when nothing is above the silence gate.
inline double loudness(const float* x, size_t n, int rate) {
  if (n == 0 || rate <= 0) return kSilentLoudness;
  // The two weighting stages as biquads for this sample rate (bilinear transform).
  const double pi = std::numbers::pi;
  double k = std::tan(pi * 1681.974450955533 / rate), q = 0.7071752369554196;
  double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1 + k / q + k * k;
  double s[5] = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  k = std::tan(pi * 38.13547087602444 / rate);
  q = 0.5003270373238773;
  a0 = 1 + k / q + k * k;
  double h[5] = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};

  // Prefix sums of the weighted power, for the sliding windows.
  std::vector<double> sum(n + 1, 0.0);
  double s1 = 0, s2 = 0, h1 = 0, h2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double in = x[i];
    double y = s[0] * in + s1;
    s1 = s[1] * in - s[3] * y + s2;
    s2 = s[2] * in - s[4] * y;
    double z = h[0] * y + h1;
    h1 = h[1] * y - h[3] * z + h2;
    h2 = h[2] * y - h[4] * z;
    sum[i + 1] = sum[i] + z * z;
  }
  size_t window = static_cast<size_t>(rate) / 10, hop = static_cast<size_t>(rate) / 40;
  if (window > n) window = n;
  std::vector<double> powers;
  for (size_t at = 0; at + window <= n; at += hop)
    powers.push_back((sum[at + window] - sum[at]) / static_cast<double>(window));

  auto toLoudness = [](double p) { return -0.691 + 10 * std::log10(p); };
  double mean = 0;
  size_t count = 0;
  for (double p : powers)
    if (p > 0 && toLoudness(p) > -70) mean += p, ++count;
  if (count == 0) return kSilentLoudness;
  mean /= static_cast<double>(count);
  double gated = 0;
  count = 0;
  for (double p : powers)
    if (p > 0 && toLoudness(p) > -70 && p >= mean * 0.1) gated += p, ++count;
  return toLoudness(gated / static_cast<double>(count));
}

inline double loudness(const std::vector<float>& x, int rate) { return loudness(x.data(), x.size(), rate); }

}  // namespace assetgen
