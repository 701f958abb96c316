// Pictures through the texture cache, as the game reads them: any bytes in a .png file give
// either an empty texture or one whose kept pixels match its trimmed rectangle.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "engine/texture_cache.h"

namespace {
std::string folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  stage::setLogSink([](stage::LogLevel, const std::string&, const std::string&) {});
  char pattern[] = "/tmp/salon-picture-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  stage::TextureCache::instance().setAssetsRoot(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(folder + "/fuzz.png", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  stage::TextureCache& cache = stage::TextureCache::instance();
  cache.clear();
  const stage::Texture* t = cache.get("fuzz.png");
  if (!t) std::abort();
  if (t->valid()) {
    if (t->width > stage::kMaxPictureSide || t->height > stage::kMaxPictureSide) std::abort();
    if (t->trimX < 0 || t->trimY < 0 || t->trimX + t->trimWidth > t->width ||
        t->trimY + t->trimHeight > t->height)
      std::abort();
    size_t rows = t->pixelsWidth ? t->pixels.size() / 4 / static_cast<size_t>(t->pixelsWidth) : 0;
    if (t->trimWidth > 0 &&
        (t->pixels.size() % 4 != 0 || t->pixelsX > t->trimX || t->pixelsY > t->trimY ||
         t->pixelsX + t->pixelsWidth < t->trimX + t->trimWidth ||
         static_cast<size_t>(t->pixelsY) + rows < static_cast<size_t>(t->trimY + t->trimHeight)))
      std::abort();
    // Premultiplied: no colour brighter than its alpha.
    for (size_t i = 0; i + 3 < t->pixels.size(); i += 4)
      if (t->pixels[i] > t->pixels[i + 3] || t->pixels[i + 1] > t->pixels[i + 3] ||
          t->pixels[i + 2] > t->pixels[i + 3])
        std::abort();
  } else if (!t->pixels.empty()) {
    std::abort();
  }
  return 0;
}
