// stage: the texture cache's decoding: a page is looked at when first queued, then decoded by
// the pool of loader threads (or, without threads, on the main thread when drawn or between
// frames). The queue and the pages' states are under the cache's lock.
#include <algorithm>
#include <cstring>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/texture_cache.h"

namespace stage {

namespace {

unsigned defaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 3u); }

const std::vector<uint8_t> kNoPixels;

}  // namespace

void TextureCache::setLoaderThreads(unsigned n) {
  stopThreads();
  threadsWanted_ = n;
}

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
    part.missing = arriving_ && !lookAgain(part.file);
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

}  // namespace stage
