#include "engine/texture_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/page_index.h"
#include "engine/page_index_format.h"

namespace stage {

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

TextureCache::~TextureCache() { stopThreads(); }

void TextureCache::setAssetsRoot(std::string folder) {
  clear();
  setAssetsFolder(std::move(folder));
}

const std::string& TextureCache::assetsRoot() const { return assetsFolder(); }

void TextureCache::setSource(PictureSource source) {
  if (source == wanted_) return;
  clear();
  wanted_ = source;
}

PictureSource TextureCache::source() const { return indexRead_ ? source_ : wanted_; }

void TextureCache::chooseSet(int surfaceWidthPixels) {
  int d = surfaceWidthPixels > kSharpSetWidth ? 2 : 1;
  if (d == wantedDensity_) return;
  wantedDensity_ = d;
  if (indexRead_ && source_ == PictureSource::Pages && density_ != d) clear();
}

void TextureCache::setMaxTextureSide(int side) {
  bool large = side >= kLargePageSide;
  if (large == (maxTextureSide_ >= kLargePageSide)) return;
  maxTextureSide_ = side;
  if (indexRead_ && source_ == PictureSource::Pages && density_ == 2) clear();
}

void TextureCache::setLoaderThreads(unsigned n) {
  stopThreads();
  threadsWanted_ = n;
}

void TextureCache::clear() {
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

namespace {

unsigned defaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 3u); }

const std::vector<uint8_t> kNoPixels;

}  // namespace

// ---- where the pictures are ----

void TextureCache::loadIndex() {
  indexRead_ = true;
  assetsSeen_ = assetsGeneration();
  source_ = wanted_;
  if (source_ != PictureSource::Pages) return;
  // The set asked for, or the other one when only that was installed (a browser fetches one).
  // The 2x set comes on 4096 pages and, for a GPU that takes no more, on 2048 ones.
  std::vector<std::pair<int, std::string>> sets;
  for (int d : {wantedDensity_, 3 - wantedDensity_}) {
    // Pages the GPU cannot take would draw nothing: a small GPU never uses the large ones.
    if (d == 2 && maxTextureSide_ < kLargePageSide) sets.emplace_back(2, "pages/2x-2048/");
    else sets.emplace_back(d, "pages/" + std::to_string(d) + "x/");
  }
  for (auto& [d, folder] : sets) {
    std::vector<uint8_t> bytes;
    if (readAsset(folder + page_index::kFileName, bytes) != AssetRead::Ok) continue;
    PageIndex index;
    // A refused index (another version, or not one at all) was named once by the reader; the
    // game goes on as without it: the other set, else the loose pictures.
    if (!readPageIndex(std::string(bytes.begin(), bytes.end()), assetPath(folder + page_index::kFileName), folder, d,
                       index))
      continue;
    density_ = d;
    setFolder_ = folder;
    for (auto& page : index.pages) {
      families_[page->family].push_back(page.get());
      pages_.push_back(std::move(page));
    }
    for (auto& [name, t] : index.pictures) textures_[name] = std::move(t);
    return;
  }
  source_ = PictureSource::Single;
}

