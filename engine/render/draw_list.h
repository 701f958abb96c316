// stage: the draw list, what the scene graph hands to a renderer each frame.
//
// Owns: a flat list of textured, coloured quads and the batches they form.
// Does not: talk to any GPU. engine/render/gl_renderer turns a draw list into GL calls; the
// headless front end only counts it (draw calls = batches, texture switches).
// Consecutive quads on the same texture page with the same blend mode join one batch, so the
// pictures of one screen family cost one draw call however many sprites show them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry.h"

namespace stage {

struct Texture;
struct TexturePage;

// Opaque: an opaque picture drawn at full opacity replaces what is under it (no blending).
enum class BlendMode : uint8_t { Normal, Additive, Opaque };

struct Color4 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct QuadVertex {
  float x, y;  // world position, pixels
  float u, v;  // 0..1 across the texture page, v down from its top
  Color4 color;  // straight (not premultiplied) tint and opacity
};

struct DrawBatch {
  const TexturePage* page;  // null: solid colour
  BlendMode blend;
  uint32_t firstQuad;
  uint32_t quadCount;
};

class DrawList {
 public:
  void clear() {
    vertices_.clear();
    pictures_.clear();
    batches_.clear();
    veil_ = {};
  }
  // Adds one quad of the picture (null: solid colour) on its page: corners in the order
  // bottom-left, bottom-right, top-left, top-right.
  void addQuad(const Texture* picture, const TexturePage* page, BlendMode blend,
               const QuadVertex corners[4]) {
    uint32_t index = static_cast<uint32_t>(pictures_.size());
    if (batches_.empty() || batches_.back().page != page || batches_.back().blend != blend)
      batches_.push_back({page, blend, index, 0});
    ++batches_.back().quadCount;
    vertices_.insert(vertices_.end(), corners, corners + 4);
    pictures_.push_back(picture);
  }
  // A solid colour over everything added so far, `color.a` its opacity (a fade): one quad
  // over the visible area, and remembered as a veil, so that a renderer may darken what is
  // under it instead of blending a whole screen over it.
  void addVeil(Color4 color, Size visible) {
    QuadVertex q[4] = {{0, 0, 0, 1, color},
                       {visible.width, 0, 1, 1, color},
                       {0, visible.height, 0, 0, color},
                       {visible.width, visible.height, 1, 0, color}};
    addQuad(nullptr, nullptr, BlendMode::Normal, q);
    veil_ = {color, static_cast<uint32_t>(pictures_.size() - 1), true};
  }
  struct Veil {
    Color4 color;
    uint32_t quad = 0;  // the quad that draws it
    bool present = false;
  };
  // The veil, when the last quad added is one.
  const Veil* veil() const {
    return veil_.present && veil_.quad + 1 == pictures_.size() ? &veil_ : nullptr;
  }
  const std::vector<QuadVertex>& vertices() const { return vertices_; }
  const std::vector<DrawBatch>& batches() const { return batches_; }
  // The picture quad q shows (null for a solid colour).
  const Texture* picture(size_t q) const { return pictures_[q]; }
  size_t quadCount() const { return pictures_.size(); }
  // Number of times the page changes from one batch to the next.
  size_t textureSwitches() const {
    size_t n = 0;
    for (size_t i = 1; i < batches_.size(); ++i)
      if (batches_[i].page != batches_[i - 1].page) ++n;
    return n;
  }

 private:
  std::vector<QuadVertex> vertices_;
  std::vector<const Texture*> pictures_;
  std::vector<DrawBatch> batches_;
  Veil veil_;
};

}  // namespace stage
