// The README's pictures (docs/pictures) must show the game as it is drawn now: they are painted
// afresh with the same script and compared. When the art changes, the script is run again.
// And salon-preview, which paints them and the review sheets, draws its wide shots from the 2x
// pictures, as a sharp screen does.
#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// Variance of the Laplacian of a picture's luminance: how much fine detail (sharp edges) it holds
// per pixel. Art enlarged from a smaller picture is soft and scores low.
double sharpness(const Picture& p) {
  auto lum = [&](size_t x, size_t y) {
    const unsigned char* c = &p.rgba[(y * p.width + x) * 4];
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  };
  double sum = 0, squares = 0;
  size_t count = 0;
  for (size_t y = 1; y + 1 < p.height; ++y)
    for (size_t x = 1; x + 1 < p.width; ++x) {
      double l = lum(x - 1, y) + lum(x + 1, y) + lum(x, y - 1) + lum(x, y + 1) - 4 * lum(x, y);
      sum += l, squares += l * l, ++count;
    }
  double mean = count ? sum / double(count) : 0;
  return count ? squares / double(count) - mean * mean : 0;
}

// Just under 1000 pixels wide a shot is the 1x art enlarged 1.3 times; just over, it is the 2x
// art at 0.65 of its size, and holds plainly more fine detail per pixel. (When the wide shots
// were the 1x art enlarged as well, the two were equally soft.)
TEST(PreviewShots, OverAThousandPixelsWideDrawTheSharperPictures) {
  std::string dir = testing::TempDir() + "preview_2x_" + std::to_string(getpid());
  Picture narrow, wide;
  for (auto [scale, picture] : {std::pair{"1.3", &narrow}, std::pair{"1.31", &wide}}) {
    std::string shot = dir + "_" + scale + ".png";
    std::string cmd = std::string("printf 'wait 1\\nshot ") + shot + "\\n' | " + SALON_PREVIEW_BIN +
                      " --assets " + SALON_TEST_ASSETS_DIR + " --scale " + scale + " - >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(readPng(shot, *picture)) << shot;
    std::remove(shot.c_str());
  }
  ASSERT_LT(narrow.width, 1000u);
  ASSERT_GT(wide.width, 1000u);
  double soft = sharpness(narrow), sharp = sharpness(wide);
  EXPECT_GT(sharp, 1.5 * soft) << "the shot " << wide.width << " pixels wide is as soft as the one "
                               << narrow.width << " wide (Laplacian variance " << sharp << " against " << soft
                               << "): it is not drawn from the 2x pictures";
}

}  // namespace
