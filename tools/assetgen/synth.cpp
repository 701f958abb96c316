#include "tools/assetgen/synth.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <numbers>
#include <utility>

#include "tools/assetgen/loudness.h"

namespace assetgen {
namespace {

constexpr double kFs = kSampleRate;
constexpr double kPi = std::numbers::pi;
constexpr double kTau = 2 * kPi;

int64_t at(double seconds) { return std::llround(seconds * kFs); }

// splitmix64: small, fast, and the same numbers with every standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  double noise() { return uniform() + uniform() - 1; }  // triangular, -1..1
  int pick(int n) { return std::min(n - 1, static_cast<int>(uniform() * n)); }

 private:
  uint64_t state_;
};

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

// C major pentatonic as MIDI notes: degree 0 is the C of `octave` (C4 = 60), degree 5 the next C.
double penta(int degree, int octave) {
  static constexpr int kSteps[5] = {0, 2, 4, 7, 9};
  int d = ((degree % 5) + 5) % 5;
  int up = (degree - d) / 5;
  return 12 * (octave + 1 + up) + kSteps[d];
}

// A mono buffer being mixed. A wrapping track is a loop: whatever is written past its end
// comes in again at its start.
class Track {
 public:
  Track(size_t n, bool wrap) : s_(n, 0.0), wrap_(wrap) {}
  size_t size() const { return s_.size(); }
  int64_t length() const { return static_cast<int64_t>(s_.size()); }
  bool wraps() const { return wrap_; }
  double seconds() const { return static_cast<double>(s_.size()) / kFs; }
  void add(int64_t i, double v) {
    int64_t n = length();
    if (wrap_) {
      i %= n;
      if (i < 0) i += n;
    } else if (i < 0 || i >= n) {
      return;
    }
    s_[static_cast<size_t>(i)] += v;
  }
  void mix(const Track& other, double gain) {
    for (size_t i = 0; i < s_.size() && i < other.s_.size(); ++i) s_[i] += gain * other.s_[i];
  }
  std::vector<double>& data() { return s_; }
  const std::vector<double>& data() const { return s_; }

 private:
  std::vector<double> s_;
  bool wrap_;
};

// Raised-cosine ramps: no corner at either end, so no click.
double rise(double t, double length) { return t >= length ? 1.0 : 0.5 - 0.5 * std::cos(kPi * t / length); }
double fall(double t, double length) { return t >= length ? 0.0 : 0.5 + 0.5 * std::cos(kPi * t / length); }

// ---- Filters ------------------------------------------------------------------------------

enum class Band { low, high, band, peak };

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double run(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  void set(Band kind, double f, double q, double db = 0) {
    double w = kTau * std::clamp(f, 10.0, 0.45 * kFs) / kFs, cw = std::cos(w);
    double alpha = std::sin(w) / (2 * q), a = std::pow(10.0, db / 40);
    double c0 = 1, c1 = 0, c2 = 0, d0 = 1 + alpha, d1 = -2 * cw, d2 = 1 - alpha;
    switch (kind) {
      case Band::low: c0 = c2 = (1 - cw) / 2, c1 = 1 - cw; break;
      case Band::high: c0 = c2 = (1 + cw) / 2, c1 = -(1 + cw); break;
      case Band::band: c0 = alpha, c1 = 0, c2 = -alpha; break;  // 0 dB at the centre
      case Band::peak:
        c0 = 1 + alpha * a, c1 = -2 * cw, c2 = 1 - alpha * a;
        d0 = 1 + alpha / a, d2 = 1 - alpha / a;
        break;
    }
    b0 = c0 / d0, b1 = c1 / d0, b2 = c2 / d0, a1 = d1 / d0, a2 = d2 / d0;
  }
};

Biquad biquad(Band kind, double f, double q, double db = 0) {
  Biquad b;
  b.set(kind, f, q, db);
  return b;
}

// Runs a filter over a buffer. For a loop the filter first runs once over the whole buffer, so
// that it meets the start already carrying the end, as it will when the sound loops.
void filter(std::vector<double>& v, Biquad f, bool circular) {
  if (circular)
    for (double x : v) f.run(x);
  for (double& x : v) x = f.run(x);
}

// A small room: eight damped feedback combs in parallel, then four allpasses.
class Room {
 public:
  Room(double feedback, double damp, double size) : feedback_(feedback), damp_(damp) {
    static constexpr int kCombs[8] = {1123, 1201, 1277, 1361, 1433, 1499, 1571, 1637};
    static constexpr int kPasses[4] = {563, 443, 349, 233};
    for (int d : kCombs) combs_.push_back({std::vector<double>(static_cast<size_t>(d * size) + 1, 0.0)});
    for (int d : kPasses) passes_.push_back({std::vector<double>(static_cast<size_t>(d * size) + 1, 0.0)});
    longest_ = 1637 * size / kFs;
  }
  double run(double x) {
    double out = 0;
    for (auto& c : combs_) {
      double y = c.buf[c.i];
      c.store = y * (1 - damp_) + c.store * damp_;
      c.buf[c.i] = x * 0.125 + c.store * feedback_;
      if (++c.i == c.buf.size()) c.i = 0;
      out += y;
    }
    for (auto& a : passes_) {
      double b = a.buf[a.i];
      a.buf[a.i] = out + b * 0.5;
      out = b - out;
      if (++a.i == a.buf.size()) a.i = 0;
    }
    return out;
  }
  // Seconds for the tail to fall by 60 dB.
  double tail() const { return 3.0 / -std::log10(feedback_) * longest_ + 0.05; }

