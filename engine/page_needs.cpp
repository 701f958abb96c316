#include "engine/page_needs.h"

#include <algorithm>
#include <set>

#include "engine/render/draw_list.h"
#include "engine/texture_cache.h"

namespace stage {

namespace {

bool onGpu(const TexturePage& p) { return p.rendererHandle != 0; }

// Decoded and not all up yet: its renderer's texture is still to be made or filled.
bool uploading(const TexturePage& p, PageStatus s) {
  return s == PageStatus::Decoded && !onGpu(p) && (p.streaming || (!p.pixelsDropped && !p.pixels.empty()));
}

void addOnce(std::vector<const TexturePage*>& to, const TexturePage* p) {
  if (std::find(to.begin(), to.end(), p) == to.end()) to.push_back(p);
}

}  // namespace

std::string PageNeeds::arrivingFamilies() const {
  std::set<std::string> families;
  for (const TexturePage* p : coming) families.insert(p->family);
  for (const TexturePage* p : partial) families.insert(p->family);
  std::string out;
  for (const std::string& f : families) out += (out.empty() ? "" : ",") + f;
  return out;
}

bool PageNeeds::onlyUndecoded() const {
  if (undecoded.empty() || !coming.empty()) return false;
  return std::all_of(pictures.begin(), pictures.end(), [this](const Texture* t) {
    return std::find(undecoded.begin(), undecoded.end(), t->page) != undecoded.end();
  });
}

PageNeeds pagesStillNeeded(const DrawList* list, bool uploads) {
  TextureCache& cache = TextureCache::instance();
  PageNeeds needs;
  if (!list) {
    cache.eachPageInLife([&](const TexturePage& p, PageStatus s) {
      if (coming(s)) needs.coming.push_back(&p);
      else if (uploads && uploading(p, s)) needs.uploading.push_back(&p);
      if (s == PageStatus::Decoded && p.partial) needs.partial.push_back(&p);
    });
    return needs;
  }
  for (const DrawBatch& b : list->batches()) {
    if (!b.page) continue;
    PageStatus s = cache.status(b.page);
    // A page already on the GPU draws whatever the cache does with its pixels meanwhile.
    bool waiting = !onGpu(*b.page) && (coming(s) || s == PageStatus::Decodable);
    if (waiting) addOnce(s == PageStatus::Decodable ? needs.undecoded : needs.coming, b.page);
    else if (uploads && uploading(*b.page, s)) addOnce(needs.uploading, b.page);
    bool partial = s == PageStatus::Decoded && b.page->partial;
    if (partial) addOnce(needs.partial, b.page);
    if (!waiting && !partial) continue;
    // Decoded before all its parts came: only the pictures still coming are left out.
    for (uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q)
      if (const Texture* t = list->picture(q); t && (waiting || cache.pending(t))) needs.pictures.push_back(t);
  }
  return needs;
}

}  // namespace stage
