// stage: PNG pictures decoded into premultiplied RGBA, trimmed to what they show.
//
// Owns: decoding a PNG held in memory (libspng), premultiplying it and finding its trimmed
// rectangle; cutting a loose picture down to its own page; and the quick look at a page's file
// (its header's size and a whole end) before it is decoded.
// Threads: every function here may run on the texture cache's decoding threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stage {

inline constexpr int kMaxPictureSide = 4096;

// A whole picture decoded from a PNG: premultiplied RGBA rows, top to bottom.
struct DecodedPicture {
  int width = 0, height = 0;
  // The smallest rectangle holding every non-transparent pixel (0 x 0 when there is none).
  int trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
  std::vector<uint8_t> pixels;
  bool valid() const { return width > 0 && height > 0; }
  const uint8_t* pixelAt(int x, int y) const {
    return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  }
};

// Decodes a PNG held in memory; false with a reason on failure (no picture side over
// kMaxPictureSide is decoded).
bool decodePng(const std::vector<uint8_t>& bytes, DecodedPicture& out, std::string& reason);

// The rectangle of a loose picture that becomes its page: the trimmed rectangle and a
// transparent one-pixel rim where the picture goes on beyond it (at the picture's own edge
// the renderer's clamping does what the picture's edge does). `whole` keeps all of it.
struct Crop {
  int x, y, w, h;
};
Crop singleCrop(const DecodedPicture& d, bool whole);
std::vector<uint8_t> cropped(const DecodedPicture& d, Crop c);

// An asset's bytes (engine/assets.h); false with the reason as error lines give it
// ("cannot be read (PATH)").
bool readPictureFile(const std::string& asset, std::vector<uint8_t>& bytes, std::string& reason);

// What a PNG asset's first and last bytes say without decoding it: its size from the header,
// and whether it ends as a whole PNG does (a file cut short does not). Empty when it is fine,
// else the reason ("cannot be read (PATH)", "not a PNG picture", ...).
std::string pngOutline(const std::string& asset, int& width, int& height);

}  // namespace stage
