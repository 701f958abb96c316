// stage: whether a frame needs drawing, the same question for every front end.
//
// Does: remembers the last frame a front end drew (its draw lists, the world, the viewport, and
// the pages it drew from with their generation and texture) and says whether the frame about to
// be drawn would show anything else. A still screen (no running action moves anything, no
// emitter has particles, no fade, nothing touched) builds the same list frame after frame: the
// front end then leaves the last frame on show and skips the draw and the swap.
// Why a comparison and not a dirty flag: everything that changes the picture changes the list
// (a node property, an action, an emitter, a fade, the scene, a stand-in page) or a page it
// draws from (its generation when its pixels come or go, its texture when it goes up), so a
// comparison needs no hook in any setter and cannot miss one; it costs a copy and a compare of
// the list (80 bytes a quad), next to nothing beside building it.
// Does not: keep the clock or decide pacing. What lies outside the lists and pages (a window
// uncovered, a lost GL context, a shot read back) is the front end's: it calls forget().
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/geometry.h"
#include "engine/render/draw_list.h"

namespace stage {

struct TexturePage;

class RedrawCheck {
 public:
  // True when drawing `lists` (in order, over the clear) for `world` into a viewport of
  // width x height pixels would show something other than the frame last drawn, or when no
  // frame was drawn since forget(). Also true while the last frame left out a page that is
  // still coming (it may be here now).
  bool needed(std::initializer_list<const DrawList*> lists, Size world, int width, int height) const;
  // The frame of these lists was just drawn and shown (call it after the renderer drew them,
  // so the pages' textures are as the frame saw them).
  void drawn(std::initializer_list<const DrawList*> lists, Size world, int width, int height);
  // The next frame draws whatever it holds: what is on show is not known any more.
  void forget() { valid_ = false; }
  // Frames drawn since the start (for the front ends' figures).
  uint64_t drawnFrames() const { return drawnFrames_; }

 private:
  struct Batch {
    const TexturePage* page;
    BlendMode blend;
    uint32_t firstQuad, quadCount;
  };
  struct PageSeen {
    const TexturePage* page;
    uint64_t generation;
    uint32_t texture;  // the renderer's texture after the frame, 0: it drew nothing from it
  };
  // One list as drawn: its quads, its batches and its veil.
  struct List {
    std::vector<QuadVertex> vertices;
    std::vector<Batch> batches;
    bool veiled = false;
    uint32_t veilQuad = 0;
    Color4 veilColor;
  };

  bool valid_ = false;
  Size world_{};
  int width_ = 0, height_ = 0;
  std::vector<List> lists_;
  std::vector<PageSeen> pages_;
  uint64_t drawnFrames_ = 0;
};

}  // namespace stage