const Texture* TextureCache::get(const std::string& file) {
  // The assets changed under the cache (another folder or reader): what it holds is stale.
  if (indexRead_ && assetsSeen_ != assetsGeneration()) clear();
  if (!indexRead_) loadIndex();
  auto it = textures_.find(file);
  if (it != textures_.end()) {
    if (const TexturePage* p = ownPage(it->second.get())) {
      mutablePage(p)->lastWanted = clock_;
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
  textures_.emplace(file, std::move(texture));
  return raw;
}

// ---- decoding on the pool ----

std::string TextureCache::checkFiles(const TexturePage* page) const {
  int w = 0, h = 0;
  if (page->parts.empty()) {
    std::string why = pngOutline(page->file, w, h);
    if (why.empty() && (w != page->width || h != page->height))
      why = format("is %dx%d, the index says %dx%d", w, h, page->width, page->height);
    return why;
  }
  for (const TexturePage::Part& part : page->parts) {
    std::string why = pngOutline(part.file, w, h);
    if (why.empty() && (w > page->width - part.x || h > page->height - part.y)) why = "does not fit on the page";
    if (!why.empty()) return part.file + ": " + why;
  }
  return {};
}

void TextureCache::check(TexturePage* page) {
  if (page->checked || page->family == page->file) return;
  if (page->state.load(std::memory_order_acquire) != TexturePage::State::Unloaded) return;
  if (arriving_ && filesMissing(page)) {
    if (pageWanted_) pageWanted_(page->file);
    return;
  }
  page->checked = true;
  std::string why = checkFiles(page);
  if (why.empty()) return;
  // Broken before anything is decoded: said now, once, whatever the front end draws.
  page->error = why;
  page->errorSaid = true;
  page->state.store(TexturePage::State::Failed, std::memory_order_release);
  logError("picture page \"%s\": %s", page->file.c_str(), why.c_str());
}

void TextureCache::sayFailures() {
  for (auto& p : pages_)
    if (!p->errorSaid && p->state.load(std::memory_order_acquire) == TexturePage::State::Failed) {
      p->errorSaid = true;
      logError("picture page \"%s\": %s", p->file.c_str(), p->error.c_str());
    }
}

void TextureCache::queue(TexturePage* page, bool first) {
  sayFailures();
  check(page);
  size_t incoming = 0;
  for (TexturePage* sibling : families_[page->family]) {
    check(sibling);
    sibling->lastWanted = clock_;
    if (sibling->state.load(std::memory_order_acquire) == TexturePage::State::Unloaded) incoming += sibling->gpuBytes();
  }
  makeRoom(incoming, page->family);
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto enqueue = [this](TexturePage* p, bool front) {
      auto unloaded = TexturePage::State::Unloaded;
      if (!p->state.compare_exchange_strong(unloaded, TexturePage::State::Queued)) return;
      if (front) queue_.push_front(p);
      else queue_.push_back(p);
    };
    enqueue(page, first);
    // The rest of the family: pictures a touch may show later on this screen.
    for (TexturePage* sibling : families_[page->family]) enqueue(sibling, false);
  }
  if (threadsWanted_ == static_cast<unsigned>(-1)) threadsWanted_ = defaultThreads();
  if (threadsWanted_ > 0 && threads_.empty()) startThreads();
  work_.notify_all();
}

bool TextureCache::decodeParts(TexturePage* page, std::string& reason) {
  std::vector<uint8_t> out(static_cast<size_t>(page->width) * static_cast<size_t>(page->height) * 4, 0);
  bool partial = false;
  page->partial = false;
  for (TexturePage::Part& part : page->parts) {
    std::vector<uint8_t> bytes;
    DecodedPicture d;
    // While pictures arrive, a part still coming is left clear; its pictures wait for it.
    part.missing = arriving_ && !assetExists(part.file);
    if (part.missing) {
      partial = true;
      continue;
    }
    if (!readPictureFile(part.file, bytes, reason)) return false;
    if (!decodePng(bytes, d, reason)) {
      reason = part.file + ": " + reason;
      return false;
    }
    if (d.width > page->width - part.x || d.height > page->height - part.y) {
      reason = part.file + " does not fit on the page";
      return false;
    }
    for (int y = 0; y < d.height; ++y)
      std::memcpy(&out[(static_cast<size_t>(part.y + y) * static_cast<size_t>(page->width) +
                        static_cast<size_t>(part.x)) * 4],
                  d.pixelAt(0, y), static_cast<size_t>(d.width) * 4);
    part.width = d.width;
    part.height = d.height;
  }
  page->partial = partial;
  page->pixels = std::move(out);
  return true;
}

void TextureCache::decodePage(TexturePage* page) {
  std::vector<uint8_t> bytes;
  DecodedPicture d;
  std::string reason;
  bool ok = false;
  if (!page->parts.empty()) {
    ok = decodeParts(page, reason);
  } else if (!readPictureFile(page->file, bytes, reason)) {
  } else if (!decodePng(bytes, d, reason)) {
  } else if (page->family == page->file) {
    // A single picture's page is its trimmed rectangle, as loadSingle cut it.
    Crop c = singleCrop(d, source_ == PictureSource::SingleWhole);
    ok = c.w == page->width && c.h == page->height;
    if (ok) page->pixels = cropped(d, c);
    else reason = "changed on disk";
  } else if (d.width != page->width || d.height != page->height) {
    reason = format("is %dx%d, the index says %dx%d", d.width, d.height, page->width, page->height);
  } else {
    page->pixels = std::move(d.pixels);
    ok = true;
  }
  if (ok) decodedTotal_ += static_cast<uint64_t>(page->width) * static_cast<uint64_t>(page->height) * 4;
  page->error = ok ? std::string() : reason;
  page->pixelsDropped = false;
  ++page->generation;
  page->state.store(ok ? TexturePage::State::Ready : TexturePage::State::Failed,
                    std::memory_order_release);
}

void TextureCache::startThreads() {
  stopping_ = false;
  for (unsigned i = 0; i < threadsWanted_; ++i)
    threads_.emplace_back([this, start = loaderStart_] {
      if (start) start();
      std::unique_lock<std::mutex> l(lock_);
      for (;;) {
        work_.wait(l, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        TexturePage* page = queue_.front();
        queue_.pop_front();
        page->state.store(TexturePage::State::Decoding, std::memory_order_release);
        l.unlock();
        decodePage(page);
        l.lock();
        done_.notify_all();
      }
    });
}

void TextureCache::stopThreads() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    // Pages not started go back to unloaded; the threads finish the ones they hold.
    for (TexturePage* p : queue_) p->state.store(TexturePage::State::Unloaded);
    queue_.clear();
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
  stopping_ = false;
}

const std::vector<uint8_t>& TextureCache::pixels(const TexturePage* constPage) {
  if (!constPage) return kNoPixels;
  TexturePage* page = mutablePage(constPage);
  using State = TexturePage::State;
  if (page->state.load(std::memory_order_acquire) == State::Unloaded) queue(page, true);
  if (waitingForFile(page)) return kNoPixels;  // comes when its file does
  bool mine = false;
  {
    std::unique_lock<std::mutex> l(lock_);
    if (page->state.load() == State::Queued) {
      // Not started yet: decode it here rather than wait for a thread to get to it.
      queue_.erase(std::find(queue_.begin(), queue_.end(), page));
      page->state.store(State::Decoding);
      mine = true;
    } else {
      done_.wait(l, [page] { return page->state.load() != State::Decoding; });
    }
  }
  if (mine) {
    decodePage(page);
    done_.notify_all();
  }
  State s = page->state.load(std::memory_order_acquire);
  if (s == State::Ready && page->pixelsDropped) decodePage(page);
  if (page->state.load(std::memory_order_acquire) != State::Ready) {
    if (!page->errorSaid) {
      page->errorSaid = true;
      logError("picture page \"%s\": %s", page->file.c_str(), page->error.c_str());
    }
    return kNoPixels;
  }
  return page->pixels;
}

void TextureCache::finishLoading() {
  for (auto& p : pages_) {
    auto s = p->state.load(std::memory_order_acquire);
    if (s == TexturePage::State::Queued || s == TexturePage::State::Decoding) pixels(p.get());
  }
  sayFailures();
}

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

void TextureCache::setPicturesArriving(bool arriving) { arriving_ = arriving; }

bool TextureCache::decodeNext() {
  if (!threads_.empty()) return false;
  TexturePage* next = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto here = std::find_if(queue_.begin(), queue_.end(),
                             [this](const TexturePage* p) { return !waitingForFile(p); });
    if (here == queue_.end()) return completeNext();
    next = *here;
  }
  pixels(next);
  return true;
}

