// stage: the texture cache, pictures by name and the texture pages they live on.
//
// Owns: one Texture record per picture name asked for (kept for the life of the cache, so
// sprites may hold plain pointers) and the TexturePages that hold the pixels.
// Where pictures come from (every file through the assets seam, engine/assets.h):
//   - Pages (used whenever the assets have a pages/<set>/index.txt it reads; one it refuses is
//     as none, its one error line said): tools/assetgen packed
//     the trimmed pictures of each screen family into a few pages; the index gives each name its
//     page, rectangle, offset and full size. Two sets exist: 1x, and 2x for surfaces wider than
//     kSharpSetWidth device pixels (chooseSet). A picture reports its size in 1x units either way.
//     The index is read by engine/page_index.cpp (its format: engine/page_index_format.h).
//   - Single: each PNG file is its own page (trimmed, with a one-pixel rim); SingleWhole keeps
//     every picture whole. Both keep everything until clear(): they are how it was measured
//     before pages, and what tests with a folder of loose PNGs use (engine/loose_pictures.cpp).
// Loading: asking for a picture on a page queues that page and then every other page of its
// family on a small pool of threads, and returns at once (the size is in the index). Whoever
// needs pixels waits for that page only (pixels()); finishLoading() waits for everything queued
// (tests and tools; the game itself never waits to ask: status(), engine/page_needs.h). The
// life a page lives: engine/texture_page.h, and engine/README.md, "How a page lives".
// Giving back: pages stay resident after the scene that used them is released, as long as all
// resident pages fit the texture budget (counted in the GPU bytes of each page's format); when
// they do not, collect() (the scene manager calls it when a scene is released) and the queuing
// of a new family give back the families no sprite or emitter holds, least recently wanted
// first. A renderer watches TexturePage::generation to drop its copy too. With a budget of 0 a
// family goes as soon as nothing holds it. dropPixels() lets a renderer free the CPU copy
// right after uploading it (pixels() decodes it again if it is ever needed).
// Errors: a name that is not in the index, a file that is missing, not a PNG, truncated, or
// larger than kMaxPictureSide gives one error line naming the picture and the reason, once,
// and an empty Texture (0 x 0) that draws nothing; the game goes on. A page is looked at when
// it is first queued (its PNG header's size against the index, and that the file is whole), so
// a broken page is named then by every front end, drawn or not; damage further in is named when
// its decoding fails. An index line whose numbers do not fit, or whose rectangle leaves its
// page, is one error naming the picture, which is then empty.
// Stand-ins: while pictures are arriving, a 2x cache draws a shown picture whose page is still
// coming from its 1x page once that is here (sharpen(), between frames), and re-points it to its
// own page once that is uploaded; the 1x page is given back then. Only the page, its place and
// the density change: sizes stay in 1x units, so nothing moves (engine/texture_stand_ins.cpp).
// Decoding: engine/picture_decode.h.
// Threads: everything here is called on the main thread; only reading and decoding pages runs
// on the pool, whose queue and page states are under the cache's lock (texture_decoding.cpp).
// The concerns' files: texture_cache.cpp (records), texture_sets.cpp, texture_decoding.cpp,
// texture_budget.cpp, texture_arrivals.cpp, texture_stand_ins.cpp, loose_pictures.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/picture_decode.h"
#include "engine/texture_page.h"

namespace stage {

// Surfaces wider than this many device pixels draw from the 2x set when there is one.
inline constexpr int kSharpSetWidth = 1000;
inline constexpr int kLargePageSide = 4096;

enum class PictureSource : uint8_t { Pages, Single, SingleWhole };

// Texture budgets, by the set in use: the most a frame may hold, so that the pages of the
// busiest fade (the wardrobe's with the menu's, which both have to be there anyway) fit with
// the menu, visited between every activity, never leaving. 1x (small or old devices): 32 MB,
// 21 MB for that fade. 2x (surfaces over kSharpSetWidth pixels, i.e. most phones): 48 MB, the
// most we let a phone's frame hold beside its screen's own buffers; that fade takes 44 MB of
// it, the set being mostly 16 bits a pixel. With less, the menu would go while an activity
// runs and come back decoded and uploaded again.
inline constexpr size_t kTextureBudget1x = size_t{32} << 20;
inline constexpr size_t kTextureBudget2x = size_t{48} << 20;

class TextureCache {
 public:
  static TextureCache& instance();
  TextureCache() = default;
  ~TextureCache();
  // Points the assets (engine/assets.h) at a folder and starts afresh (clear()). A new
  // folder or reader set there directly is seen at the next get(), which starts afresh too.
  void setAssetsRoot(std::string folder);
  const std::string& assetsRoot() const;
  // Where pictures come from (default Pages, which falls back to Single without an index).
  void setSource(PictureSource source);
  PictureSource source() const;
  // Picks the 1x or 2x set for a drawing surface this many device pixels wide.
  void chooseSet(int surfaceWidthPixels);
  // The largest texture side the GPU takes (a renderer says so when it starts): the 2x set
  // on 4096 pages needs kLargePageSide, else its 2048 copy (pages/2x-2048) is used.
  void setMaxTextureSide(int side);
  int density() const { return density_; }
  // Decoding threads (0: pages are decoded on the main thread when first needed, as in a
  // browser without threads). Default: a few, fewer than the machine's cores.
  void setLoaderThreads(unsigned n);
  // Run first on each loader thread started from now on: a front end can lower the threads'
  // priority there, so decoding a screen's pages takes the time the frames leave.
  void setLoaderThreadStart(std::function<void()> start) { loaderStart_ = std::move(start); }

