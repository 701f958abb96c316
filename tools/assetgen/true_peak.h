// True peak of a sound: the highest the waveform goes between its samples too, as a device's
// reconstruction shows it. Four times oversampled through a 64-tap windowed sinc (16 taps a
// phase), which is within a few hundredths of a dB of the ideal for the sounds we make. The
// sound tests and the mix bench measure with it; -1 dBTP is 0.891.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace assetgen {

inline double dB(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-9)); }

// The highest |value| of `x` (every `stride`-th sample from `offset`: one channel of
// interleaved frames) and of three points between each pair of samples.
inline double truePeak(const float* x, size_t frames, size_t stride = 1, size_t offset = 0) {
  constexpr int kHalf = 8;  // taps either side
  static const std::array<std::array<double, 2 * kHalf>, 3> weights = [] {
    std::array<std::array<double, 2 * kHalf>, 3> w{};
    const double pi = 3.14159265358979323846;
    for (int p = 1; p <= 3; ++p) {
      double at = p / 4.0, sum = 0;
      for (int t = 0; t < 2 * kHalf; ++t) {
        double d = at - (t - (kHalf - 1));
        double sinc = std::sin(pi * d) / (pi * d);
        double z = d / (kHalf + 0.5);
        double window = 0.42 + 0.5 * std::cos(pi * z) + 0.08 * std::cos(2 * pi * z);  // Blackman
        w[static_cast<size_t>(p - 1)][static_cast<size_t>(t)] = sinc * window;
        sum += sinc * window;
      }
      for (auto& v : w[static_cast<size_t>(p - 1)]) v /= sum;
    }
    return w;
  }();
  auto at = [&](long i) -> double {
    if (i < 0 || i >= static_cast<long>(frames)) return 0.0;
    return x[static_cast<size_t>(i) * stride + offset];
  };
  double peak = 0;
  for (long i = 0; i < static_cast<long>(frames); ++i) {
    peak = std::max(peak, std::fabs(at(i)));
    for (const auto& w : weights) {
      double v = 0;
      for (int t = 0; t < 2 * kHalf; ++t) v += w[static_cast<size_t>(t)] * at(i - (kHalf - 1) + t);
      peak = std::max(peak, std::fabs(v));
    }
  }
  return peak;
}

inline double truePeak(const std::vector<float>& x) { return truePeak(x.data(), x.size()); }

}  // namespace assetgen