void TextureCache::collect() {
  if (!indexRead_ || source_ != PictureSource::Pages) return;
  sayFailures();
  ++clock_;
  makeRoom(0, std::string());
}

void TextureCache::setTextureBudget(size_t bytes) {
  budget_ = bytes;
  budgetSet_ = true;
}

size_t TextureCache::textureBudget() const {
  if (budgetSet_) return budget_;
  return density_ == 2 ? kTextureBudget2x : kTextureBudget1x;
}

size_t TextureCache::residentTextureBytes() const {
  size_t n = 0;
  for (const TexturePage* p : residentPages()) n += p->gpuBytes();
  for (const TexturePage* p : standInPages()) n += p->gpuBytes();
  return n;
}

void TextureCache::makeRoom(size_t incoming, const std::string& sparing) {
  if (!indexRead_ || source_ != PictureSource::Pages) return;
  std::unordered_map<std::string, int> held;
  for (auto& [name, t] : textures_)
    if (t->users > 0 && t->page) held[t->page->family] += t->users;
  // What each family nobody holds has resident, and when it was last wanted.
  struct Idle {
    uint64_t wanted = 0;
    size_t bytes = 0;
  };
  std::unordered_map<std::string, Idle> idle;
  size_t total = incoming;
  for (const TexturePage* p : residentPages()) {
    total += p->gpuBytes();
    if (held.count(p->family) || p->family == sparing) continue;
    // Asked for since the last collect(): a screen being built wants it, held or not yet.
    if (!sparing.empty() && p->lastWanted >= clock_) continue;
    Idle& f = idle[p->family];
    f.wanted = std::max(f.wanted, p->lastWanted);
    f.bytes += p->gpuBytes();
  }
  size_t budget = textureBudget();
  std::vector<std::pair<uint64_t, std::string>> order;
  for (auto& [family, f] : idle) order.emplace_back(f.wanted, family);
  std::sort(order.begin(), order.end());
  for (auto& [wanted, family] : order) {
    if (total <= budget) break;
    total -= idle[family].bytes;
    for (TexturePage* p : families_[family]) unload(p);
  }
}

