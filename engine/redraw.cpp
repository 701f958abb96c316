#include "engine/redraw.h"

#include <algorithm>
#include <cstring>

#include "engine/texture_cache.h"

namespace stage {
namespace {

bool sameVertices(const std::vector<QuadVertex>& a, const std::vector<QuadVertex>& b) {
  // Bit for bit: a -0 for a 0 or a NaN only costs a frame drawn for nothing.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(QuadVertex)) == 0);
}

}  // namespace

bool RedrawCheck::needed(std::initializer_list<const DrawList*> lists, Size world, int width, int height) const {
  if (!valid_ || width != width_ || height != height_ || world.width != world_.width ||
      world.height != world_.height || lists.size() != lists_.size())
    return true;
  size_t i = 0;
  for (const DrawList* list : lists) {
    const List& seen = lists_[i++];
    const DrawList::Veil* veil = list->veil();
    if (static_cast<bool>(veil) != seen.veiled) return true;
    if (veil && (veil->quad != seen.veilQuad || std::memcmp(&veil->color, &seen.veilColor, sizeof(Color4)) != 0))
      return true;
    const std::vector<DrawBatch>& batches = list->batches();
    if (batches.size() != seen.batches.size()) return true;
    for (size_t b = 0; b < batches.size(); ++b) {
      const Batch& s = seen.batches[b];
      if (batches[b].page != s.page || batches[b].blend != s.blend || batches[b].firstQuad != s.firstQuad ||
          batches[b].quadCount != s.quadCount)
        return true;
    }
    if (!sameVertices(list->vertices(), seen.vertices)) return true;
  }
  // The same batches: every page seen is one the lists draw now, so it is alive.
  const TextureCache& cache = TextureCache::instance();
  for (const PageSeen& p : pages_) {
    if (p.page->generation.load() != p.generation) return true;  // its pixels came again or went
    // Left out last time: it may be here now.
    if (!p.texture && (p.page->rendererHandle || p.page->resident() || cache.pending(p.page))) return true;
  }
  return false;
}

void RedrawCheck::drawn(std::initializer_list<const DrawList*> lists, Size world, int width, int height) {
  ++drawnFrames_;
  valid_ = true;
  world_ = world;
  width_ = width;
  height_ = height;
  lists_.resize(lists.size());
  pages_.clear();
  size_t i = 0;
  for (const DrawList* list : lists) {
    List& seen = lists_[i++];
    seen.vertices.assign(list->vertices().begin(), list->vertices().end());
    seen.batches.clear();
    for (const DrawBatch& b : list->batches()) {
      seen.batches.push_back({b.page, b.blend, b.firstQuad, b.quadCount});
      if (b.page && std::none_of(pages_.begin(), pages_.end(), [&b](const PageSeen& p) { return p.page == b.page; }))
        pages_.push_back({b.page, b.page->generation.load(), b.page->rendererHandle});
    }
    const DrawList::Veil* veil = list->veil();
    seen.veiled = veil != nullptr;
    seen.veilQuad = veil ? veil->quad : 0;
    seen.veilColor = veil ? veil->color : Color4{};
  }
}

}  // namespace stage
