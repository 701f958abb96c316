#include "engine/texture_cache.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "engine/log.h"

namespace stage {

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

TextureCache::~TextureCache() { stopThreads(); }

void TextureCache::setAssetsRoot(std::string folder) {
  clear();
  root_ = std::move(folder);
}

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

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void premultiplyAndTrim(DecodedPicture& t) {
  int x0 = t.width, y0 = t.height, x1 = -1, y1 = -1;
  uint8_t* p = t.pixels.data();
  for (int y = 0; y < t.height; ++y) {
    for (int x = 0; x < t.width; ++x, p += 4) {
      unsigned a = p[3];
      if (a == 0) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      if (a != 255) {
        p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
        p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
        p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
      }
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  if (x1 < 0) {
    t.trimX = t.trimY = t.trimWidth = t.trimHeight = 0;
  } else {
    t.trimX = x0;
    t.trimY = y0;
    t.trimWidth = x1 - x0 + 1;
    t.trimHeight = y1 - y0 + 1;
  }
}

// The rectangle of a single picture that becomes its page: the trimmed rectangle and a
// transparent one-pixel rim where the picture goes on beyond it (at the picture's own edge
// the renderer's clamping does what the picture's edge does).
struct Crop {
  int x, y, w, h;
};
Crop singleCrop(const DecodedPicture& d, bool whole) {
  if (whole) return {0, 0, d.width, d.height};
  int left = d.trimX > 0 ? 1 : 0, top = d.trimY > 0 ? 1 : 0;
  int right = d.trimX + d.trimWidth < d.width ? 1 : 0;
  int bottom = d.trimY + d.trimHeight < d.height ? 1 : 0;
  return {d.trimX - left, d.trimY - top, d.trimWidth + left + right, d.trimHeight + top + bottom};
}

std::vector<uint8_t> cropped(const DecodedPicture& d, Crop c) {
  if (c.x == 0 && c.y == 0 && c.w == d.width && c.h == d.height) return d.pixels;
  std::vector<uint8_t> out(static_cast<size_t>(c.w) * static_cast<size_t>(c.h) * 4);
  for (int y = 0; y < c.h; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * static_cast<size_t>(c.w) * 4], d.pixelAt(c.x, c.y + y),
                static_cast<size_t>(c.w) * 4);
  return out;
}

const std::vector<uint8_t> kNoPixels;

// What a PNG file's first and last bytes say without decoding it: its size from the header,
// and whether it ends as a whole PNG does (a file cut short does not). Empty when it is fine.
std::string pngOutline(const std::string& path, int& width, int& height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read (" + path + ")";
  uint8_t head[24] = {}, tail[12] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() != sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return "not a PNG picture";
  auto be = [](const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  };
  uint32_t w = be(head + 16), h = be(head + 20);
  if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxPictureSide) || h > static_cast<uint32_t>(kMaxPictureSide))
    return format("not a PNG picture of a size we draw (%ux%u)", w, h);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  in.seekg(-static_cast<std::streamoff>(sizeof tail), std::ios::end);
  in.read(reinterpret_cast<char*>(tail), sizeof tail);
  if (in.gcount() != sizeof tail || std::memcmp(tail, kEnd, sizeof tail) != 0) return "damaged PNG picture (cut short)";
  return {};
}

}  // namespace