void TextureCache::unload(TexturePage* p) {
  using State = TexturePage::State;
  {
    std::unique_lock<std::mutex> l(lock_);
    if (p->state.load() == State::Queued) {
      auto at = std::find(queue_.begin(), queue_.end(), p);
      if (at != queue_.end()) queue_.erase(at);
      p->state.store(State::Unloaded);
      return;
    }
    done_.wait(l, [p] { return p->state.load() != State::Decoding; });
  }
  if (p->state.load() != State::Ready) return;
  std::vector<uint8_t>().swap(p->pixels);
  p->pixelsDropped = false;
  p->partial = false;
  ++p->generation;
  p->state.store(State::Unloaded, std::memory_order_release);
}

void TextureCache::dropPixels(const TexturePage* constPage) {
  TexturePage* page = mutablePage(constPage);
  if (!page->resident() || page->pixelsDropped) return;
  std::vector<uint8_t>().swap(page->pixels);
  page->pixelsDropped = true;
}

std::vector<const TexturePage*> TextureCache::residentPages() const {
  std::vector<const TexturePage*> out;
  for (auto& p : pages_)
    if (p->state.load(std::memory_order_acquire) != TexturePage::State::Unloaded &&
        p->state.load(std::memory_order_acquire) != TexturePage::State::Failed)
      out.push_back(p.get());
  return out;
}

size_t TextureCache::residentBytes() const {
  size_t n = 0;
  for (auto& p : pages_)
    if (p->resident()) n += p->pixels.size();
  return n;
}

}  // namespace stage