  // The picture of that name. Never null. Its page is queued, not waited for.
  const Texture* get(const std::string& file);
  // The page's pixels, waiting for (or doing) the decoding if need be. Empty on failure.
  const std::vector<uint8_t>& pixels(const TexturePage* page);
  // Waits until every queued page is decoded.
  void finishLoading();
  // Where the page stands in its life (engine/texture_page.h); a stand-in page too. Only looks.
  PageStatus status(const TexturePage* page) const;
  // Every page not Absent, this cache's and its stand-ins', with its status.
  void eachPageInLife(const std::function<void(const TexturePage&, PageStatus)>& each) const;
  // True while the page's pixels are on their way by themselves (coming(status(page))): it is
  // queued or being decoded on a loader thread, or its file has not arrived yet
  // (setPicturesArriving). Asking for its pixels now would wait, or give nothing. Without
  // threads a queued page whose file is here is not pending: it is decoded when it is drawn.
  bool pending(const TexturePage* page) const;
  // The same for one picture: its page is pending, or the page is partial and the picture's
  // part has not come yet.
  bool pending(const Texture* picture) const;
  // A browser downloads the pictures of later screens while the first one plays: until this is
  // set back to false, a page whose file is not there yet stays queued and draws nothing,
  // instead of failing. Meant for front ends without loader threads.
  void setPicturesArriving(bool arriving);
  // While pictures are arriving, a file found missing counts as missing until the front end
  // says files may have come (a package landed, or once a frame): the status questions of a
  // frame then look each missing file up at most once, and a file found stays found.
  void filesArrived();
  // Called (while pictures are arriving) with the file of each page that is queued before its
  // file is there, so a browser can fetch what the screen wants first. Null: nobody asks.
  void setPageWanted(std::function<void(const std::string& file)> wanted) { pageWanted_ = std::move(wanted); }
  // Without threads: decodes the next queued page here and says whether there was one (a
  // front end calls it between frames so the rest of a screen's pages come a frame at a time).
  bool decodeNext();
  // Between frames while pictures are arriving (2x set only): each held picture whose page is
  // still coming is drawn from its page of the 1x set once that is decoded, and goes back to its
  // own page once that is resident and uploaded (rendererHandle); 1x pages nobody draws any more
  // are given back. Decodes at most one 1x page per call, as decodeNext() does.
  void sharpen();
  // Held pictures drawn from a 1x stand-in now, and the 1x pages decoded or on their way for them.
  size_t standInCount() const { return ownPlaces_.size(); }
  std::vector<const TexturePage*> standInPages() const;
  // Gives back, least recently wanted first, the families no held picture needs until the
  // resident pages fit the budget (Pages source only).
  void collect();
  // Bytes of GPU texture memory the resident pages may take (see kTextureBudget1x); pages a
  // held picture needs stay even beyond it. Until it is set, the default of the set in use.
  void setTextureBudget(size_t bytes);
  size_t textureBudget() const;
  // GPU bytes of the pages resident or on their way, the 1x stand-ins included.
  size_t residentTextureBytes() const;
  // Frees a page's CPU copy once a renderer has its own.
  void dropPixels(const TexturePage* page);
  // Drops every picture and page (tests that change the assets folder use this). Pictures
  // still held keep their records, emptied, until they are let go.
  void clear();
  // How many times the cache has dropped its pages: a renderer holding textures for pages it
  // saw before a change of this frees those textures without touching the pages, which are gone.
  uint64_t clears() const { return clears_; }

  size_t size() const { return textures_.size(); }
  // Pages whose pixels are decoded or on their way, and their bytes.
  std::vector<const TexturePage*> residentPages() const;
  size_t residentBytes() const;
  // Pixels decoded since the cache was made or cleared (bytes of RGBA), for benchmarks.
  uint64_t decodedBytesTotal() const { return decodedTotal_; }

  // Decodes a PNG held in memory (no caching); false with a reason on failure.
  static bool decodePng(const std::vector<uint8_t>& bytes, DecodedPicture& out, std::string& reason) {
    return stage::decodePng(bytes, out, reason);
  }

