// stage: the draw list, what the scene graph hands to a renderer each frame.
//
// Owns: a flat list of textured, coloured quads and the batches they form.
// Does not: talk to any GPU. engine/render/gl_renderer turns a draw list into GL calls; the
// headless front end only counts it (draw calls = batches, texture switches).
// Consecutive quads with the same texture and blend mode join one batch.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry.h"

namespace stage {

struct Texture;

enum class BlendMode : uint8_t { Normal, Additive };

struct Color4 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct QuadVertex {
  float x, y;  // world position, pixels
  float u, v;  // 0..1 across the picture's trimmed rectangle, v down from its top
  Color4 color;  // straight (not premultiplied) tint and opacity
};

struct DrawBatch {
  const Texture* texture;  // null: solid colour
  BlendMode blend;
  uint32_t firstQuad;
  uint32_t quadCount;
};

class DrawList {
 public:
  void clear() {
    vertices_.clear();
    batches_.clear();
  }
  // Adds one quad: corners in the order bottom-left, bottom-right, top-left, top-right.
  void addQuad(const Texture* texture, BlendMode blend, const QuadVertex corners[4]) {
    uint32_t index = static_cast<uint32_t>(vertices_.size() / 4);
    if (batches_.empty() || batches_.back().texture != texture || batches_.back().blend != blend)
      batches_.push_back({texture, blend, index, 0});
    ++batches_.back().quadCount;
    vertices_.insert(vertices_.end(), corners, corners + 4);
  }
  const std::vector<QuadVertex>& vertices() const { return vertices_; }
  const std::vector<DrawBatch>& batches() const { return batches_; }
  size_t quadCount() const { return vertices_.size() / 4; }
  // Number of times the texture changes from one batch to the next.
  size_t textureSwitches() const {
    size_t n = 0;
    for (size_t i = 1; i < batches_.size(); ++i)
      if (batches_[i].texture != batches_[i - 1].texture) ++n;
    return n;
  }

 private:
  std::vector<QuadVertex> vertices_;
  std::vector<DrawBatch> batches_;
};

}  // namespace stage