bool TextureCache::decodePng(const std::vector<uint8_t>& bytes, DecodedPicture& out,
                             std::string& reason) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) {
    reason = "out of memory";
    return false;
  }
  struct Free {
    spng_ctx* c;
    ~Free() { spng_ctx_free(c); }
  } guard{ctx};
  spng_set_image_limits(ctx, kMaxPictureSide, kMaxPictureSide);
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  int err = spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr ihdr{};
  if (!err) err = spng_get_ihdr(ctx, &ihdr);
  if (err) {
    reason = err == SPNG_EUSER_WIDTH || err == SPNG_EUSER_HEIGHT
                 ? format("larger than %dx%d", kMaxPictureSide, kMaxPictureSide)
                 : std::string("not a PNG picture (") + spng_strerror(err) + ")";
    return false;
  }
  size_t size = 0;
  err = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  if (!err) {
    out.pixels.resize(size);
    err = spng_decode_image(ctx, out.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  if (err) {
    out.pixels.clear();
    reason = std::string("damaged PNG picture (") + spng_strerror(err) + ")";
    return false;
  }
  out.width = static_cast<int>(ihdr.width);
  out.height = static_cast<int>(ihdr.height);
  premultiplyAndTrim(out);
  return true;
}

// ---- where the pictures are ----

void TextureCache::loadIndex() {
  indexRead_ = true;
  source_ = wanted_;
  if (source_ != PictureSource::Pages) return;
  // The set asked for, or the other one when only that was installed (a browser fetches one).
  // The 2x set comes on 4096 pages and, for a GPU that takes no more, on 2048 ones.
  std::string path;
  std::vector<std::pair<int, std::string>> sets;
  for (int d : {wantedDensity_, 3 - wantedDensity_}) {
    // Pages the GPU cannot take would draw nothing: a small GPU never uses the large ones.
    if (d == 2 && maxTextureSide_ < kLargePageSide) sets.emplace_back(2, "pages/2x-2048/");
    else sets.emplace_back(d, "pages/" + std::to_string(d) + "x/");
  }
  for (auto& [d, folder] : sets) {
    std::string p = root_ + "/" + folder + "index.txt";
    if (std::ifstream(p)) {
      path = p;
      density_ = d;
      setFolder_ = folder;
      break;
    }
  }
  if (path.empty()) {
    source_ = PictureSource::Single;
    return;
  }
  std::ifstream in(path);
  const std::string& dir = setFolder_;
  std::unordered_map<std::string, TexturePage*> byName;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "page") {
      auto page = std::make_unique<TexturePage>();
      std::string name;
      std::string format;
      words >> name >> page->width >> page->height >> page->family;
      bool formatOk = true;
      if (words >> format) {
        if (format == "rgb565") page->format = PageFormat::RGB565;
        else if (format == "rgba4444") page->format = PageFormat::RGBA4444;
        else formatOk = format == "rgba8";
      } else {
        words.clear();  // the format is optional: RGBA8
        if (page->family.empty()) words.setstate(std::ios::failbit);
      }
      if (!words || !formatOk || page->width <= 0 || page->height <= 0 || page->width > kMaxPictureSide ||
          page->height > kMaxPictureSide) {
        logError("picture index \"%s\": bad page on line %d", path.c_str(), lineNo);
        continue;
      }
      page->file = dir + name;
      byName[name] = page.get();
      families_[page->family].push_back(page.get());
      pages_.push_back(std::move(page));
    } else if (kind == "part") {
      std::string pageName;
      TexturePage::Part part;
      words >> pageName >> part.file >> part.x >> part.y;
      auto found = byName.find(pageName);
      if (!words || found == byName.end() || part.x < 0 || part.y < 0 ||
          part.x >= found->second->width || part.y >= found->second->height) {
        logError("picture index \"%s\": bad part on line %d", path.c_str(), lineNo);
        continue;
      }
      part.file = dir + part.file;
      found->second->parts.push_back(std::move(part));
    } else if (kind == "picture") {
      auto t = std::make_unique<Texture>();
      std::string pageName;
      int opaque = 0, w = 0, h = 0;
      words >> std::quoted(t->file) >> pageName >> t->pageX >> t->pageY >> t->trimX >> t->trimY >> t->trimWidth >>
          t->trimHeight >> w >> h >> opaque;
      // A number too big for an int leaves the stream failed: nothing read is trusted then.
      // Every sum is taken in 64 bits, so a hostile line cannot overflow on its way to refusal.
      auto fits = [](long long at, long long size, long long within) {
        return at >= 0 && size >= 0 && at + size <= within;
      };
      auto found = byName.find(pageName);
      const TexturePage* page = found == byName.end() ? nullptr : found->second;
      bool ok = static_cast<bool>(words) && w >= 0 && h >= 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
                fits(t->trimX, t->trimWidth, w) && fits(t->trimY, t->trimHeight, h);
      if (ok && pageName != "-")
        ok = page && fits(t->pageX, t->trimWidth, page->width) && fits(t->pageY, t->trimHeight, page->height);
      if (!ok) {
        logError("picture index \"%s\": bad picture \"%s\" on line %d", path.c_str(), t->file.c_str(), lineNo);
        // Said once: asking for it later gives the empty picture without a second line.
        auto empty = std::make_unique<Texture>();
        empty->file = t->file;
        textures_[t->file] = std::move(empty);
        continue;
      }
      t->density = density_;
      t->width = w / density_;
      t->height = h / density_;
      t->opaque = opaque != 0;
      t->page = t->trimWidth > 0 && t->trimHeight > 0 ? page : nullptr;
      std::string name = t->file;
      textures_[name] = std::move(t);
    }
  }
}

