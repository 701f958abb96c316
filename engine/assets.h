// stage: the assets, every file the engine reads, through one hook.
//
// Owns: the assets folder, the reader that turns an asset's name (relative to that folder,
// e.g. "pages/1x/spa-0.png") into its bytes, and the size limit of a whole read. Pictures (the
// texture cache: the page index, the pages and their parts, loose pictures), particle
// definitions and, on the front ends, the sounds are all read here; the engine opens no file
// anywhere else.
// The default reader reads the folder's plain files. A front end whose assets live somewhere
// else (an APK's assets, memory) hands in its own with setAssetReader().
// Threads: the texture cache's decoding threads read pages while the main thread reads other
// files: a reader must be safe to call from several threads at once (the folder reader is).
// Changing the folder or the reader is for the main thread, with no decoding under way (the
// texture cache stops its threads first: setAssetsRoot, clear).
// Caches of what was read (pictures, particle definitions) start afresh when either changes:
// assetsGeneration() tells them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stage {

// The most a whole read gives by default: far above the largest page or sound, so only a
// broken or hostile file meets it.
inline constexpr size_t kMaxAssetBytes = size_t{256} << 20;

class AssetReader {
 public:
  virtual ~AssetReader() = default;
  // The whole asset into `bytes`. False when it is not there or cannot be read.
  virtual bool read(const std::string& name, std::vector<uint8_t>& bytes) = 0;
  // Whether the asset is there now (a browser's files arrive while the game plays).
  virtual bool exists(const std::string& name) = 0;
  // Its size in bytes, when the reader can tell without reading it (false: it cannot, or the
  // asset is not there): a file over the limit is then refused unread.
  virtual bool size(const std::string&, uint64_t&) { return false; }
  // `count` bytes from `offset` (from the end when `fromEnd`), fewer where the file is shorter:
  // how a page's PNG header and end are looked at before it is decoded. The default reads the
  // whole asset; a reader that can seek does better.
  virtual bool readSpan(const std::string& name, uint64_t offset, size_t count, bool fromEnd,
                        std::vector<uint8_t>& bytes);
};

// Plain files under a folder.
class FolderReader : public AssetReader {
 public:
  explicit FolderReader(std::string folder) : folder_(std::move(folder)) {}
  bool read(const std::string& name, std::vector<uint8_t>& bytes) override;
  bool exists(const std::string& name) override;
  bool size(const std::string& name, uint64_t& bytes) override;
  bool readSpan(const std::string& name, uint64_t offset, size_t count, bool fromEnd,
                std::vector<uint8_t>& bytes) override;

 private:
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

// The folder asset names are relative to (default "assets"). Without a reader of its own,
// its plain files are read.
void setAssetsFolder(std::string folder);
const std::string& assetsFolder();
// Where an asset is, as error lines name it: the folder and the name.
std::string assetPath(const std::string& name);
// A reader of the front end's own; null goes back to the folder's files.
void setAssetReader(std::shared_ptr<AssetReader> reader);
// Changes with every setAssetsFolder() and setAssetReader().
uint64_t assetsGeneration();

enum class AssetRead : uint8_t { Ok, Unreadable, TooLarge };
// The whole asset, refused beyond maxBytes (its size is asked first, so a huge file is not read
// where the reader can tell).
AssetRead readAsset(const std::string& name, std::vector<uint8_t>& bytes, size_t maxBytes = kMaxAssetBytes);
bool assetExists(const std::string& name);
bool readAssetSpan(const std::string& name, uint64_t offset, size_t count, bool fromEnd,
                   std::vector<uint8_t>& bytes);

}  // namespace stage