 private:
  struct Comb {
    std::vector<double> buf;
    size_t i = 0;
    double store = 0;
  };
  struct Pass {
    std::vector<double> buf;
    size_t i = 0;
  };
  std::vector<Comb> combs_;
  std::vector<Pass> passes_;
  double feedback_, damp_, longest_;
};

// Adds the send track, dry and through the room, into `out`. A loop runs the room over the
// send until the tail of its end has come round to its start.
void reverb(const Track& send, Track& out, double wet, double feedback = 0.78, double damp = 0.35,
            double size = 1.0) {
  Room room(feedback, damp, size);
  const auto& in = send.data();
  if (send.wraps()) {
    int warm = static_cast<int>(std::ceil(room.tail() / send.seconds()));
    for (int p = 0; p < warm; ++p)
      for (double x : in) room.run(x);
  }
  auto& o = out.data();
  for (size_t i = 0; i < in.size() && i < o.size(); ++i) o[i] += in[i] + wet * room.run(in[i]);
}

// ---- Voices -------------------------------------------------------------------------------

// One partial of a struck or plucked sound: frequency ratio, relative amplitude, decay in 1/s.
struct Partial {
  double ratio, amp, decay;
};

const std::vector<Partial> kMarimba = {{1, 1, 3.2}, {3.98, 0.10, 16}, {9.85, 0.02, 40}};
const std::vector<Partial> kGlock = {{1, 1, 2.6}, {2.76, 0.26, 7}, {5.40, 0.09, 13}, {8.93, 0.035, 22}};
const std::vector<Partial> kBell = {{1, 1, 4}, {2.32, 0.38, 6.5}, {4.25, 0.16, 9}, {6.63, 0.06, 13}};
const std::vector<Partial> kWood = {{1, 1, 42}, {2.57, 0.28, 70}, {4.23, 0.08, 115}};
const std::vector<Partial> kBass = {{1, 1, 1.6}, {2, 0.45, 2.6}, {3, 0.16, 3.6}, {4, 0.06, 5}};
const std::vector<Partial> kPad = {{1, 1, 0.2}, {1.004, 0.6, 0.2}, {2, 0.28, 0.3}, {3, 0.08, 0.45}};

// A nylon-string pluck: harmonics that fall off with number and die faster the higher they are.
const std::vector<Partial>& pluck() {
  static const std::vector<Partial> p = [] {
    std::vector<Partial> v;
    for (int k = 1; k <= 7; ++k)
      v.push_back({static_cast<double>(k), std::pow(0.72, k - 1) / std::sqrt(k), 2.2 + 1.7 * k});
    return v;
  }();
  return p;
}

struct Strike {
  double start = 0;       // s
  double freq = 440;      // Hz of ratio 1
  double gain = 1;
  double attack = 0.003;  // s
  double hold = 1e9;      // s from the start until the note is let go
  double release = 0.06;  // s of fade after the hold
  double decay = 1;       // multiplies every partial's decay rate
};

void strike(Track& tr, const Strike& n, const std::vector<Partial>& partials) {
  int64_t from = at(n.start);
  int64_t attackN = std::max<int64_t>(1, at(n.attack));
  int64_t holdN = at(std::min(n.hold, 1e4)), releaseN = std::max<int64_t>(1, at(n.release));
  for (const Partial& p : partials) {
    double f = n.freq * p.ratio, amp = n.gain * p.amp, decay = p.decay * n.decay;
    if (f >= 0.45 * kFs || amp <= 0) continue;
    double ring = decay > 0 ? std::log(amp / 1e-5) / decay : 1e4;  // down to -100 dB
    int64_t count = std::min({at(ring), holdN + releaseN, tr.length()});
    double w = kTau * f / kFs, cr = std::cos(w), ci = std::sin(w);
    double re = 1, im = 0;  // a rotating phasor: im is the sine
    double env = amp, step = std::exp(-decay / kFs);
    for (int64_t i = 0; i < count; ++i) {
      double g = env;
      if (i < attackN) g *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / attackN);
      if (i >= holdN) g *= 0.5 + 0.5 * std::cos(kPi * static_cast<double>(i - holdN) / releaseN);
      tr.add(from + i, g * im);
      double nr = re * cr - im * ci;
      im = re * ci + im * cr;
      re = nr;
      env *= step;
      if ((i & 1023) == 1023) {
        double m = 1 / std::hypot(re, im);
        re *= m, im *= m;
      }
    }
  }
}

// A decay factor that brings a partial of `rate` down by 60 dB in `seconds`.
double fitDecay(double rate, double seconds) { return std::log(1000.0) / (rate * std::max(0.02, seconds)); }

// A tone whose pitch slides from `from` towards `to`: bubbles, pops, the kick drum.
struct Glide {
  double start = 0, from = 400, to = 800;
  double time = 0.03;     // s, time constant of the slide
  double gain = 1;
  double attack = 0.002;  // s
  double decay = 20;      // 1/s
  double length = 0.1;    // s, ends with a short fade
  double second = 0;      // amount of the second harmonic
};

void glide(Track& tr, const Glide& g) {
  int64_t from = at(g.start), count = at(g.length);
  double phase = 0, endFade = std::min(0.004, g.length / 3);
  for (int64_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kFs;
    double f = g.to + (g.from - g.to) * std::exp(-t / g.time);
    phase += kTau * f / kFs;
    double env = g.gain * std::exp(-g.decay * t) * rise(t, g.attack);
    if (t > g.length - endFade) env *= fall(t - (g.length - endFade), endFade);
    tr.add(from + i, env * (std::sin(phase) + g.second * std::sin(2 * phase)));
  }
}

// A bubble: a short sine that rises as it goes, like a real one nearing the surface.
void bubble(Track& tr, double start, double freq, double length, double gain) {
  glide(tr, {.start = start, .from = freq, .to = freq * 1.9, .time = length * 0.9, .gain = gain,
             .attack = std::min(0.003, length / 4), .decay = 5 / length, .length = length, .second = 0});
}

// A burst of filtered noise shaped by env(t), t in seconds from `start`.
void noiseBurst(Track& tr, Rng& rng, double start, double length, std::vector<Biquad> filters,
                double gain, const std::function<double(double)>& env) {
  int64_t from = at(start), count = at(length);
  for (int64_t i = 0; i < count; ++i) {
    double x = rng.noise();
    for (auto& f : filters) x = f.run(x);
    tr.add(from + i, gain * env(static_cast<double>(i) / kFs) * x);
  }
}

// Filtered noise over the whole track. For a loop the noise is filtered round the loop and
// env must itself repeat with the track's length.
void noiseBed(Track& tr, Rng& rng, const std::vector<Biquad>& filters, double gain,
              const std::function<double(double)>& env) {
  std::vector<double> v(tr.size());
  for (double& x : v) x = rng.noise();
  for (const auto& f : filters) filter(v, f, tr.wraps());
  for (size_t i = 0; i < v.size(); ++i) tr.add(static_cast<int64_t>(i), gain * env(static_cast<double>(i) / kFs) * v[i]);
}

// ---- Presets ------------------------------------------------------------------------------

// A soft wooden tock, for buttons.
void click(Track& tr, Rng&) {
  strike(tr, {.freq = 880, .gain = 1, .attack = 0.0012}, kWood);
  strike(tr, {.freq = 440, .gain = 0.35, .attack = 0.002, .decay = 0.8}, {{1, 1, 40}});
}

// A round little bloop, for picking something up.
void tap(Track& tr, Rng&) {
  glide(tr, {.from = 520, .to = 830, .time = 0.03, .gain = 1, .attack = 0.002, .decay = 26,
             .length = std::min(0.22, tr.seconds()), .second = 0.15});
  strike(tr, {.freq = 1568, .gain = 0.12, .attack = 0.001}, kWood);
}

// Four bright notes up the chord: let's go!
void play(Track& tr, Rng&) {
  Track send(tr.size(), false);
  const double notes[4] = {79, 84, 88, 91};
  for (int k = 0; k < 4; ++k) {
    double start = 0.06 * k, left = tr.seconds() - start - 0.05;
    double gain = k == 3 ? 1.1 : 0.85;
    strike(send, {.start = start, .freq = midiHz(notes[k]), .gain = gain, .decay = fitDecay(3.2, left)}, kMarimba);
    strike(send, {.start = start, .freq = midiHz(notes[k] + 12), .gain = 0.3 * gain,
                  .decay = fitDecay(2.6, left)}, kGlock);
  }
  reverb(send, tr, 0.18, 0.7, 0.4, 0.7);
}

// Two bell notes, a different pair for each file.
void chime(Track& tr, Rng& rng) {
  static constexpr std::pair<int, int> kPairs[8] = {{88, 93}, {91, 96}, {86, 91}, {84, 88},
                                                    {84, 91}, {88, 91}, {86, 93}, {81, 88}};
  auto [a, b] = kPairs[rng.pick(8)];
  Track send(tr.size(), false);
  double left = tr.seconds() - 0.1;
  strike(send, {.freq = midiHz(a), .gain = 0.8, .decay = fitDecay(2.6, left)}, kGlock);
  strike(send, {.start = 0.09, .freq = midiHz(b), .gain = 0.9, .decay = fitDecay(2.6, left - 0.09)}, kGlock);
  reverb(send, tr, 0.2, 0.72, 0.4, 0.8);
}

