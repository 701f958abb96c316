// Pictures through the texture cache, as the game reads them: any bytes in a .png file give
// either an empty picture or one whose page holds its trimmed rectangle in premultiplied pixels.
// The file is served from memory, as a front end's own reader would.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/texture_cache.h"
#include "tests/support/memory_assets.h"

namespace {
std::shared_ptr<salon_test::MemoryAssets> files;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  stage::setLogSink([](stage::LogLevel, const std::string&, const std::string&) {});
  files = std::make_shared<salon_test::MemoryAssets>();
  stage::setAssetReader(files);
  stage::TextureCache::instance().setLoaderThreads(0);  // decoded here, so a run repeats
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  files->put("fuzz.png", std::string(reinterpret_cast<const char*>(data), size));
  stage::TextureCache& cache = stage::TextureCache::instance();
  cache.clear();
  const stage::Texture* t = cache.get("fuzz.png");
  if (!t) std::abort();
  if (t->valid()) {
    if (t->width > stage::kMaxPictureSide || t->height > stage::kMaxPictureSide) std::abort();
    if (t->trimX < 0 || t->trimY < 0 || t->trimX + t->trimWidth > t->width ||
        t->trimY + t->trimHeight > t->height)
      std::abort();
    if (t->trimWidth > 0) {
      const stage::TexturePage* page = t->page;
      if (!page) std::abort();
      if (t->pageX < 0 || t->pageY < 0 || t->pageX + t->trimWidth > page->width ||
          t->pageY + t->trimHeight > page->height)
        std::abort();
      // Decoding may still fail past the header (a cut file): then there are no pixels at all.
      const std::vector<uint8_t>& px = cache.pixels(page);
      if (!px.empty() &&
          px.size() != static_cast<size_t>(page->width) * static_cast<size_t>(page->height) * 4)
        std::abort();
      // Premultiplied: no colour brighter than its alpha.
      for (size_t i = 0; i + 3 < px.size(); i += 4)
        if (px[i] > px[i + 3] || px[i + 1] > px[i + 3] || px[i + 2] > px[i + 3]) std::abort();
    }
  } else if (t->page) {
    std::abort();
  }
  return 0;
}
