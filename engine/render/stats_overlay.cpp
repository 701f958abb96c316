/*
 * Turns the three figures into coloured quads without a texture. addStatsOverlay formats each
 * figure as text, appends one dark backing sized for the longest line, then walks the characters:
 * a digit becomes its lit segments and a point a small square. All sizes derive from one cell
 * width, so the whole panel scales together.
 */
#include "engine/render/stats_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace stage {
namespace {

void solid(DrawList& list, Rect r, Color4 c) {
  QuadVertex q[4] = {{r.minX(), r.minY(), 0, 1, c},
                     {r.maxX(), r.minY(), 1, 1, c},
                     {r.minX(), r.maxY(), 0, 0, c},
                     {r.maxX(), r.maxY(), 1, 0, c}};
  list.addQuad(nullptr, nullptr, BlendMode::Normal, q);
}

// One digit cell, w wide and 2w high, with its bottom-left corner at (x, y).
void digit(DrawList& list, float x, float y, float w, int d, Color4 c) {
  float t = std::max(1.0f, w / 5);  // stroke
  float h = 2 * w;
  const Rect segments[7] = {
      {x, y + h - t, w, t},          // a
      {x + w - t, y + h / 2, t, h / 2},  // b
      {x + w - t, y, t, h / 2},      // c
      {x, y, w, t},                  // d
      {x, y, t, h / 2},              // e
      {x, y + h / 2, t, h / 2},      // f
      {x, y + (h - t) / 2, w, t},    // g
  };
  unsigned lit = sevenSegments(d);
  for (int s = 0; s < 7; ++s)
    if (lit & (1u << s)) solid(list, segments[s], c);
}

std::string tenths(double v) {
  char buf[32];
  // Negative times print as 0.0 and the upper bound keeps the text to six characters at most.
  std::snprintf(buf, sizeof buf, "%.1f", std::clamp(v, 0.0, 9999.0));
  return buf;
}

}  // namespace

unsigned sevenSegments(int d) {
  static const unsigned table[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // A value outside 0 to 9 lights no segment, so digit() adds nothing for it.
  return d >= 0 && d <= 9 ? table[d] : 0;
}

void addStatsOverlay(DrawList& list, Size visible, const FrameStatsFigures& f) {
  // Scaled with the screen so it reads on a phone and on a desktop alike.
  float w = std::max(6.0f, std::round(std::min(visible.width, visible.height) / 64));
  // On a 1280x720 screen w is round(720 / 64) = 11, so gap is 5.5 and a row is 33 high.
  float gap = w / 2, row = 2 * w + gap * 2;
  const std::string lines[3] = {
      std::to_string(static_cast<long>(std::lround(f.fps))),
      std::to_string(f.drawCalls),
      tenths(f.frameMilliseconds),
  };
  size_t widest = 0;
  for (auto& l : lines) widest = std::max(widest, l.size());
  // Appended before the digits so that they land on top of it. Each character takes w + gap, plus
  // one gap at the left edge.
  solid(list, {0, 0, gap + static_cast<float>(widest) * (w + gap), row * 3 + gap}, {0, 0, 0, 160});
  const Color4 colours[3] = {{120, 255, 120, 255}, {255, 230, 120, 255}, {160, 200, 255, 255}};
  for (int r = 0; r < 3; ++r) {
    float y = gap + static_cast<float>(2 - r) * row, x = gap;
    for (char ch : lines[r]) {
      if (ch >= '0' && ch <= '9') digit(list, x, y, w, ch - '0', colours[r]);
      else if (ch == '.') solid(list, {x + w / 2 - 1, y, std::max(2.0f, w / 5), std::max(2.0f, w / 5)}, colours[r]);
      x += w + gap;
    }
  }
}

}  // namespace stage