// Quick twinkles up the scale.
void sparkle(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  int first = rng.pick(5);
  double spacing = std::min(0.045, tr.seconds() / 12);
  for (int k = 0; k < 6; ++k) {
    double start = spacing * k + rng.range(0, 0.006);
    double left = tr.seconds() - start - 0.06;
    strike(send, {.start = start, .freq = midiHz(penta(first + k, 6)), .gain = 0.9 - 0.07 * k,
                  .attack = 0.0015, .decay = fitDecay(2.6, std::min(left, 0.3))}, kGlock);
  }
  reverb(send, tr, 0.3, 0.75, 0.3, 0.8);
}

// A mask is done: a rising arpeggio with a shimmer after it.
void reward(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  const double notes[4] = {84, 88, 91, 96};
  double end = tr.seconds() - 0.08;
  for (int k = 0; k < 4; ++k) {
    double start = 0.08 * k;
    strike(send, {.start = start, .freq = midiHz(notes[k]), .gain = k == 3 ? 1.0 : 0.8,
                  .decay = fitDecay(2.6, end - start)}, kGlock);
    strike(send, {.start = start, .freq = midiHz(notes[k] - 12), .gain = 0.45,
                  .decay = fitDecay(3.2, end - start)}, kMarimba);
  }
  // The wash is done: a glitter run up high after the arpeggio, ringing out bright.
  for (int k = 0; k < 9; ++k) {
    double start = 0.3 + 0.05 * k + rng.range(0, 0.015);
    strike(send, {.start = start, .freq = midiHz(penta(2 + k, 7)), .gain = 0.26 + 0.02 * k,
                  .attack = 0.001, .decay = fitDecay(2.6, std::min(0.4, end - start))}, kGlock);
  }
  strike(send, {.start = 0.32, .freq = midiHz(96), .gain = 0.55, .attack = 0.002,
                .decay = fitDecay(2.6, end - 0.32)}, kBell);
  reverb(send, tr, 0.3, 0.78, 0.3, 1.0);
}

// Tiny bells shaken together.
void jingle(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  for (int k = 0; k < 8; ++k) {
    double start = rng.range(0, 0.18) * (k > 0);
    double left = tr.seconds() - start - 0.05;
    strike(send, {.start = start, .freq = midiHz(penta(rng.pick(7), 6)) * rng.range(0.995, 1.005),
                  .gain = rng.range(0.35, 0.6), .attack = 0.001, .decay = fitDecay(4, std::min(left, 0.3))},
           kBell);
  }
  reverb(send, tr, 0.2, 0.7, 0.3, 0.7);
}

// A cute pop: a quick upward bloop with a soft tick and a little echo bubble.
void pop(Track& tr, Rng& rng) {
  glide(tr, {.from = 260, .to = 1100, .time = 0.012, .gain = 1, .attack = 0.001, .decay = 32, .length = 0.16,
             .second = 0.1});
  noiseBurst(tr, rng, 0, 0.006, {biquad(Band::band, 2200, 0.9)}, 0.5,
             [](double t) { return rise(t, 0.0008) * fall(t, 0.006); });
  bubble(tr, 0.05, 1500, 0.04, 0.3);
}

// Two little blade ticks with a metal ring.
void snip(Track& tr, Rng& rng) {
  double pitch = rng.range(0.9, 1.1);
  for (int k = 0; k < 2; ++k) {
    double start = 0.085 * k, f = (k == 0 ? 3300 : 2900) * pitch;
    noiseBurst(tr, rng, start, 0.008, {biquad(Band::band, 4200, 1.4), biquad(Band::low, 8000, 0.7)}, 1.4,
               [](double t) { return rise(t, 0.0008) * std::exp(-t * 500); });
    strike(tr, {.start = start, .freq = f, .gain = 0.4, .attack = 0.0008},
           {{1, 1, 60}, {1.47, 0.45, 80}, {2.31, 0.2, 110}});
  }
}

// A small bright ting of a metal tool.
void ting(Track& tr, Rng& rng) {
  static constexpr double kNotes[3] = {93, 96, 98};
  double f = midiHz(kNotes[rng.pick(3)]);
  strike(tr, {.freq = f, .gain = 1, .attack = 0.001, .decay = fitDecay(2.6, tr.seconds() - 0.04)}, kGlock);
  strike(tr, {.freq = f * 1.5, .gain = 0.12, .attack = 0.001}, {{1, 1, 40}});
}

// A soft fluffy towel: a puff of dark noise over a gentle thump.
void fluff(Track& tr, Rng& rng) {
  noiseBurst(tr, rng, 0, tr.seconds(), {biquad(Band::low, 900, 0.7), biquad(Band::high, 120, 0.7)}, 1.6,
             [](double t) { return rise(t, 0.015) * std::exp(-t * 16); });
  strike(tr, {.freq = 220, .gain = 0.35, .attack = 0.005}, {{1, 1, 26}, {2, 0.2, 35}});
}

// A soft brush swish: a band of noise sweeping upwards.
void swish(Track& tr, Rng& rng) {
  double length = std::min(0.3, tr.seconds() - 0.02);
  Biquad band = biquad(Band::band, 1200, 1.1), soft = biquad(Band::low, 6000, 0.7);
  int64_t count = at(length);
  for (int64_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kFs;
    if (i % 32 == 0) band.set(Band::band, 1200 * std::pow(3500.0 / 1200, t / length), 1.1);
    double env = std::pow(std::sin(kPi * t / length), 2);
    tr.add(i, 1.5 * env * soft.run(band.run(rng.noise())));
  }
}

// A powder puff.
void puff(Track& tr, Rng& rng) {
  noiseBurst(tr, rng, 0, tr.seconds(), {biquad(Band::low, 750, 0.8), biquad(Band::high, 150, 0.7)}, 1.8,
             [](double t) { return rise(t, 0.02) * std::exp(-t * 12); });
  noiseBurst(tr, rng, 0, 0.15, {biquad(Band::band, 2600, 1.0)}, 0.25,
             [](double t) { return rise(t, 0.006) * std::exp(-t * 35); });
}

// A splash of water on the face, with a few drops after it. The rinse plays it on every move,
// a few at a time, so it is short and sits a little under the other effects: heard plainly on
// its own, piled up a gentle splashing rather than a roar.
// The wash swells in over 45 ms, longer than a frame: copies a frame apart then blend into a
// rush instead of striking sixty times a second (a buzz), and the drops come late and soft.
void splash(Track& tr, Rng& rng) {
  noiseBurst(tr, rng, 0, tr.seconds(), {biquad(Band::band, 1500, 0.7), biquad(Band::low, 4500, 0.7)}, 1.5,
             [](double t) { return rise(t, 0.045) * std::exp(-std::max(0.0, t - 0.045) * 20); });
  double span = std::max(0.08, tr.seconds() - 0.05);
  for (int k = 0; k < 3; ++k)
    bubble(tr, rng.range(0.06, span * 0.8), rng.range(1200, 2300), rng.range(0.014, 0.024), 0.22);
}

// A handful of bubbles: the second rub of the soap.
void lather(Track& tr, Rng& rng) {
  double span = std::max(0.1, tr.seconds() * 0.7);
  for (int k = 0; k < 13; ++k) {
    double start = span * std::pow(rng.uniform(), 1.4);  // thicker at the start
    bubble(tr, start, rng.range(650, 1900), rng.range(0.025, 0.045), rng.range(0.35, 0.7));
  }
  double end = tr.seconds();
  noiseBurst(tr, rng, 0, end, {biquad(Band::band, 3000, 0.7)}, 0.12,
             [end](double t) { return rise(t, 0.03) * fall(t - end * 0.5, end * 0.45); });
}

