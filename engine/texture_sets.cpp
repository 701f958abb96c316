// stage: the texture cache's choice of picture set: 1x or 2x by the surface, the 2048-page copy
// of 2x for a small GPU, and reading the set's page index (a refused or missing one: the other
// set, else the loose pictures).
#include "engine/assets.h"
#include "engine/page_index.h"
#include "engine/page_index_format.h"
#include "engine/texture_cache.h"

namespace stage {

void TextureCache::chooseSet(int surfaceWidthPixels) {
  int d = surfaceWidthPixels > kSharpSetWidth ? 2 : 1;
  if (d == wantedDensity_) return;
  wantedDensity_ = d;
  if (indexRead_ && source_ == PictureSource::Pages && density_ != d) clear();
}

void TextureCache::setMaxTextureSide(int side) {
  bool large = side >= kLargePageSide;
  if (large == (maxTextureSide_ >= kLargePageSide)) return;
  maxTextureSide_ = side;
  if (indexRead_ && source_ == PictureSource::Pages && density_ == 2) clear();
}

void TextureCache::loadIndex() {
  indexRead_ = true;
  assetsSeen_ = assetsGeneration();
  source_ = wanted_;
  if (source_ != PictureSource::Pages) return;
  // The set asked for, or the other one when only that was installed (a browser fetches one).
  // The 2x set comes on 4096 pages and, for a GPU that takes no more, on 2048 ones.
  std::vector<std::pair<int, std::string>> sets;
  for (int d : {wantedDensity_, 3 - wantedDensity_}) {
    if (d != wantedDensity_ && !otherSet_) break;
    // Pages the GPU cannot take would draw nothing: a small GPU never uses the large ones.
    if (d == 2 && maxTextureSide_ < kLargePageSide) sets.emplace_back(2, "pages/2x-2048/");
    else sets.emplace_back(d, "pages/" + std::to_string(d) + "x/");
  }
  for (auto& [d, folder] : sets) {
    std::vector<uint8_t> bytes;
    if (readAsset(folder + page_index::kFileName, bytes) != AssetRead::Ok) continue;
    PageIndex index;
    // A refused index (another version, or not one at all) was named once by the reader; the
    // game goes on as without it: the other set, else the loose pictures.
    if (!readPageIndex(std::string(bytes.begin(), bytes.end()), assetPath(folder + page_index::kFileName), folder, d,
                       index))
      continue;
    density_ = d;
    setFolder_ = folder;
    for (auto& page : index.pages) {
      families_[page->family].push_back(page.get());
      pages_.push_back(std::move(page));
    }
    for (auto& [name, t] : index.pictures) textures_[name] = std::move(t);
    return;
  }
  source_ = PictureSource::Single;
}

}  // namespace stage
