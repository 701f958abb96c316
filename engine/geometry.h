// stage: points, sizes, rectangles and 2D affine transforms.
//
// World coordinates: origin bottom-left, Y up, units are pixels of the visible area.
// Rectangles are axis-aligned. A rectangle with zero (or negative) width or height is empty:
// it contains no point and intersects nothing, which is how scale-0 sprites drop out of touch tests.
#pragma once

#include <algorithm>
#include <cmath>

namespace stage {

struct Vec2 {
  float x = 0, y = 0;
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  bool operator==(const Vec2&) const = default;
};

struct Size {
  float width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: bottom-left corner

  float minX() const { return x; }
  float minY() const { return y; }
  float maxX() const { return x + width; }
  float maxY() const { return y + height; }
  bool empty() const { return !(width > 0) || !(height > 0); }
  // Edges count as inside, except for an empty rectangle, which contains nothing.
  bool containsPoint(Vec2 p) const {
    return !empty() && p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
  }
  // Touching edges count as intersecting; an empty rectangle intersects nothing.
  bool intersectsRect(const Rect& o) const {
    return !empty() && !o.empty() && !(maxX() < o.minX() || o.maxX() < minX() ||
                                       maxY() < o.minY() || o.maxY() < minY());
  }
  bool operator==(const Rect&) const = default;
};

// Affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // this ∘ o: first o, then this.
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Affine inverse() const {
    float det = a * d - b * c;
    if (det == 0) return {0, 0, 0, 0, 0, 0};
    float id = 1.0f / det;
    return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
  }
  // Axis-aligned box around the transformed rectangle (0,0)-(w,h).
  Rect applyToSize(Size s) const {
    Vec2 p[4] = {apply({0, 0}), apply({s.width, 0}), apply({0, s.height}),
                 apply({s.width, s.height})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
      x0 = std::min(x0, q.x);
      x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y);
      y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace stage
