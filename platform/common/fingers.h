// Fingers on a touchscreen as the engine's touches: the one rule every front end follows.
// Each finger down is a touch of its own, however many others are down (ids from 1; the mouse,
// where there is one, is touch 0), so a second finger is handled exactly like a first. A finger
// the device reports down again without its lift is cancelled first (the lift was lost); moves
// and lifts of a finger not down are ignored; cancelAll() ends every touch still down (the app
// lost its input). The front end turns device points into world points and owns the device ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "engine/geometry.h"
#include "platform/common/script.h"

namespace frontend {

class Fingers {
 public:
  using Phase = ScriptHost::Phase;
  // Where the touches go: phase, the engine's touch id and the world point.
  using Sink = std::function<void(Phase phase, int id, stage::Vec2 world)>;
  explicit Fingers(Sink sink) : sink_(std::move(sink)) {}

  void down(int64_t finger, stage::Vec2 world);
  void move(int64_t finger, stage::Vec2 world);
  // cancelled: the system took the finger away (a cancel instead of an end).
  void up(int64_t finger, stage::Vec2 world, bool cancelled = false);
  void cancelAll();
  size_t count() const { return fingers_.size(); }  // fingers down now

 private:
  struct Finger {
    int id;
    stage::Vec2 last;
  };
  Sink sink_;
  std::map<int64_t, Finger> fingers_;
  int nextId_ = 1;
};

}  // namespace frontend
