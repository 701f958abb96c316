// stage: the on-screen frame statistics.
//
// Does: draws three numbers in the bottom-left corner as seven-segment digits made of solid
// quads: frames per second, draw calls and milliseconds per frame. A front end shows it while
// the scene manager's frame statistics are on (the game switches them off at launch).
// Does not: measure anything; the front end hands in its figures. Talks to no GPU.
#pragma once

#include <cstddef>

#include "engine/geometry.h"
#include "engine/render/draw_list.h"

namespace stage {

struct FrameStatsFigures {
  double fps = 0;
  size_t drawCalls = 0;
  double frameMilliseconds = 0;
};

// Appends the panel (a dark backing and the digits) to the list. `visible` is the world size.
void addStatsOverlay(DrawList& list, Size visible, const FrameStatsFigures& figures);

// The seven segments lit for a digit 0-9, bit 0 = a (top) … bit 6 = g (middle).
unsigned sevenSegments(int digit);

}  // namespace stage
