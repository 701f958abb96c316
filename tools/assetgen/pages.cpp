#include "tools/assetgen/pages.h"

#include "engine/render/pixel_formats.h"

#include <libimagequant.h>
#include <spng.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace assetgen {
namespace {

struct Page {
  std::string name, family;
  int width = 0, height = 0;
  std::string format = "rgba8";  // how the game keeps it on the GPU
  std::vector<size_t> pictures;  // indexes into the picture list
};

// Where a picture went: its page and the trimmed rectangle's corner in it.
struct Placement {
  int page = -1, x = 0, y = 0;
};

// Pictures of this many pixels or fewer weigh fully in a page's palette.
constexpr double kWeightArea = 16384;
constexpr float kDither = 0.5f;

struct SpngFree {
  spng_ctx* c;
  ~SpngFree() { spng_ctx_free(c); }
};

bool encode(const fs::path& file, spng_ihdr ihdr, const void* data, size_t size,
            const spng_plte* plte, const spng_trns* trns, std::string& why) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) {
    why = "out of memory";
    return false;
  }
  SpngFree guard{ctx};
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 9);
  if (plte) spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  int err = spng_set_ihdr(ctx, &ihdr);
  if (!err && plte) err = spng_set_plte(ctx, const_cast<spng_plte*>(plte));
  if (!err && trns) err = spng_set_trns(ctx, const_cast<spng_trns*>(trns));
  if (!err) err = spng_encode_image(ctx, data, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t length = 0;
  void* bytes = err ? nullptr : spng_get_png_buffer(ctx, &length, &err);
  if (err || !bytes) {
    why = std::string("cannot encode ") + file.string() + ": " + spng_strerror(err);
    return false;
  }
  std::ofstream out(file, std::ios::binary);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  free(bytes);
  if (!out) {
    why = "cannot write " + file.string();
    return false;
  }
  return true;
}

// Premultiplied value of a straight channel, as the game's decoder makes it.
inline int premultiplied(int c, int a) { return (c * a + 127) / 255; }

// RMSE of the served pixels against the page's over one picture's rectangle.
double pictureRmse(const std::vector<uint8_t>& page, const std::vector<uint8_t>& served, int pageWidth,
                   int x0, int y0, int w, int h) {
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      size_t i = (static_cast<size_t>(y) * static_cast<size_t>(pageWidth) + static_cast<size_t>(x)) * 4;
      int a = page[i + 3], b = served[i + 3];
      for (int c = 0; c < 3; ++c) {
        double d = premultiplied(page[i + static_cast<size_t>(c)], a) -
                   premultiplied(served[i + static_cast<size_t>(c)], b);
        sum += d * d;
      }
      sum += static_cast<double>((a - b) * (a - b));
    }
  double n = static_cast<double>(w) * static_cast<double>(h) * 4;
  return n > 0 ? std::sqrt(sum / n) : 0;
}

// A palette version of RGBA pixels (libimagequant), and the palette's colours per pixel.
struct Quantised {
  std::vector<uint8_t> indexes, rgba;
  spng_plte plte{};
  spng_trns trns{};
  bool ok = false;
};

// `weights`: how much each pixel counts when the palette is chosen (null: all alike).
Quantised quantise(const std::vector<uint8_t>& rgba, int w, int h, const std::vector<unsigned char>* weights) {
  Quantised q;
  liq_attr* attr = liq_attr_create();
  liq_set_speed(attr, 3);
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
  if (image && weights)
    liq_image_set_importance_map(image, const_cast<unsigned char*>(weights->data()), weights->size(),
                                 LIQ_COPY_PIXELS);
  liq_result* result = nullptr;
  q.ok = image && liq_image_quantize(image, attr, &result) == LIQ_OK;
  q.indexes.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (q.ok) {
    liq_set_dithering_level(result, kDither);
    q.ok = liq_write_remapped_image(result, image, q.indexes.data(), q.indexes.size()) == LIQ_OK;
  }
  if (q.ok) {
    const liq_palette* palette = liq_get_palette(result);
    q.plte.n_entries = palette->count;
    q.trns.n_type3_entries = palette->count;
    for (unsigned i = 0; i < palette->count; ++i) {
      q.plte.entries[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b, 0};
      q.trns.type3_alpha[i] = palette->entries[i].a;
    }
    q.rgba.resize(rgba.size());
    for (size_t p = 0; p < q.indexes.size(); ++p) {
      const liq_color& c = palette->entries[q.indexes[p]];
      q.rgba[p * 4] = c.r;
      q.rgba[p * 4 + 1] = c.g;
      q.rgba[p * 4 + 2] = c.b;
      q.rgba[p * 4 + 3] = c.a;
    }
  }
  if (result) liq_result_destroy(result);
  if (image) liq_image_destroy(image);
  liq_attr_destroy(attr);
  return q;
}

