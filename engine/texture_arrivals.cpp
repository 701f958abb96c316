// stage: the texture cache while pictures arrive (a browser fetching them): pages whose files
// are not here yet wait for them, and a page served in parts decodes with the parts that came
// and again once the rest is here.
// Every status question asks whether files are here, several times a frame for every page of
// the set, and a browser's file lookup is slow: what was found is remembered (a file that came
// stays), and a file found missing is looked for again only after filesArrived().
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
                      [this](const TexturePage::Part& part) { return fileHere(part.file); });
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
                            [this](const TexturePage::Part& part) { return !part.missing || fileHere(part.file); });
    if (!here) continue;
    decodePage(p.get());
    return true;
  }
  return false;
}

bool TextureCache::filesMissing(const TexturePage* page) const {
  if (page->parts.empty()) return !fileHere(page->file);
  return std::any_of(page->parts.begin(), page->parts.end(),
                     [this](const TexturePage::Part& part) { return !fileHere(part.file); });
}

void TextureCache::forgetArrivalsOfOtherAssets() const {
  if (arrivalsOf_ == assetsGeneration()) return;
  arrivalsOf_ = assetsGeneration();
  here_.clear();
  missing_.clear();
}

bool TextureCache::fileHere(const std::string& file) const {
  {
    std::lock_guard<std::mutex> guard(arrivalsLock_);
    forgetArrivalsOfOtherAssets();
    if (here_.count(file)) return true;
    if (missing_.count(file)) return false;
  }
  return lookAgain(file);
}

bool TextureCache::lookAgain(const std::string& file) const {
  bool here = assetExists(file);
  std::lock_guard<std::mutex> guard(arrivalsLock_);
  forgetArrivalsOfOtherAssets();
  if (here) {
    here_.insert(file);
    missing_.erase(file);
  } else {
    missing_.insert(file);
    here_.erase(file);
  }
  return here;
}

void TextureCache::filesArrived() {
  {
    std::lock_guard<std::mutex> guard(arrivalsLock_);
    missing_.clear();
  }
  if (standIns_) standIns_->filesArrived();
}

void TextureCache::setPicturesArriving(bool arriving) { arriving_ = arriving; }

}  // namespace stage
