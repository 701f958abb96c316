// The page index through the texture cache, as the game reads it: any bytes in index.txt give
// pictures whose rectangles lie on their pages and within the pictures themselves, or none.
// The index is served from memory, as a front end's own reader would.
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/texture_cache.h"
#include "tests/support/memory_assets.h"

namespace {
std::shared_ptr<salon_test::MemoryAssets> files;

bool within(long long at, long long size, long long limit) { return at >= 0 && size >= 0 && at + size <= limit; }

void check(const stage::Texture* t) {
  if (!t) std::abort();
  if (t->width < 0 || t->height < 0 || t->trimWidth < 0 || t->trimHeight < 0) std::abort();
  long long d = t->density;
  if (d != 1) std::abort();
  if (!within(t->trimX, t->trimWidth, (t->width + 1LL) * d) || !within(t->trimY, t->trimHeight, (t->height + 1LL) * d))
    std::abort();
  if (const stage::TexturePage* page = t->page) {
    if (page->width <= 0 || page->height <= 0 || page->width > stage::kMaxPictureSide ||
        page->height > stage::kMaxPictureSide)
      std::abort();
    if (t->trimWidth == 0 || t->trimHeight == 0) std::abort();
    if (!within(t->pageX, t->trimWidth, page->width) || !within(t->pageY, t->trimHeight, page->height)) std::abort();
    for (const stage::TexturePage::Part& part : page->parts)
      if (part.x < 0 || part.y < 0 || part.x >= page->width || part.y >= page->height) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  stage::setLogSink([](stage::LogLevel, const std::string&, const std::string&) {});
  files = std::make_shared<salon_test::MemoryAssets>();
  stage::setAssetReader(files);
  stage::TextureCache::instance().setLoaderThreads(0);  // nothing decoded behind our back
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  files->put("pages/1x/index.txt", text);
  stage::TextureCache& cache = stage::TextureCache::instance();
  cache.clear();
  check(cache.get("not-in-the-index.png"));
  // Every name the input's picture lines give, as the reader would quote it.
  std::istringstream lines(text);
  std::string line;
  for (int n = 0; std::getline(lines, line) && n < 64;) {
    std::istringstream words(line);
    std::string kind, name;
    if (!(words >> kind) || kind != "picture" || !(words >> std::quoted(name))) continue;
    check(cache.get(name));
    ++n;
  }
  return 0;
}