// Lather under the soap: bubbles popping all the time over soft foam.
void latherLoop(Track& tr, Rng& rng) {
  double length = tr.seconds();
  int count = static_cast<int>(length * 24);
  for (int k = 0; k < count; ++k)
    bubble(tr, rng.range(0, length), rng.range(600, 1900), rng.range(0.02, 0.04), rng.range(0.2, 0.34));
  int fizz = static_cast<int>(length * 70);  // and many tiny ones, a fizz on top
  for (int k = 0; k < fizz; ++k)
    bubble(tr, rng.range(0, length), rng.range(2400, 4800), rng.range(0.005, 0.01), rng.range(0.05, 0.12));
  double cycles = std::max(1.0, std::round(length * 0.75));
  noiseBed(tr, rng, {biquad(Band::band, 2600, 0.6)}, 0.10,
           [=](double t) { return 0.75 + 0.25 * std::sin(kTau * cycles * t / length); });
  double strokes = std::max(1.0, std::round(length * 2));
  noiseBed(tr, rng, {biquad(Band::band, 500, 0.9)}, 0.10,
           [=](double t) { return 0.3 + 0.7 * std::pow(std::sin(kPi * strokes * t / length), 2); });
}

// A gentle shower: a soft, dark rush of water that swells and ebbs with the flow, and clear
// drops pattering on it, in little clusters, well above the rush. Both layers of the rush
// fall away steeply above a few kHz (two low-passes each), so there is no bed of hiss up to
// the top of the band, and they swell in turn, so its colour moves gently between a brighter
// spray and a deeper pour as real water does.
void showerLoop(Track& tr, Rng& rng) {
  double length = tr.seconds();
  double cycles = std::max(1.0, std::round(length * 0.75)), ripples = std::max(2.0, std::round(length * 3.25));
  auto flow = [=](double t) {
    return 0.65 + 0.25 * std::sin(kTau * cycles * t / length) + 0.1 * std::sin(kTau * ripples * t / length + 1);
  };
  noiseBed(tr, rng,
           {biquad(Band::high, 250, 0.7), biquad(Band::low, 2600, 0.7), biquad(Band::low, 2600, 0.7),
            biquad(Band::peak, 1300, 0.9, 4)},
           0.26, flow);
  noiseBed(tr, rng, {biquad(Band::band, 600, 0.8), biquad(Band::low, 1600, 0.7), biquad(Band::low, 1600, 0.7)}, 0.2,
           [=](double t) { return 0.8 - 0.2 * std::sin(kTau * cycles * t / length); });
  int clusters = static_cast<int>(length * 5);
  for (int c = 0; c < clusters; ++c) {
    double at = rng.range(0, length);
    for (int k = 0, n = 1 + rng.pick(3); k < n; ++k)
      bubble(tr, at + rng.range(0, 0.06), rng.range(900, 2600), rng.range(0.014, 0.028), rng.range(0.22, 0.38));
  }
}

// A towel rubbed back and forth: soft noise in strokes.
void rubLoop(Track& tr, Rng& rng) {
  double length = tr.seconds();
  double strokes = std::max(2.0, 2 * std::round(length * 1.5));  // back and forth: an even count
  noiseBed(tr, rng, {biquad(Band::band, 1100, 0.8), biquad(Band::low, 2800, 0.7)}, 0.8,
           [=](double t) { return 0.2 + 0.8 * std::pow(std::sin(kPi * strokes * t / length), 2); });
  noiseBed(tr, rng, {biquad(Band::band, 2200, 1.2)}, 0.2,
           [=](double t) { return std::pow(std::sin(kPi * strokes / 2 * t / length), 2); });
}

// A little heel: tock-tock.
void tock(Track& tr, Rng&) {
  strike(tr, {.freq = 1175, .gain = 0.9, .attack = 0.001}, kWood);
  strike(tr, {.start = 0.11, .freq = 988, .gain = 0.75, .attack = 0.001}, kWood);
}

// A purse clasp: click-clack.
void clasp(Track& tr, Rng& rng) {
  for (int k = 0; k < 2; ++k) {
    double start = 0.055 * k;
    noiseBurst(tr, rng, start, 0.006, {biquad(Band::band, 3000, 1.2)}, 1.0,
               [](double t) { return rise(t, 0.0006) * std::exp(-t * 600); });
    strike(tr, {.start = start, .freq = k == 0 ? 2637.0 : 2349.0, .gain = 0.45, .attack = 0.0008},
           {{1, 1, 55}, {1.6, 0.3, 80}});
  }
}

// Ta-da: a short chord, then the same chord an octave up, ringing.
void tada(Track& tr, Rng&) {
  Track send(tr.size(), false);
  double end = tr.seconds() - 0.06;
  const double low[3] = {72, 76, 79}, high[3] = {79, 84, 88};
  for (int k = 0; k < 3; ++k) {
    strike(send, {.start = 0.012 * k, .freq = midiHz(low[k]), .gain = 0.5, .hold = 0.1, .release = 0.04}, pluck());
    strike(send, {.start = 0.14 + 0.012 * k, .freq = midiHz(high[k]), .gain = 0.55,
                  .decay = fitDecay(2.2, end - 0.15)}, pluck());
    strike(send, {.start = 0.14 + 0.012 * k, .freq = midiHz(high[k] + 12), .gain = 0.32,
                  .decay = fitDecay(2.6, end - 0.15)}, kGlock);
  }
  // New clothes: a twinkle over the ringing chord.
  const double twinkle[4] = {96, 100, 103, 108};
  for (int k = 0; k < 4; ++k)
    strike(send, {.start = 0.2 + 0.045 * k, .freq = midiHz(twinkle[k]), .gain = 0.22, .attack = 0.001,
                  .decay = fitDecay(2.6, std::min(0.3, end - 0.2 - 0.045 * k))}, kGlock);
  reverb(send, tr, 0.25, 0.75, 0.35, 0.8);
}

// A harp sweep up two octaves: a tool of clothes opens.
void flourish(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  int first = rng.pick(5);
  double end = tr.seconds() - 0.05;
  for (int k = 0; k < 10; ++k) {
    double start = 0.028 * k;
    strike(send, {.start = start, .freq = midiHz(penta(first + k, 5)), .gain = 0.5 + 0.04 * k,
                  .attack = 0.002, .decay = fitDecay(2.2, end - start)}, pluck());
  }
  reverb(send, tr, 0.3, 0.78, 0.3, 0.9);
}

// Little bells tumbling down in threes.
void tumble(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  int top = 10 + rng.pick(3);
  double end = tr.seconds() - 0.05;
  for (int k = 0; k < 6; ++k) {
    double start = 0.05 * k + (k >= 3 ? 0.06 : 0);
    strike(send, {.start = start, .freq = midiHz(penta(top - k, 4)), .gain = k % 3 == 0 ? 0.75 : 0.55,
                  .attack = 0.001, .decay = fitDecay(4, std::min(0.3, end - start))}, kBell);
  }
  reverb(send, tr, 0.22, 0.72, 0.35, 0.8);
}

