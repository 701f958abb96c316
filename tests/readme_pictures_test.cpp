// The README's pictures (docs/pictures) must show the game as it is drawn now: they are painted
// afresh with the same script and compared. When the art changes, the script is run again.
#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* kRemake = "scripts/readme-pictures.sh";

struct Picture {
  size_t width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

bool readPng(const std::string& path, Picture& out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.empty()) return false;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr ihdr{};
  size_t size = 0;
  bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok) {
    out.width = ihdr.width;
    out.height = ihdr.height;
    out.rgba.resize(size);
    ok = spng_decode_image(ctx, out.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0;
  }
  spng_ctx_free(ctx);
  return ok;
}

// Share of pixels whose colour is visibly off (more than 48 in a channel): a few are the
// colour reduction's dither, a changed drawing moves many.
double changedShare(const Picture& a, const Picture& b) {
  size_t changed = 0, pixels = a.width * a.height;
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c])) > 48) {
        ++changed;
        break;
      }
  return pixels ? double(changed) / double(pixels) : 1.0;
}

TEST(ReadmePictures, AreInStepWithTheArt) {
  std::string fresh = testing::TempDir() + "readme_pictures_" + std::to_string(getpid());
  std::string cmd = std::string(SALON_SOURCE_DIR) + "/" + kRemake + " --build " + SALON_BUILD_DIR +
                    " --assets " + SALON_TEST_ASSETS_DIR + " --out " + fresh + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  for (const char* name : {"home", "spa", "studio", "wardrobe"}) {
    SCOPED_TRACE(name);
    Picture kept, now;
    std::string keptPath = std::string(SALON_SOURCE_DIR) + "/docs/pictures/" + name + ".png";
    ASSERT_TRUE(readPng(keptPath, kept)) << keptPath << " is missing: run " << kRemake;
    ASSERT_TRUE(readPng(fresh + "/" + name + ".png", now));
    ASSERT_EQ(kept.width, now.width) << "run " << kRemake;
    ASSERT_EQ(kept.height, now.height) << "run " << kRemake;
    double share = changedShare(kept, now);
    EXPECT_LT(share, 0.002) << keptPath << " is out of step with the art (" << share * 100
                           << "% of it differs): run " << kRemake << " and commit docs/pictures";
    std::remove((fresh + "/" + name + ".png").c_str());
  }
  rmdir(fresh.c_str());
}

}  // namespace
