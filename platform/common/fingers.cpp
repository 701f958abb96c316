/*
 * Maps device finger ids to touch ids and keeps the last point of each finger that is down; the
 * map is updated before the sink is called.
 */
#include "platform/common/fingers.h"

#include <utility>

namespace frontend {

void Fingers::down(int64_t finger, stage::Vec2 world) {
  if (auto it = fingers_.find(finger); it != fingers_.end()) {
    // Copied because erase destroys the entry. Device finger 7 reported down twice gives Down 1,
    // then Cancel 1 and Down 2.
    Finger lost = it->second;
    fingers_.erase(it);
    sink_(Phase::Cancel, lost.id, lost.last);
  }
  int id = nextId_++;
  if (nextId_ <= 0) nextId_ = 1;  // ids stay positive: 0 is the mouse
  fingers_[finger] = {id, world};
  sink_(Phase::Down, id, world);
}

void Fingers::move(int64_t finger, stage::Vec2 world) {
  auto it = fingers_.find(finger);
  if (it == fingers_.end()) return;
  it->second.last = world;
  sink_(Phase::Move, it->second.id, world);
}

void Fingers::up(int64_t finger, stage::Vec2 world, bool cancelled) {
  auto it = fingers_.find(finger);
  if (it == fingers_.end()) return;
  int id = it->second.id;
  fingers_.erase(it);
  sink_(cancelled ? Phase::Cancel : Phase::Up, id, world);
}

void Fingers::cancelAll() {
  // Emptied first, so calls made from the sink cannot change the map being looped over.
  auto fingers = std::exchange(fingers_, {});
  for (auto& [device, f] : fingers) sink_(Phase::Cancel, f.id, f.last);
}

}  // namespace frontend
