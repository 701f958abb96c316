// Test support: the generated pictures as the tests read them (decoded once each, straight from
// the generated assets folder), and a canvas that lays pictures over one another as the player
// sees them on the 768×1024 design canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/texture_cache.h"

namespace salon_test {

struct Point {
  double x, y;  // design canvas, y up
};

// The generated picture NAME, decoded (premultiplied RGBA); a picture that does not decode is a
// test failure and an empty picture.
const stage::DecodedPicture& picture(const std::string& name);

// A PNG file of w×h straight RGBA pixels (row by row, top down).
std::vector<uint8_t> encodePng(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels);

// A numbered family's member: "%d" in `pattern` replaced by `n`.
std::string numbered(const std::string& pattern, int n);

// Alpha of a picture placed with its centre at `centre`, at the canvas point `p` (0 off it).
int alphaAt(const stage::DecodedPicture& t, Point centre, Point p);

// What the player sees: pictures laid over one another, straight RGB, 768×1024, rows top down.
struct Canvas {
  static constexpr int kWidth = 768, kHeight = 1024;
  std::vector<double> rgb = std::vector<double>(static_cast<size_t>(kWidth) * kHeight * 3, 0.0);

  // Paints a (premultiplied) picture with its centre at the canvas point `centre`.
  void paint(const stage::DecodedPicture& t, Point centre);
  // The straight RGB at canvas point `p` (y up), three values.
  const double* at(Point p) const;
};

}  // namespace salon_test