// A bouncy skip: low-high on the marimba with a wooden tick under each step.
void skip(Track& tr, Rng& rng) {
  double lift = rng.pick(2) * 2;
  const double notes[3] = {72 + lift, 79 + lift, 84 + lift};
  double end = tr.seconds() - 0.05;
  for (int k = 0; k < 3; ++k) {
    double start = 0.12 * k;
    strike(tr, {.start = start, .freq = midiHz(notes[k]), .gain = 0.8, .attack = 0.002,
                .decay = fitDecay(3.2, std::min(0.35, end - start))}, kMarimba);
    strike(tr, {.start = start, .freq = 1760, .gain = 0.25, .attack = 0.001}, kWood);
  }
}

// A flutter: two high notes trilled quickly, like lashes batting.
void flutter(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  int d = rng.pick(5);
  double a = midiHz(penta(d, 6)), b = midiHz(penta(d + 1, 6));
  double end = tr.seconds() - 0.05;
  for (int k = 0; k < 8; ++k) {
    double start = 0.038 * k;
    strike(send, {.start = start, .freq = k % 2 ? b : a, .gain = 0.7 - 0.04 * k, .attack = 0.001,
                  .decay = fitDecay(2.6, std::min(0.18, end - start))}, kGlock);
  }
  reverb(send, tr, 0.25, 0.72, 0.3, 0.7);
}

// Blush: a warm, low marimba chord rolled upwards with a soft puff under it.
void warmRoll(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  const double notes[4] = {60, 64, 67, 72};
  double end = tr.seconds() - 0.05;
  for (int k = 0; k < 4; ++k) {
    double start = 0.05 * k;
    strike(send, {.start = start, .freq = midiHz(notes[k]), .gain = 0.7, .attack = 0.004,
                  .decay = fitDecay(3.2, end - start)}, kMarimba);
  }
  noiseBurst(send, rng, 0, 0.2, {biquad(Band::low, 700, 0.8), biquad(Band::high, 150, 0.7)}, 0.5,
             [](double t) { return rise(t, 0.01) * std::exp(-t * 22); });
  reverb(send, tr, 0.2, 0.75, 0.45, 0.9);
}

// Lipstick: a little kiss, a quick pitch drop with a lip smack, then one bright ting.
void kiss(Track& tr, Rng& rng) {
  glide(tr, {.from = 1500, .to = 600, .time = 0.025, .gain = 0.8, .attack = 0.002, .decay = 30,
             .length = 0.12, .second = 0.25});
  noiseBurst(tr, rng, 0.1, 0.01, {biquad(Band::band, 1800, 1.2)}, 1.0,
             [](double t) { return rise(t, 0.0008) * std::exp(-t * 400); });
  strike(tr, {.start = 0.14, .freq = midiHz(96), .gain = 0.5, .attack = 0.001,
              .decay = fitDecay(2.6, std::max(0.1, tr.seconds() - 0.2))}, kGlock);
}

// Eyeshadow: a shimmer of soft airy noise swelling and fading, with a glint cluster in it.
// Kept under 4 kHz for the most part: higher, a phone speaker makes it a hiss.
void shimmer(Track& tr, Rng& rng) {
  double length = tr.seconds() - 0.03;
  noiseBurst(tr, rng, 0, length, {biquad(Band::band, 2600, 0.9), biquad(Band::low, 4200, 0.7)}, 1.3,
             [length](double t) { return std::pow(std::sin(kPi * t / length), 2); });
  for (int k = 0; k < 4; ++k) {
    double start = 0.06 + 0.05 * k + rng.range(0, 0.01);
    strike(tr, {.start = start, .freq = midiHz(penta(rng.pick(5), 6)), .gain = 0.3, .attack = 0.001,
                .decay = fitDecay(2.6, std::min(0.2, length - start))}, kBell);
  }
}

// Lips chosen: two round bells, a fourth apart, falling.
void bellPair(Track& tr, Rng& rng) {
  Track send(tr.size(), false);
  double top = rng.pick(2) ? 84 : 86;
  double left = tr.seconds() - 0.06;
  strike(send, {.freq = midiHz(top), .gain = 0.8, .attack = 0.002, .decay = fitDecay(4, left)}, kBell);
  strike(send, {.start = 0.13, .freq = midiHz(top - 5), .gain = 0.85, .attack = 0.002,
                .decay = fitDecay(4, left - 0.13)}, kBell);
  reverb(send, tr, 0.25, 0.75, 0.35, 0.9);
}

// A lens: a magic bloop that rises, then a glint an octave above where it ends.
void magic(Track& tr, Rng&) {
  glide(tr, {.from = 500, .to = 1320, .time = 0.08, .gain = 0.8, .attack = 0.01, .decay = 6,
             .length = 0.26, .second = 0.1});
  Track send(tr.size(), false);
  strike(send, {.start = 0.22, .freq = midiHz(96), .gain = 0.5, .attack = 0.001,
                .decay = fitDecay(2.6, std::max(0.1, tr.seconds() - 0.28))}, kGlock);
  reverb(send, tr, 0.3, 0.75, 0.3, 0.8);
}

// Sunglasses: a cool swoosh down and a flash of two high tings. The heel's tock-tock plays
// with it, so the swoosh is over before the first tock and the tings come after the second.
void cool(Track& tr, Rng& rng) {
  double length = std::min(0.1, tr.seconds() / 4);
  Biquad band = biquad(Band::band, 5000, 1.2);
  int64_t count = at(length);
  for (int64_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kFs;
    if (i % 32 == 0) band.set(Band::band, 5000 * std::pow(900.0 / 5000, t / length), 1.2);
    tr.add(i, 1.3 * std::pow(std::sin(kPi * t / length), 2) * band.run(rng.noise()));
  }
  for (int k = 0; k < 2; ++k)
    strike(tr, {.start = 0.3 + 0.06 * k, .freq = midiHz(k ? 100 : 96), .gain = 0.4, .attack = 0.001,
                .decay = fitDecay(2.6, std::max(0.05, tr.seconds() - 0.38))}, kGlock);
}

// Two soft dabs of a brush on the lid.
void dab(Track& tr, Rng& rng) {
  for (int k = 0; k < 2; ++k)
    noiseBurst(tr, rng, 0.14 * k, 0.12, {biquad(Band::band, k ? 1500 : 1100, 1.0), biquad(Band::low, 4000, 0.7)},
               1.8, [](double t) { return rise(t, 0.01) * std::exp(-t * 26); });
}

// A hair plucked: a tiny tick and a high string plucked short.
void twang(Track& tr, Rng& rng) {
  noiseBurst(tr, rng, 0, 0.006, {biquad(Band::band, 5000, 1.4)}, 1.0,
             [](double t) { return rise(t, 0.0006) * std::exp(-t * 700); });
  strike(tr, {.start = 0.01, .freq = midiHz(rng.pick(2) ? 88 : 91), .gain = 0.8, .attack = 0.001,
              .decay = fitDecay(2.2, std::max(0.1, tr.seconds() - 0.06))}, pluck());
}