bool writeIndexed(const fs::path& file, int w, int h, const Quantised& q, std::string& why) {
  spng_ihdr ihdr{static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, SPNG_COLOR_TYPE_INDEXED, 0, 0, 0};
  return encode(file, ihdr, q.indexes.data(), q.indexes.size(), &q.plte, &q.trns, why);
}

// A picture's rectangle with its rim, as it stands on the page.
struct PartRect {
  int x, y, w, h;
};
PartRect partOf(const PagePicture& pic, const Placement& at, int pageWidth, int pageHeight) {
  int x0 = std::max(0, at.x - 1), y0 = std::max(0, at.y - 1);
  int x1 = std::min(pageWidth, at.x + pic.trimWidth + 1), y1 = std::min(pageHeight, at.y + pic.trimHeight + 1);
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<uint8_t> crop(const std::vector<uint8_t>& rgba, int pageWidth, PartRect r) {
  std::vector<uint8_t> out(static_cast<size_t>(r.w) * static_cast<size_t>(r.h) * 4);
  for (int y = 0; y < r.h; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * static_cast<size_t>(r.w) * 4],
                &rgba[(static_cast<size_t>(r.y + y) * static_cast<size_t>(pageWidth) + static_cast<size_t>(r.x)) * 4],
                static_cast<size_t>(r.w) * 4);
  return out;
}

// Writes the served copy of a page: one palette for the whole page when every picture on it
// stays within the bound; otherwise the page is served in parts, a picture each, each with its
// own palette where that keeps within the bound and lossless where not. `parts` gets the index
// lines of the parts.
bool writeServed(const Page& page, const std::vector<uint8_t>& rgba,
                 const std::vector<PagePicture>& pictures, const std::vector<Placement>& where,
                 const fs::path& pageFile, const fs::path& servedDir, ServedFigures& fig,
                 std::string& parts, std::string& why) {
  fig.page = page.name;
  fig.pageBytes = static_cast<size_t>(fs::file_size(pageFile));
  // Each picture weighs alike in the palette, so a small lipstick is not drowned by a backdrop.
  std::vector<unsigned char> weights(static_cast<size_t>(page.width) * static_cast<size_t>(page.height), 1);
  for (size_t k : page.pictures) {
    const PagePicture& pic = pictures[k];
    double area = static_cast<double>(pic.trimWidth) * static_cast<double>(pic.trimHeight);
    auto w = static_cast<unsigned char>(std::clamp(255.0 * kWeightArea / area, 1.0, 255.0));
    for (int y = where[k].y; y < where[k].y + pic.trimHeight; ++y)
      std::memset(&weights[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(where[k].x)],
                  w, static_cast<size_t>(pic.trimWidth));
  }
  Quantised whole = quantise(rgba, page.width, page.height, &weights);
  double worst = whole.ok ? 0 : 1e9;
  std::string worstName;
  if (whole.ok)
    for (size_t k : page.pictures) {
      const PagePicture& pic = pictures[k];
      double e = pictureRmse(rgba, whole.rgba, page.width, where[k].x, where[k].y, pic.trimWidth, pic.trimHeight);
      if (e >= worst) {
        worst = e;
        worstName = pic.name;
      }
    }
  fs::path servedFile = servedDir / page.name;
  if (whole.ok && worst <= kMaxServedRmse) {
    if (!writeIndexed(servedFile, page.width, page.height, whole, why)) return false;
    fig.servedBytes = static_cast<size_t>(fs::file_size(servedFile));
    fig.worstRmse = worst;
    fig.worstPicture = worstName;
    fig.quantised = true;
    if (fig.servedBytes < fig.pageBytes) return true;
  }
  // In parts: each picture with its own palette.
  fig = ServedFigures{};
  fig.page = page.name;
  fig.pageBytes = static_cast<size_t>(fs::file_size(pageFile));
  fig.servedBytes = 0;
  fs::create_directories(servedDir / "parts");
  std::string stem = page.name.substr(0, page.name.rfind('.'));
  int n = 0;
  for (size_t k : page.pictures) {
    const PagePicture& pic = pictures[k];
    PartRect r = partOf(pic, where[k], page.width, page.height);
    std::vector<uint8_t> original = crop(rgba, page.width, r);
    std::string name = "parts/" + stem + "-" + std::to_string(n++) + ".png";
    fs::path file = servedDir / name;
    Quantised q = quantise(original, r.w, r.h, nullptr);
    double e = q.ok ? pictureRmse(original, q.rgba, r.w, where[k].x - r.x, where[k].y - r.y,
                                  pic.trimWidth, pic.trimHeight)
                    : 1e9;
    bool palette = e <= kMaxServedRmse;
    if (palette) {
      if (!writeIndexed(file, r.w, r.h, q, why)) return false;
      if (e >= fig.worstRmse) {
        fig.worstRmse = e;
        fig.worstPicture = pic.name;
      }
    }
    if (!palette && !writePng(file, r.w, r.h, original.data(), why)) return false;
    fig.servedBytes += static_cast<size_t>(fs::file_size(file));
    fig.quantised = fig.quantised || palette;
    parts += std::string(stage::page_index::kPart) + " " + page.name + " " + name + " " + std::to_string(r.x) + " " + std::to_string(r.y) + "\n";
  }
  std::error_code ec;
  fs::remove(servedFile, ec);
  return true;
}

