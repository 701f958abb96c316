/*
 * Turns asset names into bytes through the installed reader, falling back to plain files in a
 * folder. One shared state holds the folder, both readers and a generation counter; its lock
 * guards copying or replacing them and is not held during a file read. The free read functions
 * each take their own pointer to the current reader and then work on it unlocked. Replacing the
 * folder or the reader raises the counter, which tells caches that what they hold is stale.
 */
#include "engine/assets.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace stage {

namespace {
// Where [start, end) of a file of n bytes the span lies, cut to the file.
struct Span {
  uint64_t start, end;
};
// With fromEnd, offset counts back from the end of the file to where the span stops: n 100, offset
// 10, count 20 gives [70, 90), and count 200 gives [0, 90). Forward, offset 90 with count 20 gives
// [90, 100). An offset past the file gives an empty span, not an error.
Span spanIn(uint64_t n, uint64_t offset, size_t count, bool fromEnd) {
  uint64_t start = fromEnd ? (offset + count > n ? 0 : n - offset - count) : std::min(offset, n);
  uint64_t end = fromEnd ? (offset > n ? 0 : n - offset) : std::min(n, start + count);
  return {start, std::max(start, end)};
}
}  // namespace

bool AssetReader::readSpan(const std::string& name, uint64_t offset, size_t count, bool fromEnd,
                           std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> all;
  if (!read(name, all)) return false;
  auto [start, end] = spanIn(all.size(), offset, count, fromEnd);
  bytes.assign(all.begin() + static_cast<std::ptrdiff_t>(start), all.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}

bool FolderReader::read(const std::string& name, std::vector<uint8_t>& bytes) {
  std::ifstream in(path(name), std::ios::binary);
  if (!in) return false;
  // In large blocks, not byte by byte: a page is megabytes.
  bytes.clear();
  constexpr size_t kBlock = size_t{1} << 16;
  for (;;) {
    // Grows by a block, then trims to what arrived: 100000 bytes take one read of 65536 and a
    // short one of 34464. The short read puts the stream in a failed state, which ends the loop; a
    // file of exactly 65536 bytes needs a second pass that reads nothing.
    size_t at = bytes.size();
    bytes.resize(at + kBlock);
    in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(kBlock));
    bytes.resize(at + static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  return true;
}

bool FolderReader::exists(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(path(name), error);
}

bool FolderReader::size(const std::string& name, uint64_t& bytes) {
  std::ifstream in(path(name), std::ios::binary | std::ios::ate);
  if (!in) return false;
  auto end = in.tellg();
  if (end < 0) return false;
  bytes = static_cast<uint64_t>(end);
  return true;
}

bool FolderReader::readSpan(const std::string& name, uint64_t offset, size_t count, bool fromEnd,
                            std::vector<uint8_t>& bytes) {
  std::ifstream in(path(name), std::ios::binary | std::ios::ate);
  if (!in) return false;
  auto endAt = in.tellg();
  if (endAt < 0) return false;
  auto [start, end] = spanIn(static_cast<uint64_t>(endAt), offset, count, fromEnd);
  bytes.resize(static_cast<size_t>(end - start));
  in.seekg(static_cast<std::streamoff>(start));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The file may have shrunk since its length was taken, so only the bytes that arrived are kept.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return true;
}

namespace {

struct Assets {
  std::mutex lock;
  std::string folder = "assets";
  std::shared_ptr<AssetReader> own;     // the front end's, when it gave one
  std::shared_ptr<AssetReader> folderReader = std::make_shared<FolderReader>("assets");
  std::atomic<uint64_t> generation{1};
};

// Never destroyed: the texture cache's threads may still read while statics go at exit.
Assets& assets() {
  static Assets* a = new Assets;
  return *a;
}

// A copy of the reader in use: it stays alive for the read even if it is replaced meanwhile.
std::shared_ptr<AssetReader> reader() {
  Assets& a = assets();
  std::lock_guard<std::mutex> guard(a.lock);
  return a.own ? a.own : a.folderReader;
}

}  // namespace

void setAssetsFolder(std::string folder) {
  Assets& a = assets();
  std::lock_guard<std::mutex> guard(a.lock);
  // Copies the folder before the next line moves it; in the other order the reader would get a
  // moved-from string. While a front end's reader is set, reads still go to that one.
  a.folderReader = std::make_shared<FolderReader>(folder);
  a.folder = std::move(folder);
  ++a.generation;
}

const std::string& assetsFolder() { return assets().folder; }

std::string assetPath(const std::string& name) {
  Assets& a = assets();
  std::lock_guard<std::mutex> guard(a.lock);
  return a.folder + "/" + name;
}

void setAssetReader(std::shared_ptr<AssetReader> r) {
  Assets& a = assets();
  std::lock_guard<std::mutex> guard(a.lock);
  a.own = std::move(r);
  ++a.generation;
}

uint64_t assetsGeneration() { return assets().generation.load(std::memory_order_acquire); }

AssetRead readAsset(const std::string& name, std::vector<uint8_t>& bytes, size_t maxBytes) {
  bytes.clear();
  std::shared_ptr<AssetReader> r = reader();
  uint64_t n = 0;
  // A reader that cannot tell the size falls through to the full read and is checked afterwards;
  // exactly maxBytes still passes.
  if (r->size(name, n) && n > maxBytes) return AssetRead::TooLarge;
  if (!r->read(name, bytes)) return AssetRead::Unreadable;
  // It may have grown between the two looks.
  if (bytes.size() > maxBytes) {
    bytes.clear();
    return AssetRead::TooLarge;
  }
  return AssetRead::Ok;
}

bool assetExists(const std::string& name) { return reader()->exists(name); }

bool readAssetSpan(const std::string& name, uint64_t offset, size_t count, bool fromEnd,
                   std::vector<uint8_t>& bytes) {
  return reader()->readSpan(name, offset, count, fromEnd, bytes);
}

}  // namespace stage
