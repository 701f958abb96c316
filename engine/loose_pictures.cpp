// stage: the texture cache's loose-file mode: each PNG its own page, read and decoded when it
// is first asked for (PictureSource::Single and SingleWhole, see texture_cache.h).
#include "engine/log.h"
#include "engine/picture_decode.h"
#include "engine/texture_cache.h"

namespace stage {

// Stores and returns a texture under the file's name even when reading or decoding fails; it then
// gets no page, and the reason is logged.
const Texture* TextureCache::loadSingle(const std::string& file) {
  auto texture = std::make_unique<Texture>();
  texture->file = file;
  std::vector<uint8_t> bytes;
  DecodedPicture d;
  std::string reason;
  if (!readPictureFile(file, bytes, reason)) {
    logError("picture \"%s\": %s", file.c_str(), reason.c_str());
  } else if (!decodePng(bytes, d, reason)) {
    logError("picture \"%s\": %s", file.c_str(), reason.c_str());
  } else {
    bool whole = source_ == PictureSource::SingleWhole;
    texture->width = d.width;
    texture->height = d.height;
    texture->trimX = whole ? 0 : d.trimX;
    texture->trimY = whole ? 0 : d.trimY;
    texture->trimWidth = whole ? d.width : d.trimWidth;
    texture->trimHeight = whole ? d.height : d.trimHeight;
    if (d.trimWidth > 0) {
      Crop c = singleCrop(d, whole);
      auto page = std::make_unique<TexturePage>();
      page->file = file;
      page->family = file;
      page->width = c.w;
      page->height = c.h;
      page->pixels = cropped(d, c);
      decodedTotal_ += d.pixels.size();
      page->generation = 1;
      // Pixels, size and generation are filled in before this release store, so a thread that
      // loads Ready with acquire sees them complete.
      page->state.store(TexturePage::State::Ready, std::memory_order_release);
      texture->page = page.get();
      // Moves the trimmed corner from picture to page coordinates, as the page begins at the
      // crop's corner: trimX 10 with a crop from 8 gives pageX 2.
      texture->pageX = texture->trimX - c.x;
      texture->pageY = texture->trimY - c.y;
      pages_.push_back(std::move(page));
    } else {
      // Nothing is left after trimming, so no page is made; whole mode set the full size above,
      // which has to go back to zero.
      texture->trimWidth = texture->trimHeight = 0;
    }
  }
  const Texture* raw = texture.get();
  textures_.emplace(file, std::move(texture));
  return raw;
}

}  // namespace stage