// What keeping the page in a 16-bit format does to its pictures, as the game packs it: each
// picture's premultiplied pixels against the packed ones, mean and worst difference of a
// channel and RMSE. The format is kept when no picture passes the bounds.
FormatFigures measureFormat(const Page& page, const std::vector<uint8_t>& rgba, const std::vector<PagePicture>& pictures,
                            const std::vector<Placement>& where, const std::string& format) {
  FormatFigures f;
  f.page = page.name;
  f.format = format;
  size_t count = static_cast<size_t>(page.width) * static_cast<size_t>(page.height);
  std::vector<uint8_t> premultipliedPage(rgba.size());
  for (size_t i = 0; i < count; ++i) {
    int a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c)
      premultipliedPage[i * 4 + static_cast<size_t>(c)] =
          static_cast<uint8_t>(a == 0 ? 0 : premultiplied(rgba[i * 4 + static_cast<size_t>(c)], a));
    premultipliedPage[i * 4 + 3] = static_cast<uint8_t>(a);
  }
  std::vector<uint16_t> packed(count);
  if (format == "rgb565") stage::packRgb565(premultipliedPage.data(), packed.data(), page.width, 0, 0, count);
  else stage::packRgba4444(premultipliedPage.data(), packed.data(), page.width, 0, 0, count);
  double sum = 0, squares = 0, n = 0;
  for (size_t k : page.pictures) {
    const PagePicture& pic = pictures[k];
    double pictureSquares = 0, pictureN = 0;
    for (int y = where[k].y; y < where[k].y + pic.trimHeight; ++y)
      for (int x = where[k].x; x < where[k].x + pic.trimWidth; ++x) {
        size_t i = static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x);
        uint8_t back[4];
        if (format == "rgb565") stage::unpackRgb565(packed[i], back);
        else stage::unpackRgba4444(packed[i], back);
        for (int c = 0; c < 4; ++c) {
          int d = std::abs(back[c] - premultipliedPage[i * 4 + static_cast<size_t>(c)]);
          sum += d;
          pictureSquares += d * d;
          f.worst = std::max(f.worst, d);
        }
        pictureN += 4;
      }
    squares += pictureSquares;
    n += pictureN;
    double rmse = pictureN > 0 ? std::sqrt(pictureSquares / pictureN) : 0;
    if (rmse >= f.worstRmse) {
      f.worstRmse = rmse;
      f.worstPicture = pic.name;
    }
  }
  f.mean = n > 0 ? sum / n : 0;
  f.rmse = n > 0 ? std::sqrt(squares / n) : 0;
  return f;
}

