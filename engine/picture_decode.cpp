/*
 * Turns PNG bytes into premultiplied RGBA and finds the part of a picture worth keeping. A full
 * load runs from readPictureFile to decodePng, which ends by filling the trim fields; singleCrop
 * derives a rectangle from those and cropped copies it out. pngOutline stands apart: it judges a
 * file from its first 24 and last 12 bytes without decoding. Nothing is shared between calls, and
 * failures come back as a reason in words.
 */
#include "engine/picture_decode.h"

#include <spng.h>

#include <cstring>

#include "engine/assets.h"
#include "engine/log.h"

namespace stage {

namespace {

void premultiplyAndTrim(DecodedPicture& t) {
  // The box starts inside out, so the first visible pixel sets all four sides, and x1 is still -1
  // at the end if no pixel was visible.
  int x0 = t.width, y0 = t.height, x1 = -1, y1 = -1;
  uint8_t* p = t.pixels.data();
  for (int y = 0; y < t.height; ++y) {
    for (int x = 0; x < t.width; ++x, p += 4) {
      unsigned a = p[3];
      // A PNG may keep any colour under zero alpha; premultiplied, it has to be black. Skipping
      // the rest keeps the pixel out of the box.
      if (a == 0) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      if (a != 255) {
        // Adding 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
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
    // x1 is the last visible column itself, hence the 1: columns 3 to 7 make a width of 5.
    t.trimWidth = x1 - x0 + 1;
    t.trimHeight = y1 - y0 + 1;
  }
}

}  // namespace

bool decodePng(const std::vector<uint8_t>& bytes, DecodedPicture& out, std::string& reason) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) {
    reason = "out of memory";
    return false;
  }
  struct Free {
    spng_ctx* c;
    ~Free() { spng_ctx_free(c); }
  } guard{ctx};
  // Set before the header is read, so an oversized picture already fails in spng_get_ihdr, before
  // its pixels are allocated.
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
    // SPNG_DECODE_TRNS applies the PNG's tRNS chunk, without which palette and RGB pictures would
    // lose their transparency.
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

Crop singleCrop(const DecodedPicture& d, bool whole) {
  if (whole) return {0, 0, d.width, d.height};
  // Each side grows by a pixel only if the picture has one there. With width 10, trimX 3 and
  // trimWidth 4, x becomes 2 and w 6. A fully transparent picture still yields a 1 x 1 crop, not
  // an empty one.
  int left = d.trimX > 0 ? 1 : 0, top = d.trimY > 0 ? 1 : 0;
  int right = d.trimX + d.trimWidth < d.width ? 1 : 0;
  int bottom = d.trimY + d.trimHeight < d.height ? 1 : 0;
  return {d.trimX - left, d.trimY - top, d.trimWidth + left + right, d.trimHeight + top + bottom};
}

std::vector<uint8_t> cropped(const DecodedPicture& d, Crop c) {
  if (c.x == 0 && c.y == 0 && c.w == d.width && c.h == d.height) return d.pixels;
  std::vector<uint8_t> out(static_cast<size_t>(c.w) * static_cast<size_t>(c.h) * 4);
  // Row by row, because source rows are d.width apart and the result's are c.w apart. The
  // rectangle must lie within the picture, as those from singleCrop do.
  for (int y = 0; y < c.h; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * static_cast<size_t>(c.w) * 4], d.pixelAt(c.x, c.y + y),
                static_cast<size_t>(c.w) * 4);
  return out;
}

bool readPictureFile(const std::string& asset, std::vector<uint8_t>& bytes, std::string& reason) {
  switch (readAsset(asset, bytes)) {
    case AssetRead::Ok: return true;
    case AssetRead::TooLarge: reason = format("larger than %zu bytes", kMaxAssetBytes); return false;
    case AssetRead::Unreadable: break;
  }
  reason = "cannot be read (" + assetPath(asset) + ")";
  return false;
}

std::string pngOutline(const std::string& asset, int& width, int& height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  std::vector<uint8_t> head, tail;
  if (!readAssetSpan(asset, 0, 24, false, head)) return "cannot be read (" + assetPath(asset) + ")";
  if (head.size() != 24 || std::memcmp(head.data(), kSignature, 8) != 0 || std::memcmp(head.data() + 12, "IHDR", 4) != 0)
    return "not a PNG picture";
  auto be = [](const uint8_t* b) {
    // PNG numbers are big-endian: bytes 0, 0, 2, 0 read as 512. Widening before the shift keeps a
    // high top byte from overflowing int.
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  };
  uint32_t w = be(head.data() + 16), h = be(head.data() + 20);
  // Compared while still unsigned, so a huge size cannot turn negative in the casts below.
  if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxPictureSide) || h > static_cast<uint32_t>(kMaxPictureSide))
    return format("not a PNG picture of a size we draw (%ux%u)", w, h);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  if (!readAssetSpan(asset, 0, sizeof kEnd, true, tail) || tail.size() != sizeof kEnd ||
      std::memcmp(tail.data(), kEnd, sizeof kEnd) != 0)
    return "damaged PNG picture (cut short)";
  return {};
}

}  // namespace stage