const Texture* TextureCache::loadSingle(const std::string& file) {
  auto texture = std::make_unique<Texture>();
  texture->file = file;
  std::string path = root_ + "/" + file;
  std::vector<uint8_t> bytes;
  DecodedPicture d;
  std::string reason;
  if (!readBytes(path, bytes)) {
    logError("picture \"%s\": cannot be read (%s)", file.c_str(), path.c_str());
  } else if (!decodePng(bytes, d, reason)) {
    logError("picture \"%s\": %s", file.c_str(), reason.c_str());
  } else {
    bool whole = source_ == PictureSource::SingleWhole;
    texture->width = d.width;
    texture->height = d.height;
    texture->trimX = whole ? 0 : d.trimX;
    texture->trimY = whole ? 0 : d.trimY;
    texture->trimWidth = whole ? d.width : d.trimWidth;
    texture->trimHeight = whole ? d.height : d.trimHeight;
    if (d.trimWidth > 0) {
      Crop c = singleCrop(d, whole);
      auto page = std::make_unique<TexturePage>();
      page->file = file;
      page->family = file;
      page->width = c.w;
      page->height = c.h;
      page->pixels = cropped(d, c);
      decodedTotal_ += d.pixels.size();
      page->generation = 1;
      page->state.store(TexturePage::State::Ready, std::memory_order_release);
      texture->page = page.get();
      texture->pageX = texture->trimX - c.x;
      texture->pageY = texture->trimY - c.y;
      pages_.push_back(std::move(page));
    } else {
      texture->trimWidth = texture->trimHeight = 0;
    }
  }
  const Texture* raw = texture.get();
  textures_.emplace(file, std::move(texture));
  return raw;
}

const Texture* TextureCache::get(const std::string& file) {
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
  logError("picture \"%s\": cannot be read (not in %s/%sindex.txt)", file.c_str(), root_.c_str(),
           setFolder_.c_str());
  const Texture* raw = texture.get();
  textures_.emplace(file, std::move(texture));
  return raw;
}

// ---- decoding on the pool ----

std::string TextureCache::checkFiles(const TexturePage* page) const {
  int w = 0, h = 0;
  if (page->parts.empty()) {
    std::string why = pngOutline(root_ + "/" + page->file, w, h);
    if (why.empty() && (w != page->width || h != page->height))
      why = format("is %dx%d, the index says %dx%d", w, h, page->width, page->height);
    return why;
  }
  for (const TexturePage::Part& part : page->parts) {
    std::string why = pngOutline(root_ + "/" + part.file, w, h);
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
    std::string path = root_ + "/" + part.file;
    std::error_code error;
    // While pictures arrive, a part still coming is left clear; its pictures wait for it.
    part.missing = arriving_ && !std::filesystem::exists(path, error);
    if (part.missing) {
      partial = true;
      continue;
    }
    if (!readBytes(path, bytes)) {
      reason = "cannot be read (" + path + ")";
      return false;
    }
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
  std::string path = root_ + "/" + page->file;
  bool ok = false;
  if (!page->parts.empty()) {
    ok = decodeParts(page, reason);
  } else if (!readBytes(path, bytes)) {
    reason = "cannot be read (" + path + ")";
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
  std::error_code error;
  return std::none_of(page->parts.begin(), page->parts.end(), [this, &error](const TexturePage::Part& part) {
    return std::filesystem::exists(root_ + "/" + part.file, error);
  });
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
    std::error_code error;
    bool here = std::all_of(p->parts.begin(), p->parts.end(), [this, &error](const TexturePage::Part& part) {
      return !part.missing || std::filesystem::exists(root_ + "/" + part.file, error);
    });
    if (!here) continue;
    decodePage(p.get());
    return true;
  }
  return false;
}

bool TextureCache::filesMissing(const TexturePage* page) const {
  std::error_code error;
  if (page->parts.empty()) return !std::filesystem::exists(root_ + "/" + page->file, error);
  return std::any_of(page->parts.begin(), page->parts.end(), [this, &error](const TexturePage::Part& part) {
    return !std::filesystem::exists(root_ + "/" + part.file, error);
  });
}

bool TextureCache::pending(const TexturePage* page) const {
  if (!page) return false;
  if (waitingForFile(page)) return true;
  if (threads_.empty()) return false;
  auto s = page->state.load(std::memory_order_acquire);
  return s == TexturePage::State::Queued || s == TexturePage::State::Decoding;
}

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

// ---- stand-ins from the 1x set ----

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

TextureCache* TextureCache::standIns() {
  if (standInsLooked_) return standIns_.get();
  standInsLooked_ = true;
  std::error_code error;
  if (density_ != 2 || source_ != PictureSource::Pages ||
      !std::filesystem::exists(root_ + "/pages/1x/index.txt", error))
    return nullptr;
  auto c = std::make_unique<TextureCache>();
  c->root_ = root_;
  c->threadsWanted_ = 0;  // decoded a page per frame by sharpen()
  c->arriving_ = true;    // a page not here yet waits for its file
  c->budget_ = SIZE_MAX;  // given back by sharpen(), not by a budget
  c->budgetSet_ = true;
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
