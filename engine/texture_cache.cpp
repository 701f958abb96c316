#include "engine/texture_cache.h"

#include <spng.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/log.h"

namespace stage {

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

void TextureCache::setAssetsRoot(std::string folder) { root_ = std::move(folder); }

void TextureCache::clear() { textures_.clear(); }

namespace {

void premultiplyAndTrim(Texture& t) {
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

}  // namespace

bool TextureCache::decodePng(const std::vector<uint8_t>& bytes, Texture& out,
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
  out.pixelsX = out.pixelsY = 0;
  out.pixelsWidth = out.width;
  premultiplyAndTrim(out);
  return true;
}

namespace {

// Keeps only the trimmed rectangle's pixels: all that is ever drawn.
void keepTrimmedPixels(Texture& t) {
  if (t.trimWidth == t.width && t.trimHeight == t.height) return;
  std::vector<uint8_t> kept(static_cast<size_t>(t.trimWidth) * static_cast<size_t>(t.trimHeight) * 4);
  for (int y = 0; y < t.trimHeight; ++y)
    std::memcpy(&kept[static_cast<size_t>(y) * static_cast<size_t>(t.trimWidth) * 4],
                t.pixelAt(t.trimX, t.trimY + y), static_cast<size_t>(t.trimWidth) * 4);
  t.pixels = std::move(kept);
  t.pixelsX = t.trimX;
  t.pixelsY = t.trimY;
  t.pixelsWidth = t.trimWidth;
}

}  // namespace

const Texture* TextureCache::get(const std::string& file) {
  auto it = textures_.find(file);
  if (it != textures_.end()) return it->second.get();
  auto texture = std::make_unique<Texture>();
  texture->file = file;
  std::string path = root_ + "/" + file;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    logError("picture \"%s\": cannot be read (%s)", file.c_str(), path.c_str());
  } else {
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::string reason;
    if (!decodePng(bytes, *texture, reason)) {
      texture->width = texture->height = 0;
      logError("picture \"%s\": %s", file.c_str(), reason.c_str());
    } else {
      keepTrimmedPixels(*texture);
    }
  }
  const Texture* raw = texture.get();
  textures_.emplace(file, std::move(texture));
  return raw;
}

}  // namespace stage
