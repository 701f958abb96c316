// The assets seam: the folder's files and a reader of a front end's own give the same bytes, the
// same spans of a file and the same refusal of a file over the limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "tests/support/memory_assets.h"

namespace {

namespace fs = std::filesystem;

// The fixture keeps the same ten digits twice, in a temporary folder and in a MemoryAssets, and
// bothReaders() runs one set of expectations against each. The switch between them goes through
// free functions whose settings outlast a test, so TearDown() has to put them back.
class Assets : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("salon_assets_" + std::to_string(getpid()));
    fs::create_directories(folder_);
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before a test reads it.
    std::ofstream(folder_ / "ten.bin", std::ios::binary) << kTen;
    memory_->put("ten.bin", kTen);
  }
  void TearDown() override {
    stage::setAssetReader(nullptr);
    stage::setAssetsFolder(SALON_TEST_ASSETS_DIR);
    fs::remove_all(folder_);
  }
  // Runs `check` once reading the folder's file, once reading the same bytes from memory.
  template <class Check>
  void bothReaders(Check check) {
    stage::setAssetsFolder(folder_.string());
    // A null reader makes the folder the source again, which matters when an earlier call left the
    // memory reader set.
    stage::setAssetReader(nullptr);
    check("folder");
    stage::setAssetReader(memory_);
    check("memory");
  }

  static constexpr const char* kTen = "0123456789";
  fs::path folder_;
  std::shared_ptr<salon_test::MemoryAssets> memory_ = std::make_shared<salon_test::MemoryAssets>();
};

TEST_F(Assets, SpansFromTheStartAndFromTheEndStopAtTheFile) {
  // From the end, `offset` counts the bytes skipped at the tail and the span ends there: offset 2
  // with count 4 leaves out "89" and gives "4567", while offset 8 has just "01" left to give.
  struct {
    uint64_t offset;
    size_t count;
    bool fromEnd;
    std::string bytes;
  } cases[] = {
      {0, 4, false, "0123"}, {8, 4, false, "89"},  {10, 4, false, ""},  {12, 4, false, ""},
      {0, 4, true, "6789"},  {2, 4, true, "4567"}, {8, 4, true, "01"},  {10, 4, true, ""},
      {20, 4, true, ""},     {0, 10, true, kTen},  {0, 99, false, kTen},
  };
  bothReaders([&](const char* reader) {
    for (auto& c : cases) {
      std::vector<uint8_t> got;
      // A span that is empty because it lies past the file still succeeds; false is kept for a
      // file that is missing.
      ASSERT_TRUE(stage::readAssetSpan("ten.bin", c.offset, c.count, c.fromEnd, got)) << reader;
      EXPECT_EQ(std::string(got.begin(), got.end()), c.bytes)
          << reader << ": " << c.count << " bytes at " << c.offset << (c.fromEnd ? " from the end" : "");
    }
    std::vector<uint8_t> got;
    EXPECT_FALSE(stage::readAssetSpan("missing.bin", 0, 4, false, got)) << reader;
  });
}

TEST_F(Assets, AWholeReadIsRefusedOverTheLimitAndAMissingFileIsUnreadable) {
  bothReaders([&](const char* reader) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(stage::readAsset("ten.bin", bytes, 10), stage::AssetRead::Ok) << reader;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kTen) << reader;
    // The limit is inclusive: ten bytes pass at 10 and fail at 9. `bytes` still holds the digits
    // of the read before, so finding it empty shows that the refusal cleared it.
    EXPECT_EQ(stage::readAsset("ten.bin", bytes, 9), stage::AssetRead::TooLarge) << reader;
    EXPECT_TRUE(bytes.empty()) << reader << ": nothing of a refused file is given";
    EXPECT_EQ(stage::readAsset("missing.bin", bytes), stage::AssetRead::Unreadable) << reader;
    EXPECT_TRUE(stage::assetExists("ten.bin")) << reader;
    EXPECT_FALSE(stage::assetExists("missing.bin")) << reader;
  });
}

}  // namespace
