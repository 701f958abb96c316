// Desktop front end: the limiter on the whole mix, the last thing before the device.
//
// Effects stack (a retriggered splash, two taps of the wardrobe's pages, a burst on a chime, all
// over the music); summed they can reach well over full scale, and a device clips that into a
// crackle. The mixer hands every block of the mix here (as floats, unclipped); the limiter
// holds it under the ceiling, peaks between the samples included, and leaves anything quieter
// untouched.
//
// How: each frame's peak is taken on the samples and on three points between each pair
// (4x oversampled, a short windowed sinc), so what a device's reconstruction would show
// counts. The gain a peak needs is held for the look-ahead and then box-averaged over as long:
// the gain slides down smoothly before the peak and every averaged value at the peak is at most
// what it needs. It then recovers with a release of its own. The sound is delayed by the
// look-ahead (2 ms), the same for every channel, so stereo stays in step.
//
// Header-only and free of SDL, so the sound tests and the mix bench run the very same code.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace desktop {

class MixLimiter {
 public:
  // -1.2 dBFS: the true peak stays under -1 dBTP (the detector sees between the samples), and
  // one effect over the music, the most a single tap makes, passes untouched.
  static constexpr float kCeiling = 0.87f;

  explicit MixLimiter(int rate = 44100, int channels = 2, float ceiling = kCeiling,
                      double lookaheadSeconds = 0.002, double releaseSeconds = 0.12)
      : channels_(std::max(1, channels)),
        ceiling_(ceiling),
        hold_(std::max<size_t>(1, static_cast<size_t>(std::lround(lookaheadSeconds * rate)))),
        release_(std::exp(-1.0 / std::max(1.0, releaseSeconds * rate))) {
    // Input history: the look-ahead, the detector's reach and its taps.
    size_t need = hold_ + kReach + kTaps + 2;
    size_ = 1;
    while (size_ < need) size_ <<= 1;
    history_.assign(size_ * static_cast<size_t>(channels_), 0.0f);
    boxed_.assign(hold_, kOne);
    boxSum_ = static_cast<uint64_t>(kOne) * hold_;
    weights_ = makeWeights();
  }

  // Frames of delay between what comes in and what goes out.
  size_t latency() const { return hold_ - 1 + kReach; }
  float ceiling() const { return ceiling_; }
  // The lowest gain applied so far (1: never had to act).
  double lowestGain() const { return lowest_; }

  // Limits `frames` interleaved frames in place.
  void process(float* samples, size_t frames) {
    const size_t ch = static_cast<size_t>(channels_);
    for (size_t f = 0; f < frames; ++f) {
      float* frame = samples + f * ch;
      const size_t slot = (count_ & (size_ - 1)) * ch;
      for (size_t c = 0; c < ch; ++c) history_[slot + c] = sane(frame[c]);
      ++count_;

      // The detector looks at the frame kReach behind the newest, with taps on both sides.
      double peak = 0;
      for (size_t c = 0; c < ch; ++c) {
        double x = std::fabs(sampleAgo(kReach, c));
        peak = std::max(peak, x);
        for (const auto& w : weights_) {
          double v = 0;
          for (size_t t = 0; t < kTaps; ++t) v += w[t] * sampleAgo(kReach + kTaps / 2 - 1 - t, c);
          peak = std::max(peak, std::fabs(v));
        }
      }
      // The points between this frame and the one after it also bound the one after.
      double between = std::max(peak, lastPeak_);
      lastPeak_ = peak;
      double want = between > ceiling_ ? ceiling_ / between : 1.0;
      envelope_ = std::min(want, 1.0 - (1.0 - envelope_) * release_);

      // The lowest of the last `hold_` envelope values (a queue of rising values), …
      uint32_t fixed = static_cast<uint32_t>(std::floor(envelope_ * kOne));
      while (!lows_.empty() && lows_.back().second >= fixed) lows_.pop_back();
      lows_.emplace_back(detected_, fixed);
      while (lows_.front().first + hold_ <= detected_) lows_.pop_front();
      ++detected_;
      uint32_t held = lows_.front().second;
      // … averaged over as many (in fixed point, so the sum never drifts).
      boxSum_ += held;
      boxSum_ -= boxed_[boxAt_];
      boxed_[boxAt_] = held;
      boxAt_ = (boxAt_ + 1) % hold_;
      double gain = static_cast<double>(boxSum_) / static_cast<double>(hold_) / kOne;
      lowest_ = std::min(lowest_, gain);

      // Out goes the frame the held window began with.
      for (size_t c = 0; c < ch; ++c)
        frame[c] = static_cast<float>(sampleAgo(latency(), c) * gain);
    }
  }

 private:
  static constexpr size_t kTaps = 8;   // per point between two samples
  static constexpr size_t kReach = kTaps / 2;
  static constexpr uint32_t kOne = 1u << 24;

  static float sane(float v) { return std::isfinite(v) ? v : 0.0f; }

  // The sample `ago` frames before the newest.
  double sampleAgo(size_t ago, size_t c) const {
    size_t i = (count_ - 1 - ago) & (size_ - 1);
    return history_[i * static_cast<size_t>(channels_) + c];
  }

  // Windowed-sinc weights for the points a quarter, a half and three quarters of the way from
  // the detected frame to the next; tap t stands t - (kTaps/2 - 1) frames from the detected one.
  static std::array<std::array<double, kTaps>, 3> makeWeights() {
    std::array<std::array<double, kTaps>, 3> w{};
    const double pi = 3.14159265358979323846;
    for (int p = 1; p <= 3; ++p) {
      double at = p / 4.0, sum = 0;
      for (size_t t = 0; t < kTaps; ++t) {
        double d = at - (static_cast<double>(t) - static_cast<double>(kTaps / 2 - 1));
        double sinc = std::fabs(d) < 1e-9 ? 1.0 : std::sin(pi * d) / (pi * d);
        double window = 0.5 + 0.5 * std::cos(pi * d / (kTaps / 2 + 1));
        w[static_cast<size_t>(p - 1)][t] = sinc * window;
        sum += sinc * window;
      }
      for (auto& v : w[static_cast<size_t>(p - 1)]) v /= sum;
    }
    return w;
  }

  int channels_;
  float ceiling_;
  size_t hold_;
  double release_;
  size_t size_ = 0;
  std::vector<float> history_;
  std::array<std::array<double, kTaps>, 3> weights_{};
  uint64_t count_ = 0, detected_ = 0;
  double lastPeak_ = 0, envelope_ = 1, lowest_ = 1;
  std::deque<std::pair<uint64_t, uint32_t>> lows_;
  std::vector<uint32_t> boxed_;
  size_t boxAt_ = 0;
  uint64_t boxSum_ = 0;
};

}  // namespace desktop
