// stage: packing premultiplied RGBA8 rows into the 16-bit texture formats of a page.
//
// RGB565 for opaque pages, RGBA4444 for the rest; both rounded after a 4x4 ordered dither, so
// a gradient becomes a fine, fixed pattern instead of bands. The dither depends only on the
// pixel's place on the page, so a page packs the same in any number of row chunks. Used by the
// GL renderer when it uploads and by the asset generator to measure what a format costs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stage {

// The order of each place in a 4x4 ordered (Bayer) dither.
inline constexpr uint8_t kDitherPlace[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Offsets in 1/16 of a step, centred on zero.
inline int ditherOffset(int x, int y) {
  return kDitherPlace[y & 3][x & 3] * 2 - 15;  // -15..15, in 1/32 of a step
}

// The value v (0-255) rounded to `levels` steps after a dither offset of o/32 of a step.
inline unsigned quantise(unsigned v, unsigned levels, int o) {
  int max = static_cast<int>(levels) - 1;
  // v * max / 255 steps, plus the offset, rounded: in 1/32 steps to stay in integers.
  int q = (static_cast<int>(v) * max * 32 + o * 255 + 255 * 16) / (255 * 32);
  return static_cast<unsigned>(q < 0 ? 0 : q > max ? max : q);
}

// quantise() for every value at each of the 16 places of the dither, made once: a page of
// millions of pixels is packed on its way up, a few rows a frame.
template <unsigned Levels>
const uint8_t (&quantised())[16][256] {
  static const auto table = [] {
    struct T {
      uint8_t q[16][256];
    } t{};
    for (int b = 0; b < 16; ++b)
      for (unsigned v = 0; v < 256; ++v) t.q[b][v] = static_cast<uint8_t>(quantise(v, Levels, b * 2 - 15));
    return t;
  }();
  return table.q;
}

// Calls pixel(i, place) for the `count` pixels of rows `width` wide starting at row y, `place`
// being the pixel's order in the dither (kDitherPlace).
template <class Pixel>
inline void forEachDithered(int width, int x0, int y, size_t count, Pixel pixel) {
  size_t i = 0;
  for (int row = y; i < count; ++row) {
    const uint8_t* places = kDitherPlace[row & 3];
    for (int x = 0; x < width && i < count; ++x, ++i) pixel(i, places[(x0 + x) & 3]);
  }
}

// Premultiplied alpha keeps each colour at most its alpha: rounding each channel on its own
// must not break that, or a soft edge would glow.
inline void packRgba4444(const uint8_t* rgba, uint16_t* out, int width, int x0, int y, size_t count) {
  const uint8_t(&q)[16][256] = quantised<16>();
  forEachDithered(width, x0, y, count, [&](size_t i, uint8_t place) {
    const uint8_t* p = rgba + i * 4;
    const uint8_t* t = q[place];
    unsigned a = t[p[3]];
    unsigned r = t[p[0]], g = t[p[1]], b = t[p[2]];
    if (r > a) r = a;
    if (g > a) g = a;
    if (b > a) b = a;
    out[i] = static_cast<uint16_t>((r << 12) | (g << 8) | (b << 4) | a);
  });
}

inline void packRgb565(const uint8_t* rgba, uint16_t* out, int width, int x0, int y, size_t count) {
  const uint8_t(&q5)[16][256] = quantised<32>();
  const uint8_t(&q6)[16][256] = quantised<64>();
  forEachDithered(width, x0, y, count, [&](size_t i, uint8_t place) {
    const uint8_t* p = rgba + i * 4;
    unsigned r = q5[place][p[0]], g = q6[place][p[1]], b = q5[place][p[2]];
    out[i] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
  });
}

// What the GPU reads back from a packed pixel, as RGBA8 (for measuring).
inline void unpackRgba4444(uint16_t p, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(((p >> 12) & 15) * 17);
  out[1] = static_cast<uint8_t>(((p >> 8) & 15) * 17);
  out[2] = static_cast<uint8_t>(((p >> 4) & 15) * 17);
  out[3] = static_cast<uint8_t>((p & 15) * 17);
}
inline void unpackRgb565(uint16_t p, uint8_t out[4]) {
  unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
  out[0] = static_cast<uint8_t>((r * 255 + 15) / 31);
  out[1] = static_cast<uint8_t>((g * 255 + 31) / 63);
  out[2] = static_cast<uint8_t>((b * 255 + 15) / 31);
  out[3] = 255;
}

}  // namespace stage