 private:
  // ---- records (texture_cache.cpp): every name asked for, the pages, where each stands ----
  TexturePage* mutablePage(const TexturePage* p) { return const_cast<TexturePage*>(p); }
  bool owns(const TexturePage* page) const;
  uint64_t assetsSeen_ = 0;  // assetsGeneration() when the index was looked for
  uint64_t clears_ = 0;
  std::unordered_map<std::string, std::unique_ptr<Texture>> textures_;
  std::vector<std::unique_ptr<Texture>> retired_;  // cleared while held: kept, drawing nothing
  std::vector<std::unique_ptr<TexturePage>> pages_;
  std::unordered_map<std::string, std::vector<TexturePage*>> families_;

  // ---- the set in use (texture_sets.cpp) ----
  // Reads the index of the set wanted, else (otherSet_) of the other one; a refused index is as
  // a missing one. Without any, the loose pictures.
  void loadIndex();
  PictureSource wanted_ = PictureSource::Pages;
  PictureSource source_ = PictureSource::Pages;  // what is in use after the index was looked for
  bool indexRead_ = false;
  int density_ = 1, wantedDensity_ = 1;
  bool otherSet_ = true;  // without the set wanted, the other one is used
  int maxTextureSide_ = kLargePageSide;
  std::string setFolder_;  // e.g. "pages/2x/", the set in use

  // ---- decoding (texture_decoding.cpp): the pool, a queue of pages and the threads ----
  void queue(TexturePage* page, bool first);
  // Looks at a page's file(s) before it is first queued: the PNG header's size against the
  // index and a whole file. A broken page fails at once, its error said.
  void check(TexturePage* page);
  std::string checkFiles(const TexturePage* page) const;
  // Says the errors of pages that failed on a loader thread and were not said yet.
  void sayFailures();
  void decodePage(TexturePage* page);
  bool decodeParts(TexturePage* page, std::string& reason);
  void startThreads();
  void stopThreads();
  std::atomic<uint64_t> decodedTotal_{0};
  unsigned threadsWanted_ = static_cast<unsigned>(-1);  // -1: the default
  std::function<void()> loaderStart_;
  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable work_, done_;
  std::deque<TexturePage*> queue_;
  bool stopping_ = false;

  // ---- the budget (texture_budget.cpp) ----
  // Gives back families nobody holds, least recently wanted first and none wanted since the
  // last collect() when `sparing` is set, until `incoming` more bytes fit the budget.
  void makeRoom(size_t incoming, const std::string& sparing);
  void unload(TexturePage* page);
  uint64_t clock_ = 1;  // advanced by each collect()
  size_t budget_ = 0;
  bool budgetSet_ = false;

  // ---- pictures arriving (texture_arrivals.cpp) ----
  // Still waiting for the page's file (or one of its parts) to arrive.
  bool waitingForFile(const TexturePage* page) const;
  bool filesMissing(const TexturePage* page) const;
  // Not one of a page's parts is here yet (a page in parts with some decodes partially).
  bool allPartsMissing(const TexturePage* page) const;
  // The rectangle of the page (pixels) lies in no part that came: a partial page cannot draw it.
  static bool rectMissing(const TexturePage* page, int x, int y, int w, int h);
  // A partial page whose missing parts have all come: decoded again, whole. False when none.
  bool completeNext();
  // Whether the file is here, as remembered (see filesArrived), else looked up; lookAgain()
  // looks in any case (decoding a page in parts) and remembers the answer.
  bool fileHere(const std::string& file) const;
  bool lookAgain(const std::string& file) const;
  void forgetArrivalsOfOtherAssets() const;  // under arrivalsLock_: a new folder or reader
  bool arriving_ = false;
  // Files found here, and found missing since the last filesArrived(); loader threads decoding
  // parts write them too.
  mutable std::mutex arrivalsLock_;
  mutable uint64_t arrivalsOf_ = 0;  // assetsGeneration() they were found in
  mutable std::unordered_set<std::string> here_, missing_;
  std::function<void(const std::string&)> pageWanted_;

  // ---- stand-ins (texture_stand_ins.cpp) ----
  // Where a picture is drawn from: what a stand-in changes and gives back.
  struct Placement {
    const TexturePage* page = nullptr;
    int pageX = 0, pageY = 0, trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0, density = 1;
  };
  static Placement placementOf(const Texture& t);
  static void place(Texture& t, const Placement& at);
  // The page a picture belongs on, whether it is on a stand-in now or not.
  const TexturePage* ownPage(const Texture* t) const;
  // The 1x cache, made the first time a stand-in is looked for (null when there is no 1x set).
  TextureCache* standIns();
  // How that cache is made: pages with the same life as any cache's, set up for stand-ins.
  struct StandInsOf {};
  explicit TextureCache(StandInsOf);
  // The 1x set's cache of stand-ins (see sharpen()) and each picture on one, with its own place.
  std::unique_ptr<TextureCache> standIns_;
  bool standInsLooked_ = false;
  std::unordered_map<Texture*, Placement> ownPlaces_;

  // ---- loose pictures (loose_pictures.cpp) ----
  const Texture* loadSingle(const std::string& file);
};

}  // namespace stage