// The background tune: 48 bars in C major in six sections of eight, each with its own tune or
// its own band, so a long visit does not hear the same half-minute over and over:
//   A   the theme on marimba over bass, ukulele off-beats and a shaker
//   B   the answer, the glockenspiel doubling it over a soft pad
//   C   a dreamy bridge: long bell notes over plucked arpeggios, no shaker
//   A2  the theme again on plucked strings an octave up, the shaker running twice as fast
//   D   the theme turned upside down, with hand claps on two and four
//   B2  the answer on plucked strings with claps, ending on the dominant seventh that leads
//       back into A.
// The tempo is set so that the 48 bars fill the length exactly (120 a minute at 96 s).
void tune(Track& tr, Rng& rng) {
  constexpr int kBars = 48;
  const double beat = tr.seconds() / (kBars * 4);
  // A light swing: the off-beat eighth comes a little late.
  auto when = [beat](double beats) {
    double whole = std::floor(beats), part = beats - whole;
    if (std::fabs(part - 0.5) < 1e-9) part = 0.56;
    return (whole + part) * beat;
  };
  struct Chord {
    int root;
    int notes[3];
  };
  const Chord C{48, {60, 64, 67}}, Am{45, {57, 60, 64}}, F{41, {57, 60, 65}}, G{43, {55, 59, 62}},
      Dm{50, {57, 62, 65}}, Em{52, {55, 59, 64}}, G7{43, {55, 59, 65}};
  struct Note {
    int bar;
    double beat, length;
    int note;
  };
  static const Note kMelody[] = {
      {0, 0, 1, 76}, {0, 1, 0.5, 79}, {0, 1.5, 0.5, 79}, {0, 2, 1, 81}, {0, 3, 1, 79},
      {1, 0, 1, 72}, {1, 1, 0.5, 76}, {1, 1.5, 0.5, 74}, {1, 2, 2, 72},
      {2, 0, 1, 77}, {2, 1, 0.5, 81}, {2, 1.5, 0.5, 81}, {2, 2, 1, 84}, {2, 3, 1, 81},
      {3, 0, 1.5, 79}, {3, 1.5, 0.5, 77}, {3, 2, 1, 74}, {3, 3, 1, 71},
      {4, 0, 1, 76}, {4, 1, 0.5, 79}, {4, 1.5, 0.5, 79}, {4, 2, 1, 81}, {4, 3, 1, 79},
      {5, 0, 1, 76}, {5, 1, 1, 81}, {5, 2, 1, 79}, {5, 3, 1, 76},
      {6, 0, 1, 77}, {6, 1, 0.5, 76}, {6, 1.5, 0.5, 74}, {6, 2, 1, 77}, {6, 3, 1, 81},
      {7, 0, 1.5, 79}, {7, 1.5, 0.5, 81}, {7, 2, 2, 79},
      {8, 0, 0.5, 81}, {8, 0.5, 0.5, 84}, {8, 1, 1, 84}, {8, 2, 0.5, 81}, {8, 2.5, 0.5, 84}, {8, 3, 1, 86},
      {9, 0, 1, 83}, {9, 1, 0.5, 86}, {9, 1.5, 0.5, 83}, {9, 2, 2, 79},
      {10, 0, 0.5, 79}, {10, 0.5, 0.5, 83}, {10, 1, 1, 83}, {10, 2, 0.5, 79}, {10, 2.5, 0.5, 83}, {10, 3, 1, 88},
      {11, 0, 2, 84}, {11, 2, 1, 83}, {11, 3, 1, 81},
      {12, 0, 1, 81}, {12, 1, 0.5, 77}, {12, 1.5, 0.5, 81}, {12, 2, 1, 84}, {12, 3, 1, 81},
      {13, 0, 1, 79}, {13, 1, 0.5, 74}, {13, 1.5, 0.5, 79}, {13, 2, 1, 83}, {13, 3, 1, 79},
      {14, 0, 1, 76}, {14, 1, 1, 79}, {14, 2, 1, 84}, {14, 3, 1, 79},
      {15, 0, 1, 77}, {15, 1, 1, 76}, {15, 2, 1, 74}, {15, 3, 0.5, 71}, {15, 3.5, 0.5, 74},
  };

  enum class Lead { marimba, glock, bells, strings, upsideDown };
  enum class Backing { strum, arpeggio, fastShaker, claps };
  struct Section {
    Chord chords[8];
    int melodyBars;  // first bar of kMelody this section sings (0 or 8); -1: long bell notes
    Lead lead;
    Backing band;
    bool pad;
  };
  const Section sections[6] = {
      {{C, Am, F, G, C, Am, Dm, G}, 0, Lead::marimba, Backing::strum, false},
      {{F, G, Em, Am, F, G, C, G}, 8, Lead::glock, Backing::strum, true},
      {{Am, F, C, G, Am, F, Dm, G}, -1, Lead::bells, Backing::arpeggio, true},
      {{C, Am, F, G, C, Am, Dm, G}, 0, Lead::strings, Backing::fastShaker, false},
      {{Am, Em, F, C, Dm, Am, F, G}, 0, Lead::upsideDown, Backing::claps, false},
      {{F, G, Em, Am, F, G, C, G7}, 8, Lead::strings, Backing::claps, true},
  };
  // The theme mirrored about E5 and kept in C major.
  auto mirrored = [](int note) {
    int m = 152 - note, pc = m % 12;
    if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) ++m;
    return m;
  };

  Track send(tr.size(), true);
  auto human = [&rng] { return rng.range(-0.004, 0.004); };
  auto sing = [&](double start, double length, int note, double gain, Lead lead) {
    switch (lead) {
      case Lead::marimba:
      case Lead::upsideDown:
        strike(send, {.start = start, .freq = midiHz(note), .gain = gain, .attack = 0.004,
                      .hold = length + 0.3, .release = 0.15}, kMarimba);
        break;
      case Lead::glock:
        strike(send, {.start = start, .freq = midiHz(note), .gain = gain, .attack = 0.004,
                      .hold = length + 0.3, .release = 0.15}, kMarimba);
        strike(send, {.start = start, .freq = midiHz(note + 12), .gain = 0.38 * gain, .attack = 0.002,
                      .hold = length + 0.4, .release = 0.2}, kGlock);
        break;
      case Lead::bells:
        strike(send, {.start = start, .freq = midiHz(note), .gain = 0.7 * gain, .attack = 0.003,
                      .hold = length + 0.5, .release = 0.3, .decay = 0.5}, kBell);
        break;
      case Lead::strings:
        strike(send, {.start = start, .freq = midiHz(note + 12), .gain = 0.9 * gain, .attack = 0.002,
                      .hold = length + 0.2, .release = 0.12}, pluck());
        strike(send, {.start = start, .freq = midiHz(note + 24), .gain = 0.25 * gain, .attack = 0.002,
                      .hold = length + 0.3, .release = 0.2}, kGlock);
        break;
    }
  };

  for (int si = 0; si < 6; ++si) {
    const Section& sec = sections[si];
    const int first = si * 8;
    if (sec.melodyBars >= 0) {
      for (const Note& n : kMelody) {
        if (n.bar < sec.melodyBars || n.bar >= sec.melodyBars + 8) continue;
        int bar = first + n.bar - sec.melodyBars;
        int note = sec.lead == Lead::upsideDown ? mirrored(n.note) : n.note;
        double gain = (n.beat == std::floor(n.beat) ? 0.34 : 0.28) * rng.range(0.92, 1.04);
        sing(when(bar * 4 + n.beat) + human(), n.length * beat, note, gain, sec.lead);
      }
    } else {
      for (int k = 0; k < 8; ++k) {
        const Chord& c = sec.chords[k];
        double t0 = (first + k) * 4;
        if (k % 2 == 0) {
          sing(when(t0), 2 * beat, c.notes[2] + 12, 0.36, sec.lead);
          sing(when(t0 + 2), beat, c.notes[1] + 12, 0.3, sec.lead);
          sing(when(t0 + 3), beat, c.notes[0] + 12, 0.3, sec.lead);
        } else {
          sing(when(t0), 3 * beat, c.notes[1] + 12, 0.34, sec.lead);
          sing(when(t0 + 3), beat, c.notes[2] + 12, 0.3, sec.lead);
        }
      }
    }
    for (int k = 0; k < 8; ++k) {
      const int bar = first + k;
      const Chord& c = sec.chords[k];
      const double t0 = bar * 4;
      int fifth = c.root + 7 <= 55 ? c.root + 7 : c.root - 5;
      bool bridge = sec.band == Backing::arpeggio;
      strike(tr, {.start = when(t0), .freq = midiHz(c.root), .gain = 0.17, .attack = 0.006,
                  .hold = beat * (bridge ? 3.6 : 1.6), .release = 0.08}, kBass);
      if (!bridge)
        strike(tr, {.start = when(t0 + 2), .freq = midiHz(fifth), .gain = 0.15, .attack = 0.006,
                    .hold = beat * 1.3, .release = 0.08}, kBass);
      if (k % 4 == 3) {  // a walking note into the next phrase
        const Section& next = sections[((bar + 1) / 8) % 6];
        int to = next.chords[(bar + 1) % 8].root;
        strike(tr, {.start = when(t0 + 3.5), .freq = midiHz(to + (to > c.root ? -1 : 2)), .gain = 0.11,
                    .attack = 0.006, .hold = beat * 0.4, .release = 0.06}, kBass);
      }
      if (bridge) {
        // Up and down the chord in eighths.
        const int order[8] = {0, 1, 2, 1, 0, 1, 2, 1};
        for (int e = 0; e < 8; ++e)
          strike(send, {.start = when(t0 + e * 0.5) + human(), .freq = midiHz(c.notes[order[e]] + (e == 2 || e == 6 ? 12 : 0)),
                        .gain = 0.07 * rng.range(0.9, 1.05), .attack = 0.003, .hold = beat * 0.45,
                        .release = 0.1}, pluck());
      } else {
        for (double b : {1.0, 3.0, 3.5}) {
          double level = b == 3.5 ? 0.055 : 0.085;
          for (int n = 0; n < 3; ++n)
            strike(send, {.start = when(t0 + b) + 0.011 * n + human(), .freq = midiHz(c.notes[n]),
                          .gain = level * rng.range(0.9, 1.05), .attack = 0.003, .hold = beat * 0.7,
                          .release = 0.08}, pluck());
        }
        for (double b : {0.0, 2.0})
          glide(tr, {.start = when(t0 + b), .from = 150, .to = 52, .time = 0.03, .gain = 0.15, .attack = 0.002,
                     .decay = 16, .length = 0.28, .second = 0.2});
        // The shaker and claps sit a hair behind the beat, so that none starts right on the
        // loop's join, where a crisp onset would read as a click.
        const double late = 0.012;
        int ticks = sec.band == Backing::fastShaker ? 16 : 8;
        for (int e = 0; e < ticks; ++e) {
          double step = 4.0 / ticks;
          noiseBurst(send, rng, (ticks == 8 ? when(t0 + e * step) : (t0 + e * step) * beat) + late + human(), 0.05,
                     {biquad(Band::band, 7000, 0.8)}, e % 2 ? 0.22 : 0.14,
                     [](double t) { return rise(t, 0.002) * std::exp(-t * 90); });
        }
        if (sec.band == Backing::claps)
          for (double b : {1.0, 3.0})
            noiseBurst(send, rng, when(t0 + b) + late + human(), 0.09,
                       {biquad(Band::band, 1400, 1.1), biquad(Band::high, 600, 0.7)}, 0.4,
                       [](double t) { return rise(t, 0.001) * (std::exp(-t * 60) + 0.5 * std::exp(-std::fabs(t - 0.012) * 300)); });
      }
      if (sec.pad)
        for (int note : c.notes)
          strike(send, {.start = when(t0), .freq = midiHz(note), .gain = 0.035, .attack = 0.25,
                        .hold = beat * 4 - 0.1, .release = 0.35}, kPad);
    }
  }
  reverb(send, tr, 0.25, 0.8, 0.35, 1.0);
}

