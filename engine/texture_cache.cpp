// stage: the texture cache's records: a Texture for every name asked for, the pages they are
// on and where each stands in its life. The rest of the cache: texture_sets.cpp (which set),
// texture_decoding.cpp (the pool), texture_budget.cpp (giving back), texture_arrivals.cpp
// (files still coming), texture_stand_ins.cpp (1x pages while 2x ones come), loose_pictures.cpp.
#include "engine/texture_cache.h"

#include <algorithm>

#include "engine/assets.h"
#include "engine/log.h"

namespace stage {

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

TextureCache::~TextureCache() { stopThreads(); }

void TextureCache::setAssetsRoot(std::string folder) {
  // clear() joins the loader threads, so no decode is under way while the folder changes.
  clear();
  setAssetsFolder(std::move(folder));
}

const std::string& TextureCache::assetsRoot() const { return assetsFolder(); }

void TextureCache::setSource(PictureSource source) {
  if (source == wanted_) return;
  clear();
  wanted_ = source;
}

// Once the index is read this is the source in use, which can be Single although Pages was asked
// for.
PictureSource TextureCache::source() const { return indexRead_ ? source_ : wanted_; }

void TextureCache::clear() {
  ++clears_;
  stopThreads();
  queue_.clear();
  ownPlaces_.clear();
  standIns_.reset();
  standInsLooked_ = false;
  // A picture a sprite still holds keeps its record (drawing nothing) until it is let go.
  std::erase_if(retired_, [](const std::unique_ptr<Texture>& t) { return t->users == 0; });
  for (auto& [name, t] : textures_)
    if (t->users > 0) {
      t->page = nullptr;
      t->trimWidth = t->trimHeight = 0;
      retired_.push_back(std::move(t));
    }
  textures_.clear();
  families_.clear();
  pages_.clear();
  indexRead_ = false;
  density_ = 1;
  decodedTotal_ = 0;
}

const Texture* TextureCache::get(const std::string& file) {
  // The assets changed under the cache (another folder or reader): what it holds is stale.
  if (indexRead_ && assetsSeen_ != assetsGeneration()) clear();
  if (!indexRead_) loadIndex();
  auto it = textures_.find(file);
  if (it != textures_.end()) {
    if (const TexturePage* p = ownPage(it->second.get())) {
      mutablePage(p)->lastWanted = clock_;
      // Only an unloaded page is queued; one that has failed is not tried again by asking for it.
      if (p->state.load(std::memory_order_acquire) == TexturePage::State::Unloaded)
        queue(mutablePage(p), true);
    }
    return it->second.get();
  }
  if (source_ != PictureSource::Pages) return loadSingle(file);
  auto texture = std::make_unique<Texture>();
  texture->file = file;
  logError("picture \"%s\": cannot be read (not in %s/%sindex.txt)", file.c_str(), assetsFolder().c_str(),
           setFolder_.c_str());
  const Texture* raw = texture.get();
  // The record is kept for the unknown name too, so later requests find it and the error is logged
  // once until clear().
  textures_.emplace(file, std::move(texture));
  return raw;
}

PageStatus TextureCache::status(const TexturePage* page) const {
  if (!page) return PageStatus::Absent;
  if (standIns_ && !owns(page) && standIns_->owns(page)) return standIns_->status(page);
  switch (page->state.load(std::memory_order_acquire)) {
    case TexturePage::State::Unloaded: return PageStatus::Absent;
    case TexturePage::State::Queued:
      if (waitingForFile(page)) return PageStatus::Arriving;
      return threads_.empty() ? PageStatus::Decodable : PageStatus::Queued;
    case TexturePage::State::Decoding: return PageStatus::Decoding;
    case TexturePage::State::Ready: return PageStatus::Decoded;
    case TexturePage::State::Failed: return PageStatus::Failed;
  }
  return PageStatus::Absent;
}

bool TextureCache::owns(const TexturePage* page) const {
  return std::any_of(pages_.begin(), pages_.end(), [page](const auto& p) { return p.get() == page; });
}

void TextureCache::eachPageInLife(const std::function<void(const TexturePage&, PageStatus)>& each) const {
  for (auto& p : pages_)
    if (PageStatus s = status(p.get()); s != PageStatus::Absent) each(*p, s);
  if (standIns_) standIns_->eachPageInLife(each);
}

bool TextureCache::pending(const TexturePage* page) const { return coming(status(page)); }

void TextureCache::dropPixels(const TexturePage* constPage) {
  TexturePage* page = mutablePage(constPage);
  if (!page->resident() || page->pixelsDropped) return;
  std::vector<uint8_t>().swap(page->pixels);
  // The state stays Ready, so the page still counts as resident, and pixels() decodes it again on
  // demand.
  page->pixelsDropped = true;
}

std::vector<const TexturePage*> TextureCache::residentPages() const {
  std::vector<const TexturePage*> out;
  // Queued and decoding pages are listed too, which lets makeRoom() count them before their pixels
  // exist.
  for (auto& p : pages_)
    if (p->state.load(std::memory_order_acquire) != TexturePage::State::Unloaded &&
        p->state.load(std::memory_order_acquire) != TexturePage::State::Failed)
      out.push_back(p.get());
  return out;
}

size_t TextureCache::residentBytes() const {
  // Counts decoded pixels in main memory, so a page whose pixels were dropped adds nothing here,
  // though residentTextureBytes() still counts it.
  size_t n = 0;
  for (auto& p : pages_)
    if (p->resident()) n += p->pixels.size();
  return n;
}

}  // namespace stage
