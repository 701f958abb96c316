/*
 * Reads generated pictures and does the pixel arithmetic tests need to compare them with the
 * screen. Design points have y up from the bottom while pixel rows run top down, so alphaAt, paint
 * and at each flip y before indexing.
 */
#include "tests/support/pictures.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace salon_test {

const stage::DecodedPicture& picture(const std::string& name) {
  static std::map<std::string, stage::DecodedPicture> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  // The entry is made before decoding, so a picture that fails is reported once and then served
  // from the cache. References into a std::map stay valid as more pictures are added.
  stage::DecodedPicture& t = cache[name];
  std::ifstream in(std::string(SALON_TEST_ASSETS_DIR) + "/" + name, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  if (!stage::TextureCache::decodePng(bytes, t, why)) ADD_FAILURE() << name << ": " << why;
  return t;
}

std::vector<uint8_t> encodePng(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{w, h, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  int err = 0;
  // The encoder hands over ownership of this buffer, so it is copied and then freed here.
  auto* out = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &err));
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  spng_ctx_free(ctx);
  return bytes;
}

std::string numbered(const std::string& pattern, int n) {
  std::string s = pattern;
  // Only the first "%d" is replaced; a pattern without one makes replace throw std::out_of_range.
  s.replace(s.find("%d"), 2, std::to_string(n));
  return s;
}

int alphaAt(const stage::DecodedPicture& t, Point centre, Point p) {
  // For a 100x60 picture centred at (200, 300), point (210, 320) is column 60, row 10.
  int x = static_cast<int>(std::lround(p.x - centre.x + t.width / 2.0));
  int y = static_cast<int>(std::lround(t.height / 2.0 - (p.y - centre.y)));
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return 0;
  return t.pixels[(static_cast<size_t>(y) * t.width + x) * 4 + 3];
}

void Canvas::paint(const stage::DecodedPicture& t, Point centre) {
  int left = static_cast<int>(std::lround(centre.x - t.width / 2.0));
  // A picture 100 high centred at y 1000 gets top -26, so its first 26 rows are skipped below.
  int top = static_cast<int>(std::lround(kHeight - centre.y - t.height / 2.0));
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      int cx = left + x, cy = top + y;
      if (cx < 0 || cy < 0 || cx >= kWidth || cy >= kHeight) continue;
      const uint8_t* p = &t.pixels[(static_cast<size_t>(y) * t.width + x) * 4];
      double a = p[3] / 255.0;
      double* d = &rgb[(static_cast<size_t>(cy) * kWidth + cx) * 3];
      // The colour already carries its alpha, so only the backdrop is weighted: 128 at alpha 128
      // over 200 gives about 227.6.
      for (int k = 0; k < 3; ++k) d[k] = p[k] + d[k] * (1 - a);
    }
}

const double* Canvas::at(Point p) const {
  // The point must land on the canvas: y 1024 is row 0 and y 1 is row 1023.
  int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(kHeight - p.y));
  return &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
}

}  // namespace salon_test
