// stage: a texture page and the pictures on it, and the one life every page lives.
//
// A page is a PNG (or, as a browser gets it, several parts of one) holding pictures of one
// family; the texture cache (engine/texture_cache.h) owns every page and every Texture record,
// a renderer keeps its GPU copy in the page. Nothing else writes a page.
//
// The life of a page (TexturePage::State, with what a renderer adds):
//   Unloaded  --queue-->  Queued  --a decoder takes it-->  Decoding  --> Ready | Failed
//      ^                    |  (its file not here yet: it stays Queued, "arriving")
//      +---- given back ----+---------------------------------------------- Ready
//   Ready, then on the GPU: the renderer sends its rows up a few a frame (streaming) and sets
//   rendererHandle once all are there; the CPU copy may go then (pixelsDropped).
// Every part of the game asks where a page stands the same way: TextureCache::status() for
// one page, and for what a frame shows, pagesStillNeeded() (engine/page_needs.h), which the
// renderer answers with its own uploads. Nobody waits for a page to ask about it.
//
// Who writes and who reads each field, below: "index" is the page index reader
// (engine/page_index.cpp, before the cache hands the page out), "cache" the texture cache on
// the main thread, "decoder" the cache's decoding threads (only while the page is Decoding,
// which no one else writes then), "renderer" engine/render/gl_renderer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stage {

// How a page is kept on the GPU. The CPU copy is premultiplied RGBA8 whatever the format; a
// renderer packs the 16-bit ones when it uploads them (engine/render/pixel_formats.h).
enum class PageFormat : uint8_t { RGBA8, RGB565, RGBA4444 };
inline int bytesPerPixel(PageFormat f) { return f == PageFormat::RGBA8 ? 4 : 2; }

// Where a page stands in its life, as TextureCache::status() tells it (the GPU side is the
// renderer's: TexturePage::rendererHandle and streaming).
enum class PageStatus : uint8_t {
  Absent,     // not asked for, or given back
  Arriving,   // queued, but its file (or every one of its parts) is not here yet
  Queued,     // queued for a decoding thread: it comes by itself
  Decodable,  // queued without decoding threads: decoded when it is drawn or between frames
  Decoding,   // on a decoding thread now
  Decoded,    // its pixels are here (TexturePage::partial: some parts are still coming)
  Failed,     // its error was said; it draws nothing
};
// Its pixels are on their way by themselves: asking for them now would wait, or give nothing.
inline bool coming(PageStatus s) {
  return s == PageStatus::Arriving || s == PageStatus::Queued || s == PageStatus::Decoding;
}

struct TexturePage {
  enum class State : uint8_t { Unloaded, Queued, Decoding, Ready, Failed };
  // Written by the index (or the cache, for a loose picture's page); read by all.
  std::string file;          // relative to the assets folder, e.g. "pages/1x/spa-0.png"
  std::string family;        // "spa"; a single picture is its own family
  int width = 0, height = 0;  // pixels
  PageFormat format = PageFormat::RGBA8;
  size_t gpuBytes() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel(format));
  }
  // A page served in parts (each with a palette of its own): files relative to the set folder
  // and where each goes on the page. Empty: the page is the one file. The index writes the
  // list; the decoder writes each part's size and `missing`; the cache reads them.
  struct Part {
    std::string file;
    int x = 0, y = 0;
    int width = 0, height = 0;  // known once decoded
    bool missing = false;       // still coming when the page was decoded (see partial)
  };
  std::vector<Part> parts;
  // Written by the decoder, read by the cache and the renderer once Ready: decoded while
  // pictures were arriving without some of its parts. The pictures in the parts that came draw,
  // the others wait (TextureCache::pending(const Texture*)) until the rest is here and the page
  // is decoded again.
  bool partial = false;
  // Written by the decoder (and emptied by the cache); read by the renderer once Ready:
  // premultiplied RGBA rows, top to bottom (see TextureCache::pixels()).
  std::vector<uint8_t> pixels;
  // Written by the cache and the decoder (under the cache's lock); read by all.
  std::atomic<State> state{State::Unloaded};
  // Written by the cache and the decoder, read by the renderer: changes every time the pixels
  // are loaded or given back, so a renderer's upload is stale then.
  std::atomic<uint64_t> generation{0};
  // Written by the cache (at a renderer's word, dropPixels()): the CPU copy is on the GPU and
  // was freed.
  bool pixelsDropped = false;
  // The cache's own: why decoding failed (said once, on the main thread), whether it was said,
  // whether its file's header was found to match the index, and its clock when a picture on it
  // was last asked for or held.
  std::string error;
  bool errorSaid = false;
  bool checked = false;
  uint64_t lastWanted = 0;
  // Written by the renderer, read by the cache (a stand-in goes back to its own page once that
  // is up) and the page's askers: the renderer's texture object, 0 until all its rows are up;
  // and whether its rows are on their way up now.
  mutable uint32_t rendererHandle = 0;
  mutable bool streaming = false;
  bool resident() const { return state.load(std::memory_order_acquire) == State::Ready; }
};

struct Texture {
  std::string file;                 // name as asked for, e.g. "Menu.png"
  int width = 0, height = 0;        // full picture size in 1x units (the sprite's content size)
  int density = 1;                  // picture pixels per unit: 2 in the sharp set
  // The smallest rectangle holding every non-transparent pixel, in picture pixels from the
  // top-left. Empty (0 x 0) for a fully transparent picture: nothing is drawn.
  int trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
  const TexturePage* page = nullptr;  // null when there is nothing to draw
  int pageX = 0, pageY = 0;         // where the trimmed rectangle starts on the page
  bool opaque = false;              // a full-canvas picture without a single see-through pixel
  mutable int users = 0;            // sprites and emitters showing it (PictureRef)
  bool valid() const { return width > 0 && height > 0; }
  // The trimmed rectangle's place on its page in texture coordinates (0 … 1, v down from the
  // page's top); the page must be set. What sprites and particles draw from.
  struct PageCoords {
    float u0, v0, u1, v1;
  };
  PageCoords pageCoords() const {
    float pw = static_cast<float>(page->width), ph = static_cast<float>(page->height);
    return {static_cast<float>(pageX) / pw, static_cast<float>(pageY) / ph,
            static_cast<float>(pageX + trimWidth) / pw, static_cast<float>(pageY + trimHeight) / ph};
  }
  // The pixel at (x, y) in picture pixels; it must lie in the trimmed rectangle and the page
  // must be resident (TextureCache::pixels).
  const uint8_t* pixelAt(int x, int y) const {
    return &page->pixels[(static_cast<size_t>(pageY + y - trimY) * static_cast<size_t>(page->width) +
                          static_cast<size_t>(pageX + x - trimX)) * 4];
  }
};

// A counted hold on a picture: while one exists, its family's pages stay.
class PictureRef {
 public:
  PictureRef() = default;
  explicit PictureRef(const Texture* t) : t_(t) {
    if (t_) ++t_->users;
  }
  PictureRef(const PictureRef& o) : PictureRef(o.t_) {}
  PictureRef& operator=(const PictureRef& o) {
    PictureRef copy(o);
    std::swap(t_, copy.t_);
    return *this;
  }
  ~PictureRef() {
    if (t_) --t_->users;
  }
  const Texture* get() const { return t_; }
  const Texture* operator->() const { return t_; }
  explicit operator bool() const { return t_ != nullptr; }

 private:
  const Texture* t_ = nullptr;
};


}  // namespace stage
