// Texture pages: the pictures of each screen family trimmed and packed into a few big PNGs.
//
// For every picture the page set keeps only its non-transparent rectangle, with a one-pixel
// rim around it (transparent where the picture goes on beyond the rectangle, a copy of the
// edge where the rectangle reaches the picture's own edge), so bilinear filtering in the page
// gives what it gives in the single picture. Rectangles are packed with stb_rect_pack into
// pages of at most kMaxPageSide on a side (kLargePageSide for the sharp set where the GPU
// takes it), one family at a time; each page is cut down to the area it uses.
//
// A set folder holds FAMILY-N.png pages and index.txt, the page index: its lines are described
// once, in engine/page_index_format.h, whose names the writer and the game's reader both use.
//
// The served copy (for the browser) of each page is palette-quantised (libimagequant) when
// no picture on it changes by more than the colour-error bound; otherwise the page is served
// in parts, one PNG per picture with its rim, each quantised with a palette of its own when
// that keeps within the bound and lossless when not. The served index adds a part line for
// each piece of such a page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/page_index_format.h"

namespace assetgen {

// Page sides: every GPU we run on takes 2048; nearly every phone 4096, where the sharp set
// then needs fewer pages (so fewer draw calls). The sharp set is made for both.
inline constexpr int kMaxPageSide = 2048;
inline constexpr int kLargePageSide = 4096;
// Root-mean-square error per channel (0-255, premultiplied) a served picture may have.
inline constexpr double kMaxServedRmse = 2.5;
// ... and a picture of the 2x set kept in 16 bits a pixel on the GPU (dithered, drawn at a
// phone's density): RGB565 for opaque backgrounds, RGBA4444 for the rest but the pictures
// marked lossless. A page with a picture beyond its bound stays RGBA8.
inline constexpr double kMax565Rmse = 3.0;
inline constexpr double kMax4444Rmse = 6.5;

struct PagePicture {
  std::string name, family;
  int width = 0, height = 0;           // full size in the set's pixels
  int trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
  std::vector<uint8_t> rgba;           // straight RGBA of the trimmed rectangle only
  bool opaque = false;
  bool lossless = false;               // kept in RGBA8 on the GPU in the sharp set too
};

// Trims a straight-alpha RGBA picture (rows top down) into `out` (name and family set by caller).
void trimPicture(const uint8_t* rgba, int width, int height, bool fullCanvas, PagePicture& out);

struct ServedFigures {
  std::string page;
  size_t pageBytes = 0, servedBytes = 0;
  double worstRmse = 0;         // of the pictures on the page
  std::string worstPicture;
  bool quantised = false;       // a palette for the page, or for at least one of its parts
};

// What a 16-bit format does to a page's pictures (premultiplied, 0-255 per channel).
struct FormatFigures {
  std::string page, format;
  double mean = 0, rmse = 0;    // over every channel of every picture on the page
  int worst = 0;                // the largest difference of one channel
  double worstRmse = 0;         // of the pictures on the page
  std::string worstPicture;
  bool kept = false;            // within the bound: the page is kept in that format
};

// Packs the pictures (any order; kept in the index in name order) into pages of at most
// maxSide a side in `dir` and writes the served copies into `servedDir` (none when empty). Errors are appended; figures of each page go to `figures`.
bool writePageSet(std::vector<PagePicture>& pictures, int density, const std::filesystem::path& dir,
                  const std::filesystem::path& servedDir, int maxSide, unsigned jobs,
                  std::vector<std::string>& errors, std::vector<ServedFigures>& figures,
                  std::vector<FormatFigures>& formats);

// Straight RGBA8 PNG encoding and decoding (libspng).
bool writePng(const std::filesystem::path& file, int width, int height, const uint8_t* rgba,
              std::string& why);
bool readPng(const std::filesystem::path& file, int& width, int& height, std::vector<uint8_t>& rgba,
             std::string& why);

}  // namespace assetgen