enum class Kind { effect, repeat, loop, music };

// Effects that the game starts on the same touch as another are timed against it: `lead` is
// the silence before this one starts (after the pick-up bloop's peak, say), and a lower
// `ceiling` keeps its peaks under what is left above the other's tail.
struct Preset {
  const char* name;
  Kind kind;
  void (*make)(Track&, Rng&);
  double lead = 0;
  double ceiling = kPeakCeiling;
};

// The pick-up bloop has fallen by 20 dB after this long. The tools that open with it (the
// cutter's snip, the wardrobe's skip, tumble and harp sweep) start then (a lens tap has no
// bloop: its sound starts at once, with the new eyes); the
// dress's sparkle waits for the ta-da's second chord, the heel's tock-tock for the purse's
// click-clack and the sunglasses' swoosh.
constexpr double kAfterTap = 0.09;

constexpr Preset kPresets[] = {
    {"click", Kind::effect, click},       {"tap", Kind::effect, tap},
    {"play", Kind::effect, play},         {"chime", Kind::effect, chime},
    {"sparkle", Kind::effect, sparkle, 0.25},   {"reward", Kind::effect, reward},
    {"jingle", Kind::effect, jingle},     {"pop", Kind::effect, pop},
    {"snip", Kind::effect, snip, kAfterTap, 0.6},         {"ting", Kind::effect, ting},
    {"fluff", Kind::effect, fluff},       {"swish", Kind::effect, swish},
    {"puff", Kind::effect, puff},         {"splash", Kind::repeat, splash, 0, 0.5},
    {"lather", Kind::effect, lather},     {"tock", Kind::effect, tock, 0.11},
    {"clasp", Kind::effect, clasp},       {"tada", Kind::effect, tada},
    {"lather_loop", Kind::loop, latherLoop}, {"shower_loop", Kind::loop, showerLoop},
    {"rub_loop", Kind::loop, rubLoop},    {"tune", Kind::music, tune},
    {"flourish", Kind::effect, flourish, kAfterTap}, {"tumble", Kind::effect, tumble, kAfterTap},
    {"skip", Kind::effect, skip, 0.12, 0.6},         {"flutter", Kind::effect, flutter},
    {"warm_roll", Kind::effect, warmRoll}, {"kiss", Kind::effect, kiss},
    {"shimmer", Kind::effect, shimmer},   {"bell_pair", Kind::effect, bellPair},
    {"magic", Kind::effect, magic},       {"cool", Kind::effect, cool},
    {"dab", Kind::effect, dab},           {"twang", Kind::effect, twang},
};

const Preset* findPreset(const std::string& name) {
  for (const Preset& p : kPresets)
    if (name == p.name) return &p;
  return nullptr;
}