// Copies a picture's rectangle and its rim into the page at (x, y) (the rectangle's corner).
void blit(const PagePicture& p, std::vector<uint8_t>& page, int pageWidth, int pageHeight, int x, int y) {
  // Where a rim row or column takes its pixel from: the picture's last one where the picture
  // ends there (what clamping shows), none (-1) where it goes on beyond the trimmed rectangle.
  auto source = [](int d, int size, bool endsBefore, bool endsAfter) {
    if (d < 0) return endsBefore ? 0 : -1;
    if (d >= size) return endsAfter ? size - 1 : -1;
    return d;
  };
  bool left = p.trimX == 0, right = p.trimX + p.trimWidth == p.width;
  bool top = p.trimY == 0, bottom = p.trimY + p.trimHeight == p.height;
  for (int dy = -1; dy <= p.trimHeight; ++dy) {
    int py = y + dy, sy = source(dy, p.trimHeight, top, bottom);
    if (py < 0 || py >= pageHeight || sy < 0) continue;
    for (int dx = -1; dx <= p.trimWidth; ++dx) {
      int px = x + dx, sx = source(dx, p.trimWidth, left, right);
      if (px < 0 || px >= pageWidth || sx < 0) continue;
      std::memcpy(&page[(static_cast<size_t>(py) * static_cast<size_t>(pageWidth) + static_cast<size_t>(px)) * 4],
                  &p.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(p.trimWidth) + static_cast<size_t>(sx)) * 4], 4);
    }
  }
}

// Rim width before the rectangle on an axis: none only where a side fills the whole page.
int rim(int side, int maxSide) { return side < maxSide ? 1 : 0; }
int packedSide(int side, int maxSide) { return std::min(side + 2, maxSide); }

}  // namespace

void trimPicture(const uint8_t* rgba, int width, int height, bool fullCanvas, PagePicture& out) {
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  bool opaque = true;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t a = rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3];
      if (a != 255) opaque = false;
      if (a == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  out.width = width;
  out.height = height;
  out.opaque = opaque && fullCanvas && width > 0;
  out.rgba.clear();
  if (x1 < 0) {
    out.trimX = out.trimY = out.trimWidth = out.trimHeight = 0;
    return;
  }
  out.trimX = x0;
  out.trimY = y0;
  out.trimWidth = x1 - x0 + 1;
  out.trimHeight = y1 - y0 + 1;
  out.rgba.resize(static_cast<size_t>(out.trimWidth) * static_cast<size_t>(out.trimHeight) * 4);
  for (int y = 0; y < out.trimHeight; ++y) {
    const uint8_t* row = rgba + (static_cast<size_t>(y0 + y) * static_cast<size_t>(width) + static_cast<size_t>(x0)) * 4;
    std::memcpy(&out.rgba[static_cast<size_t>(y) * static_cast<size_t>(out.trimWidth) * 4], row,
                static_cast<size_t>(out.trimWidth) * 4);
    // The encoder is free with the colour of transparent pixels; keep them all zero.
    uint8_t* p = &out.rgba[static_cast<size_t>(y) * static_cast<size_t>(out.trimWidth) * 4];
    for (int x = 0; x < out.trimWidth; ++x, p += 4)
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
  }
}

