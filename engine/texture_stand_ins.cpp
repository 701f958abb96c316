// stage: the texture cache's stand-ins: while a 2x set's pages are arriving, shown pictures
// drawn from their 1x pages (TextureCache::sharpen, see texture_cache.h).
#include <algorithm>

#include "engine/assets.h"
#include "engine/texture_cache.h"

namespace stage {

TextureCache::Placement TextureCache::placementOf(const Texture& t) {
  return {t.page, t.pageX, t.pageY, t.trimX, t.trimY, t.trimWidth, t.trimHeight, t.density};
}

void TextureCache::place(Texture& t, const Placement& at) {
  t.page = at.page;
  t.pageX = at.pageX;
  t.pageY = at.pageY;
  t.trimX = at.trimX;
  t.trimY = at.trimY;
  t.trimWidth = at.trimWidth;
  t.trimHeight = at.trimHeight;
  t.density = at.density;
}

const TexturePage* TextureCache::ownPage(const Texture* t) const {
  auto it = ownPlaces_.find(const_cast<Texture*>(t));
  return it == ownPlaces_.end() ? t->page : it->second.page;
}

TextureCache::TextureCache(StandInsOf) {
  // A page a frame, decoded by sharpen() between frames; a page not here yet waits for its
  // file; given back by sharpen(), not by a budget; the 1x set or nothing.
  threadsWanted_ = 0;
  arriving_ = true;
  budget_ = SIZE_MAX;
  budgetSet_ = true;
  wantedDensity_ = 1;
  otherSet_ = false;
}

TextureCache* TextureCache::standIns() {
  if (standInsLooked_) return standIns_.get();
  standInsLooked_ = true;
  if (density_ != 2 || source_ != PictureSource::Pages || !assetExists("pages/1x/index.txt"))
    return nullptr;
  std::unique_ptr<TextureCache> c(new TextureCache(StandInsOf{}));
  c->loadIndex();
  if (c->source_ == PictureSource::Pages && c->density_ == 1) standIns_ = std::move(c);
  return standIns_.get();
}

std::vector<const TexturePage*> TextureCache::standInPages() const {
  return standIns_ ? standIns_->residentPages() : std::vector<const TexturePage*>{};
}

void TextureCache::sharpen() {
  if (ownPlaces_.empty() && !(arriving_ && density_ == 2 && source_ == PictureSource::Pages)) return;
  // Back to its own page once that is on the GPU (so the switch costs no frame), or at once when
  // nothing shows the picture any more.
  for (auto it = ownPlaces_.begin(); it != ownPlaces_.end();) {
    const TexturePage* own = it->second.page;
    const Placement& at = it->second;
    bool ready = own->resident() && own->rendererHandle != 0 &&
                 !rectMissing(own, at.pageX, at.pageY, at.trimWidth, at.trimHeight);
    if (it->first->users == 0 || ready) {
      place(*it->first, it->second);
      it = ownPlaces_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<const TexturePage*> keep;  // 1x pages a stand-in draws or waits for
  for (auto& [t, own] : ownPlaces_) keep.push_back(t->page);
  // Pages a shown picture may still be waiting for: not here at all, or here in part (looked at
  // once a call: a page's files are looked for one by one).
  std::vector<const TexturePage*> absent, partial;
  if (arriving_)
    for (auto& p : pages_) {
      if (waitingForFile(p.get())) absent.push_back(p.get());
      else if (p->partial && p->resident()) partial.push_back(p.get());
    }
  TextureCache* ones = absent.empty() && partial.empty() ? nullptr : standIns();
  if (ones) {
    for (auto& [name, t] : textures_) {
      if (t->users == 0 || !t->page || ownPlaces_.count(t.get())) continue;
      bool coming = std::find(absent.begin(), absent.end(), t->page) != absent.end() ||
                    (std::find(partial.begin(), partial.end(), t->page) != partial.end() &&
                     rectMissing(t->page, t->pageX, t->pageY, t->trimWidth, t->trimHeight));
      if (!coming) continue;
      auto found = ones->textures_.find(name);
      if (found == ones->textures_.end() || !found->second->page) continue;
      const Texture& one = *found->second;
      TexturePage* page = mutablePage(one.page);
      keep.push_back(page);
      if (page->state.load(std::memory_order_acquire) == TexturePage::State::Unloaded) ones->queue(page, true);
      if (!page->resident() || rectMissing(page, one.pageX, one.pageY, one.trimWidth, one.trimHeight)) continue;
      ownPlaces_[t.get()] = placementOf(*t);
      Placement at = placementOf(one);
      place(*t, at);
    }
  }
  // Both sets of a family are never kept: a 1x page nothing needs goes (its family's other
  // pages, queued with it, too).
  if (standIns_) {
    for (auto& p : standIns_->pages_) {
      auto s = p->state.load(std::memory_order_acquire);
      if (s == TexturePage::State::Unloaded || s == TexturePage::State::Failed) continue;
      if (std::find(keep.begin(), keep.end(), p.get()) == keep.end()) standIns_->unload(p.get());
    }
    standIns_->decodeNext();
  }
}

}  // namespace stage
