// How much game time one real frame may advance, the same in every front end driven by a
// real clock (the headless runner's frames are a fixed 1/60 s and need no cap).
//
// A stall (a window dragged, a slow disk, a hidden page coming back, a phone waking) must not
// fast-forward every action at once: at 0.1 s a stalled fade or a sparkle moves on by at most
// six 60 Hz frames' worth, which reads as a stutter rather than a jump, while a frame rate as low as
// 10 per second still plays in real time.
#pragma once

namespace frontend {

inline constexpr double kMaxFrameStep = 0.1;

// The step of a frame `elapsed` seconds after the last one: at most kMaxFrameStep, and
// nothing when the clock went backwards or gave no number.
inline double frameStep(double elapsed) {
  if (!(elapsed > 0)) return 0;
  return elapsed < kMaxFrameStep ? elapsed : kMaxFrameStep;
}

}  // namespace frontend