// Brings a sound to its loudness with no sample above the ceiling. Peaks that would still poke
// out are taken down by a limiter: a gain dip a few milliseconds wide around each, smooth
// enough to go unheard. Knocks, clicks and noise puffs take a few dB of it on their first
// milliseconds at these ceilings; a preset that needs much more is too spiky for its level, and
// the sound tests notice, since it then ends up quieter than its kind.
std::vector<float> level(const std::vector<double>& v, double target, double ceiling, bool loops) {
  const int64_t n = static_cast<int64_t>(v.size()), reach = at(0.0015);
  auto index = [&](int64_t i) {
    return static_cast<size_t>(loops ? ((i % n) + n) % n : std::clamp<int64_t>(i, 0, n - 1));
  };
  std::vector<float> out(v.begin(), v.end());
  std::vector<double> want(v.size()), low(v.size());
  double gain = std::pow(10.0, (target - loudness(out, kSampleRate)) / 20);
  for (int round = 0; round < 4; ++round) {
    for (size_t i = 0; i < v.size(); ++i) {
      double a = std::fabs(v[i] * gain);
      want[i] = a > ceiling ? ceiling / a : 1.0;
    }
    // The lowest wanted gain within `reach` either side, then a box average as wide: at a peak
    // every averaged value is at most the gain that peak wants.
    std::deque<int64_t> queue;  // indices whose wanted gains rise from front to back
    int64_t next = -reach;
    for (int64_t i = 0; i < n; ++i) {
      for (; next <= i + reach; ++next) {
        while (!queue.empty() && want[index(queue.back())] >= want[index(next)]) queue.pop_back();
        queue.push_back(next);
      }
      while (queue.front() < i - reach) queue.pop_front();
      low[static_cast<size_t>(i)] = want[index(queue.front())];
    }
    double sum = 0;
    for (int64_t i = -reach; i <= reach; ++i) sum += low[index(i)];
    for (int64_t i = 0; i < n; ++i) {
      out[static_cast<size_t>(i)] = static_cast<float>(v[static_cast<size_t>(i)] * gain * sum / static_cast<double>(2 * reach + 1));
      sum += low[index(i + reach + 1)] - low[index(i - reach)];
    }
    double now = loudness(out, kSampleRate);
    if (std::fabs(now - target) < 0.05) break;
    gain *= std::pow(10.0, (target - now) / 20);
  }
  return out;
}

}  // namespace

std::vector<float> synthesize(const std::string& preset, double seconds, unsigned seed) {
  const Preset* p = findPreset(preset);
  size_t n = static_cast<size_t>(std::llround(seconds * kFs));
  if (!p || n == 0) return {};
  bool loops = p->kind == Kind::loop || p->kind == Kind::music;
  size_t lead = loops ? 0 : std::min(n / 2, static_cast<size_t>(at(p->lead)));
  Track tr(n - lead, loops);
  Rng rng(seed);
  p->make(tr, rng);

  auto& v = tr.data();
  v.insert(v.begin(), lead, 0.0);
  filter(v, biquad(Band::high, 30, 0.7), loops);  // no DC, no rumble a phone cannot play
  if (!loops) {
    // One-shots end in silence whatever rang on: a short fade over the last few milliseconds.
    double fade = std::min(0.015, seconds / 4);
    for (size_t i = 0; i < n; ++i) {
      double t = seconds - static_cast<double>(i) / kFs;
      if (t < fade) v[i] *= rise(t, fade);
    }
  }
  double target = p->kind == Kind::effect   ? kEffectLoudness
                  : p->kind == Kind::repeat ? kRepeatLoudness
                  : p->kind == Kind::loop   ? kLoopLoudness
                                            : kMusicLoudness;
  return level(v, target, p->kind == Kind::music ? kMusicPeakCeiling : p->ceiling, loops);
}

bool isLoop(const std::string& preset) {
  const Preset* p = findPreset(preset);
  return p && (p->kind == Kind::loop || p->kind == Kind::music);
}

namespace {

// CRC-16 as the LAME tag uses it (polynomial 0x8005, bits reflected, starting from 0).
uint16_t tagCrc(const unsigned char* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Writes the encoder delay and padding (12 bits each) into a LAME tag frame and renews the
// tag's own CRC; false when the frame holds no LAME tag or the numbers do not fit.
bool setDelayAndPadding(unsigned char* frame, size_t size, int delay, int padding) {
  if (delay < 0 || padding < 0 || delay > 4095 || padding > 4095) return false;
  for (size_t i = 0; i + 36 <= size; ++i) {
    if (std::memcmp(frame + i, "LAME", 4) != 0) continue;
    unsigned char* d = frame + i + 21;
    d[0] = static_cast<unsigned char>(delay >> 4);
    d[1] = static_cast<unsigned char>(((delay & 15) << 4) | (padding >> 8));
    d[2] = static_cast<unsigned char>(padding & 255);
    // The tag's own CRC closes it and covers the frame up to there, the new numbers included.
    size_t end = i + 34;
    uint16_t crc = tagCrc(frame, end);
    frame[end] = static_cast<unsigned char>(crc >> 8);
    frame[end + 1] = static_cast<unsigned char>(crc & 255);
    return true;
  }
  return false;
}

}  // namespace

bool writeMp3(const std::string& path, const std::vector<float>& samples, bool loop, std::string& reason) {
  lame_t lame = lame_init();
  if (!lame) {
    reason = "lame_init failed";
    return false;
  }
  lame_set_in_samplerate(lame, kSampleRate);
  lame_set_out_samplerate(lame, kSampleRate);
  lame_set_num_channels(lame, 1);
  lame_set_mode(lame, MONO);
  lame_set_VBR(lame, vbr_default);
  lame_set_VBR_quality(lame, 2.0f);
  lame_set_quality(lame, 2);
  lame_set_bWriteVbrTag(lame, 1);  // the LAME tag: encoder delay and padding, for gapless decoding
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    reason = "lame_init_params failed";
    return false;
  }
  // A loop is fed to the encoder with its own end before its start and its start after its
  // end, and the tag counts them as delay and padding, so a gapless decoder drops them again:
  // the join is then coded as the middle of the sound it is, not as a cut to silence (which
  // leaves a tick of coding noise right on the join). A one-shot gets silence there instead: a
  // decoder that ignores the tag plays the padding, and a copy of the attack would be heard
  // again after the end.
  const size_t context = std::min<size_t>(1152, samples.size());
  std::vector<float> fed;
  fed.reserve(samples.size() + 2 * context);
  if (loop)
    fed.insert(fed.end(), samples.end() - static_cast<long>(context), samples.end());
  else
    fed.insert(fed.end(), context, 0.0f);
  fed.insert(fed.end(), samples.begin(), samples.end());
  if (loop)
    fed.insert(fed.end(), samples.begin(), samples.begin() + static_cast<long>(context));
  else
    fed.insert(fed.end(), context, 0.0f);
  std::vector<unsigned char> mp3(fed.size() * 5 / 4 + 7200 + 16384);
  int n = lame_encode_buffer_ieee_float(lame, fed.data(), fed.data(), static_cast<int>(fed.size()),
                                        mp3.data(), static_cast<int>(mp3.size()));
  int tail = n >= 0 ? lame_encode_flush(lame, mp3.data() + n, static_cast<int>(mp3.size()) - n) : -1;
  // The encoder left room for the tag in the first frame; now that it knows the totals, fill it.
  size_t tagSize = 0;
  if (n >= 0 && tail >= 0) {
    unsigned char tag[4096];
    tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    int delay = lame_get_encoder_delay(lame) + static_cast<int>(context);
    int padding = lame_get_encoder_padding(lame) + static_cast<int>(context);
    if (tagSize > 0 && tagSize <= sizeof tag && tagSize <= static_cast<size_t>(n + tail) &&
        setDelayAndPadding(tag, tagSize, delay, padding))
      std::copy(tag, tag + tagSize, mp3.begin());
    else
      tagSize = 0;
  }
  lame_close(lame);
  if (n < 0 || tail < 0 || tagSize == 0) {
    reason = n < 0 || tail < 0 ? "encoding failed" : "no LAME tag";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    reason = "cannot write " + path;
    return false;
  }
  size_t total = static_cast<size_t>(n + tail);
  bool ok = std::fwrite(mp3.data(), 1, total, f) == total;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) reason = "cannot write " + path;
  return ok;
}

}  // namespace assetgen
