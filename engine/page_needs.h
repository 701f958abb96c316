// stage: what a frame still needs of its pages, the one question every part asks of them.
//
// The renderer (holding a screen it cannot draw yet), the window's fade hold and its scripts'
// settle, the browser's clock hold and the list of families it tells its page to fetch first:
// all of them ask pagesStillNeeded() and nothing else. It only looks; it decodes, uploads and
// waits for nothing. Where a page stands: engine/texture_page.h.
#pragma once

#include <string>
#include <vector>

namespace stage {

class DrawList;
struct Texture;
struct TexturePage;

struct PageNeeds {
  // Pages whose pixels are on their way by themselves (arriving, queued for or on a decoding
  // thread). For a draw list, only those it draws from that are not on the GPU already.
  std::vector<const TexturePage*> coming;
  // For a draw list: pages queued without decoding threads and not decoded yet. They do not
  // come by themselves: the front end decodes them between frames (TextureCache::decodeNext).
  std::vector<const TexturePage*> undecoded;
  // Pages decoded but not all on the GPU yet (only when a renderer uploads).
  std::vector<const TexturePage*> uploading;
  // Pages decoded without some of their parts, which are still coming.
  std::vector<const TexturePage*> partial;
  // For a draw list: its pictures that would be left out if it were drawn now (on a page
  // coming or undecoded, or in a part of a partial page still coming), in the list's order.
  std::vector<const Texture*> pictures;

  // Drawing the list now would wait for a page or leave a picture out.
  bool wouldWait() const { return !coming.empty() || !undecoded.empty() || !pictures.empty(); }
  // It would leave out only pictures of pages still to be decoded here: nothing is downloading.
  bool onlyUndecoded() const;
  // Every page is in and on the GPU (a partial page counts as in: its parts come when they do).
  bool allIn() const { return coming.empty() && uploading.empty(); }
  // The families of the pages still arriving or partial, sorted, comma-separated.
  std::string arrivingFamilies() const;
};

// What drawing `list` still needs, or, with no list, every page the texture cache has in its
// life (the 1x stand-ins included). `uploads`: a renderer sends pages to the GPU (a decoded page
// without its renderer's texture is still uploading then).
PageNeeds pagesStillNeeded(const DrawList* list, bool uploads);

}  // namespace stage