bool writePageSet(std::vector<PagePicture>& pictures, int density, const fs::path& dir,
                  const fs::path& servedDir, int maxSide, unsigned jobs, std::vector<std::string>& errors,
                  std::vector<ServedFigures>& figures, std::vector<FormatFigures>& formats) {
  std::sort(pictures.begin(), pictures.end(),
            [](const PagePicture& a, const PagePicture& b) { return a.name < b.name; });
  std::map<std::string, std::vector<size_t>> families;
  for (size_t i = 0; i < pictures.size(); ++i)
    if (pictures[i].trimWidth > 0) families[pictures[i].family].push_back(i);

  std::vector<Page> pages;
  std::vector<Placement> where(pictures.size());
  for (auto& [family, members] : families) {
    // An opaque full-canvas background gets a page of its own: it is drawn in a batch of its
    // own anyway (blending off), its page decodes beside the screen's other page on another
    // thread, and the other pictures pack tightly instead of beside a 1024-high picture.
    int n = 0;
    std::vector<size_t> left;
    for (size_t k : members) {
      if (!pictures[k].opaque) {
        left.push_back(k);
        continue;
      }
      const PagePicture& p = pictures[k];
      Page page;
      page.family = family;
      page.name = family + "-" + std::to_string(n++) + ".png";
      where[k] = {static_cast<int>(pages.size()), rim(p.trimWidth, maxSide), rim(p.trimHeight, maxSide)};
      page.pictures.push_back(k);
      page.width = packedSide(p.trimWidth, maxSide);
      page.height = packedSide(p.trimHeight, maxSide);
      if (density == 2) page.format = "rgb565";
      pages.push_back(std::move(page));
    }
    // The sharp set is what phones draw, where a frame's textures must stay within a phone's
    // budget: every other picture goes on pages tried in RGBA4444, except the few marked to stay
    // lossless (the girl's own skin and face, where a soft gradient would show the dither), which
    // get pages of their own.
    std::vector<std::pair<std::vector<size_t>, std::string>> groups;
    if (density == 2) {
      std::vector<size_t> lossless, packed;
      for (size_t k : left) (pictures[k].lossless ? lossless : packed).push_back(k);
      groups = {{lossless, "rgba8"}, {packed, "rgba4444"}};
    } else {
      groups = {{left, "rgba8"}};
    }
    for (auto& [group, format] : groups)
    for (left = std::move(group); !left.empty(); ++n) {
      std::vector<stbrp_rect> rects(left.size());
      for (size_t r = 0; r < left.size(); ++r) {
        const PagePicture& p = pictures[left[r]];
        rects[r].id = static_cast<int>(r);
        rects[r].w = packedSide(p.trimWidth, maxSide);
        rects[r].h = packedSide(p.trimHeight, maxSide);
      }
      // Packs into a target of that width; the area used when every rect fits, else 0.
      auto packInto = [&rects, maxSide](int width) {
        stbrp_context ctx;
        std::vector<stbrp_node> nodes(static_cast<size_t>(width));
        stbrp_init_target(&ctx, width, maxSide, nodes.data(), width);
        bool all = stbrp_pack_rects(&ctx, rects.data(), static_cast<int>(rects.size())) == 1;
        int w = 0, h = 0;
        for (const stbrp_rect& r : rects) {
          w = std::max(w, r.x + r.w);
          h = std::max(h, r.y + r.h);
        }
        return all ? static_cast<long>(w) * h : 0L;
      };
      // A page is decoded whole before its screen's first frame, so its area is time: when
      // the rest fits on one page, take the narrowest width that packs it smallest.
      int best = maxSide;
      long bestArea = packInto(maxSide);
      if (bestArea > 0) {
        int widest = 0;
        for (const stbrp_rect& r : rects) widest = std::max(widest, static_cast<int>(r.w));
        for (int w = widest; w < maxSide; w += 16)
          if (long area = packInto(w); area > 0 && area < bestArea) {
            bestArea = area;
            best = w;
          }
      }
      packInto(best);
      Page page;
      page.family = family;
      page.name = family + "-" + std::to_string(n) + ".png";
      page.format = format;
      std::vector<size_t> next;
      for (const stbrp_rect& r : rects) {
        size_t k = left[static_cast<size_t>(r.id)];
        if (!r.was_packed) {
          next.push_back(k);
          continue;
        }
        const PagePicture& p = pictures[k];
        where[k] = {static_cast<int>(pages.size()), r.x + rim(p.trimWidth, maxSide), r.y + rim(p.trimHeight, maxSide)};
        page.pictures.push_back(k);
        page.width = std::max(page.width, r.x + r.w);
        page.height = std::max(page.height, r.y + r.h);
      }
      if (page.pictures.empty()) {
        errors.push_back("pages: " + pictures[left[0]].name + " does not fit on a page");
        return false;
      }
      pages.push_back(std::move(page));
      left = std::move(next);
    }
  }

  std::error_code ec;
  fs::remove_all(dir, ec);
  bool serve = !servedDir.empty();
  if (serve) fs::remove_all(servedDir, ec);
  fs::create_directories(dir);
  if (serve) fs::create_directories(servedDir);
  figures.assign(pages.size(), {});
  std::vector<std::string> parts(pages.size());
  std::atomic<size_t> next{0};
  std::mutex lock;
  formats.clear();
  auto work = [&] {
    for (size_t i; (i = next++) < pages.size();) {
      const Page& page = pages[i];
      std::vector<uint8_t> rgba(static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * 4, 0);
      for (size_t k : page.pictures)
        blit(pictures[k], rgba, page.width, page.height, where[k].x, where[k].y);
      if (page.format != "rgba8") {
        // The sharp set is what phones draw: 16 bits a pixel where nobody can tell.
        FormatFigures f = measureFormat(page, rgba, pictures, where, page.format);
        f.kept = f.worstRmse <= (page.format == "rgb565" ? kMax565Rmse : kMax4444Rmse);
        std::lock_guard<std::mutex> guard(lock);
        if (!f.kept) pages[i].format = "rgba8";
        formats.push_back(f);
      }
      std::string why, pageParts;
      bool ok = writePng(dir / page.name, page.width, page.height, rgba.data(), why) &&
                (!serve || writeServed(page, rgba, pictures, where, dir / page.name, servedDir, figures[i],
                            pageParts, why));
      std::lock_guard<std::mutex> guard(lock);
      if (!ok) errors.push_back("pages: " + why);
      parts[i] = std::move(pageParts);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned j = 0; j < std::max(1u, jobs); ++j) pool.emplace_back(work);
  for (auto& t : pool) t.join();

  namespace ix = stage::page_index;
  std::ofstream index(dir / ix::kFileName);
  index << ix::kMagic << " " << ix::kVersion << "\n" << ix::kDensity << " " << density << "\n";
  for (const Page& p : pages)
    index << ix::kPage << " " << p.name << " " << p.width << " " << p.height << " " << p.family
          << (p.format == ix::kRgba8 ? "" : " " + p.format) << "\n";
  for (size_t k = 0; k < pictures.size(); ++k) {
    const PagePicture& p = pictures[k];
    std::string page = where[k].page < 0 ? ix::kNoPage : pages[static_cast<size_t>(where[k].page)].name;
    index << ix::kPicture << " " << std::quoted(p.name) << " " << page << " " << where[k].x << " " << where[k].y << " "
          << p.trimX << " " << p.trimY << " " << p.trimWidth << " " << p.trimHeight << " "
          << p.width << " " << p.height << " " << (p.opaque ? 1 : 0) << "\n";
  }
  index.close();
  if (!index) {
    errors.push_back("pages: cannot write " + (dir / "index.txt").string());
    return false;
  }
  if (!serve) return errors.empty();
  // The served index: the same, and for a page served in parts where each part goes.
  fs::copy_file(dir / "index.txt", servedDir / "index.txt", fs::copy_options::overwrite_existing, ec);
  if (ec) errors.push_back("pages: cannot copy the index: " + ec.message());
  std::ofstream served(servedDir / "index.txt", std::ios::app);
  for (auto& p : parts) served << p;
  return errors.empty();
}

bool writePng(const fs::path& file, int width, int height, const uint8_t* rgba, std::string& why) {
  spng_ihdr ihdr{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8,
                 SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
  return encode(file, ihdr, rgba, static_cast<size_t>(width) * static_cast<size_t>(height) * 4,
                nullptr, nullptr, why);
}

bool readPng(const fs::path& file, int& width, int& height, std::vector<uint8_t>& rgba,
             std::string& why) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  spng_ctx* ctx = spng_ctx_new(0);
  SpngFree guard{ctx};
  spng_ihdr ihdr{};
  size_t size = 0;
  int err = spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  if (!err) err = spng_get_ihdr(ctx, &ihdr);
  if (!err) err = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  if (!err) {
    rgba.resize(size);
    err = spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  if (err) {
    why = "cannot read " + file.string() + ": " + spng_strerror(err);
    return false;
  }
  width = static_cast<int>(ihdr.width);
  height = static_cast<int>(ihdr.height);
  return true;
}

}  // namespace assetgen
