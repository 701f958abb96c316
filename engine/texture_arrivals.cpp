// stage: the texture cache while pictures arrive (a browser fetching them): pages whose files
// are not here yet wait for them, and a page served in parts decodes with the parts that came
// and again once the rest is here.
#include <algorithm>

#include "engine/assets.h"
#include "engine/texture_cache.h"

namespace stage {

bool TextureCache::waitingForFile(const TexturePage* page) const {
  if (!arriving_ || page->state.load(std::memory_order_acquire) != TexturePage::State::Queued)
    return false;
  return page->parts.empty() ? filesMissing(page) : allPartsMissing(page);
}

bool TextureCache::allPartsMissing(const TexturePage* page) const {
  return std::none_of(page->parts.begin(), page->parts.end(),
                      [](const TexturePage::Part& part) { return assetExists(part.file); });
}

bool TextureCache::rectMissing(const TexturePage* page, int x, int y, int w, int h) {
  if (!page->partial) return false;
  return std::none_of(page->parts.begin(), page->parts.end(), [&](const TexturePage::Part& part) {
    return !part.missing && part.x <= x && part.y <= y && x + w <= part.x + part.width &&
           y + h <= part.y + part.height;
  });
}

bool TextureCache::pending(const Texture* picture) const {
  if (!picture || !picture->page) return false;
  if (pending(picture->page)) return true;
  return picture->page->resident() &&
         rectMissing(picture->page, picture->pageX, picture->pageY, picture->trimWidth, picture->trimHeight);
}

bool TextureCache::completeNext() {
  for (auto& p : pages_) {
    if (!p->partial || !p->resident()) continue;
    bool here = std::all_of(p->parts.begin(), p->parts.end(),
                            [](const TexturePage::Part& part) { return !part.missing || assetExists(part.file); });
    if (!here) continue;
    decodePage(p.get());
    return true;
  }
  return false;
}

bool TextureCache::filesMissing(const TexturePage* page) const {
  if (page->parts.empty()) return !assetExists(page->file);
  return std::any_of(page->parts.begin(), page->parts.end(),
                     [](const TexturePage::Part& part) { return !assetExists(part.file); });
}

void TextureCache::setPicturesArriving(bool arriving) { arriving_ = arriving; }

}  // namespace stage
