// The state of the running game as one line of JSON, the same from every front end.
//
// {"t", "visible", "screen", "transition", "animating", "stats", "draw_calls",
//  "texture_switches", "state", "nodes": [...children of the screen's layer in draw order...],
//  "events": [...since the previous dump...], "events_dropped": N (of those, how many were
//  not kept: the oldest, past the front end's limit)}
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry.h"
#include "platform/common/events.h"

namespace stage {
class Node;
}

namespace frontend {

// Named integers of the game for the dump's "state" object.
using StateProvider = std::function<std::vector<std::pair<std::string, int>>()>;

// Class name of the screen the player is on ("" when none).
std::string screenName();
// True while a fade between two screens runs.
bool fading();
// The layer of that screen (null when none).
stage::Node* screenLayer();
// The topmost child of the screen's layer with that name, or null.
stage::Node* findOnScreen(const std::string& name);
// Centre of the current bounding box of findOnScreen(name), in world points; false if none.
bool centreOf(const std::string& name, stage::Vec2& out);

std::string dumpJson(double t, stage::Size visible, const std::vector<Event>& events,
                     const StateProvider& state, size_t eventsDropped = 0);

}  // namespace frontend
