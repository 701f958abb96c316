// stage: the texture cache.
//
// Owns: every decoded picture, by file name, for the life of the process. A picture is read
// from the assets folder and decoded (libspng) once; later requests get the same Texture.
// Does not: upload to a GPU. A renderer keeps its own handle in Texture::rendererHandle.
// Errors: a file that is missing, not a PNG, truncated, or larger than kMaxPictureSide on a
// side gives one error line naming the file and the reason, once, and an empty Texture
// (0 x 0) that draws nothing; the game goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace stage {

inline constexpr int kMaxPictureSide = 4096;

struct Texture {
  std::string file;                 // name as asked for, e.g. "Menu.png"
  int width = 0, height = 0;        // full picture size in pixels (the sprite's content size)
  // The smallest rectangle holding every non-transparent pixel, in pixels from the top-left.
  // Empty (0 x 0) for a fully transparent picture: nothing is drawn.
  int trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
  // RGBA, premultiplied alpha, rows top to bottom, covering the rectangle at (pixelsX, pixelsY)
  // that is pixelsWidth wide: the whole picture from decodePng, only the trimmed rectangle for a
  // picture kept by the cache (full-canvas layers are mostly transparent; that is most memory).
  std::vector<uint8_t> pixels;
  int pixelsX = 0, pixelsY = 0, pixelsWidth = 0;
  mutable uint32_t rendererHandle = 0;  // a renderer's texture object, 0 until uploaded
  bool valid() const { return width > 0 && height > 0; }
  // The pixel at (x, y) of the whole picture; it must lie in the kept rectangle.
  const uint8_t* pixelAt(int x, int y) const {
    return &pixels[(static_cast<size_t>(y - pixelsY) * static_cast<size_t>(pixelsWidth) +
                    static_cast<size_t>(x - pixelsX)) * 4];
  }
};

class TextureCache {
 public:
  static TextureCache& instance();
  // Folder the picture names are relative to.
  void setAssetsRoot(std::string folder);
  const std::string& assetsRoot() const { return root_; }
  // The picture of that name, decoded on first use. Never null.
  const Texture* get(const std::string& file);
  // Drops every picture (tests that change the assets folder use this).
  void clear();
  size_t size() const { return textures_.size(); }
  // Decodes a PNG held in memory (no caching); false with a reason on failure.
  static bool decodePng(const std::vector<uint8_t>& bytes, Texture& out, std::string& reason);

 private:
  std::string root_ = "assets";
  std::unordered_map<std::string, std::unique_ptr<Texture>> textures_;
};

}  // namespace stage
