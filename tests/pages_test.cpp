// Texture pages in the running game: a few batches a frame and a phone's texture memory at most,
// the 16-bit formats within their colour bounds, pictures drawn from a page exactly
// as from their own file, one error for a name the index lacks, pages decoded off the build
// step and never waited for by a touch, a page still being downloaded waiting for its file, memory
// given back with the scene, and the sharp set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/page_needs.h"
#include "engine/particles.h"
#include "engine/render/draw_list.h"
#include "engine/render/pixel_formats.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/sprite.h"
#include "engine/texture_cache.h"
#include "engine/transition.h"
#include "platform/common/script.h"
#include "tests/support/command.h"
#include "tests/support/game_fixture.h"
#include "tests/support/memory_assets.h"
#include "tools/assetgen/pages.h"

namespace {

using stage::PictureSource;
using stage::TextureCache;

// From now until the log sink is set again, the engine's error lines go into `errors`.
void collectErrors(std::vector<std::string>& errors) {
  stage::setLogSink([&errors](stage::LogLevel level, const std::string&, const std::string& text) {
    if (level == stage::LogLevel::Error) errors.push_back(text);
  });
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Pages : public salon_test::GameTest {
 protected:
  void TearDown() override {
    game.reset();
    TextureCache::instance().setSource(PictureSource::Pages);
    TextureCache::instance().setLoaderThreads(static_cast<unsigned>(-1));
    TextureCache::instance().setPicturesArriving(false);
    TextureCache::instance().setTextureBudget(stage::kTextureBudget1x);
    TextureCache::instance().setMaxTextureSide(stage::kLargePageSide);
  }

  // Plays a demo script, frame by frame, calling `each` after every frame.
  template <class Each>
  void play(const std::string& demo, Each each) {
    std::istringstream lines(readFile(std::string(SALON_SOURCE_DIR) + "/demos/" + demo + ".txt"));
    ASSERT_FALSE(lines.str().empty()) << demo;
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line.substr(0, line.find('#')));
      std::string command;
      double seconds = 0;
      if (words >> command && command == "wait" && words >> seconds) {
        for (long f = std::lround(seconds / headless::HeadlessGame::kFrame); f > 0; --f) {
          game->frame();
          each();
        }
        continue;
      }
      std::ostringstream out;
      std::string error;
      bool quit = false;
      ASSERT_TRUE(frontend::runLine(*game, line, out, error, quit)) << line << ": " << error;
      if (quit) return;
    }
  }

  // Families of the pictures the running scenes hold (a fade holds two).
  static std::set<std::string> familiesHeld() {
    std::set<std::string> out;
    std::vector<stage::Node*> todo{stage::SceneManager::instance().runningScene()};
    if (auto* fade = dynamic_cast<stage::TransitionFade*>(todo[0])) todo = {fade->outgoing(), fade->incoming()};
    while (!todo.empty()) {
      stage::Node* n = todo.back();
      todo.pop_back();
      if (!n) continue;
      const stage::Texture* t = nullptr;
      if (auto* s = dynamic_cast<stage::Sprite*>(n)) t = s->texture();
      if (auto* e = dynamic_cast<stage::ParticleEmitter*>(n)) t = e->texture();
      if (t && t->page) out.insert(t->page->family);
      for (auto& c : n->children()) todo.push_back(c.get());
    }
    return out;
  }
  static std::set<std::string> familiesResident() {
    std::set<std::string> out;
    for (const stage::TexturePage* p : TextureCache::instance().residentPages()) out.insert(p->family);
    return out;
  }
};

TEST_F(Pages, EveryScreenDrawsItsBusiestMomentInAtMostEightBatches) {
  ASSERT_EQ(TextureCache::instance().source(), PictureSource::Pages);
  // Both sets, every frame of each demo: fades and the busiest moments included.
  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1536, 2048}})
  for (const char* demo : {"menus", "spa", "makeup", "dressup"}) {
    SCOPED_TRACE(demo);
    SCOPED_TRACE(size.width);
    start(size);
    std::map<std::string, size_t> most;
    size_t quads = 0;
    play(demo, [&] {
      const stage::DrawList& list = stage::SceneManager::instance().drawList();
      size_t& m = most[game->screen()];
      m = std::max(m, list.batches().size());
      quads = std::max(quads, list.quadCount());
    });
    ASSERT_FALSE(most.empty());
    for (auto& [screen, batches] : most) EXPECT_LE(batches, 8u) << screen;
    EXPECT_GT(quads, 8u) << "the demo should have put a busy screen up";
  }
}

// Bilinear, premultiplied sample of a page at texture coordinates (u, v), clamped at its edges.
void sample(const stage::TexturePage& page, float u, float v, float out[4]) {
  const std::vector<uint8_t>& px = TextureCache::instance().pixels(&page);
  float x = u * static_cast<float>(page.width) - 0.5f, y = v * static_cast<float>(page.height) - 0.5f;
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int tx, int ty, int c) {
    tx = std::clamp(tx, 0, page.width - 1);
    ty = std::clamp(ty, 0, page.height - 1);
    return static_cast<float>(px[(static_cast<size_t>(ty) * static_cast<size_t>(page.width) +
                                  static_cast<size_t>(tx)) * 4 + static_cast<size_t>(c)]);
  };
  for (int c = 0; c < 4; ++c)
    out[c] = (at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx) * (1 - fy) +
             (at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx) * fy;
}

// A sprite of the picture at scale `scale`, composited in software over black: RGBA rows of the
// box it stands in, each value rounded to a byte.
std::vector<uint8_t> drawn(const std::string& picture, float scale, int& w, int& h) {
  stage::Ref<stage::Sprite> s = stage::Sprite::create(picture);
  s->setAnchorPoint({0, 0});
  s->setScale(scale);
  stage::DrawList list;
  s->visit(list, stage::Affine{});
  w = static_cast<int>(std::ceil(s->contentSize().width * scale));
  h = static_cast<int>(std::ceil(s->contentSize().height * scale));
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  if (list.quadCount() == 0) return out;
  const stage::QuadVertex* c = list.vertices().data();
  const stage::TexturePage* page = list.batches()[0].page;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(h - y) - 0.5f;
      float s0 = (px - c[0].x) / (c[1].x - c[0].x), t0 = (py - c[0].y) / (c[2].y - c[0].y);
      if (s0 < 0 || s0 >= 1 || t0 < 0 || t0 >= 1) continue;
      float u = c[0].u + s0 * (c[1].u - c[0].u), v = c[0].v + t0 * (c[2].v - c[0].v);
      float rgba[4];
      sample(*page, u, v, rgba);
      for (int k = 0; k < 4; ++k)
        out[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 +
            static_cast<size_t>(k)] = static_cast<uint8_t>(std::lround(rgba[k]));
    }
  return out;
}

TEST_F(Pages, APictureFromAPageIsItsOwnFilePixelForPixel) {
  // Every picture's rectangle on its page holds the file's pixels.
  TextureCache& cache = TextureCache::instance();
  std::istringstream list(readFile(std::string(SALON_TEST_ASSETS_DIR) + "/asset_list.txt"));
  std::string kind, name;
  size_t checked = 0;
  while (list >> kind && std::getline(list >> std::ws, name)) {
    // The home-screen icons are the web page's own files, on no page of the game.
    if (kind != "picture" || name.rfind("App_Icon_", 0) == 0) continue;
    std::string bytes = readFile(std::string(SALON_TEST_ASSETS_DIR) + "/" + name);
    stage::DecodedPicture file;
    std::string why;
    ASSERT_TRUE(TextureCache::decodePng({bytes.begin(), bytes.end()}, file, why)) << name << why;
    const stage::Texture* t = cache.get(name);
    ASSERT_EQ(t->width, file.width) << name;
    ASSERT_EQ(t->height, file.height) << name;
    ASSERT_EQ((std::vector<int>{t->trimX, t->trimY, t->trimWidth, t->trimHeight}),
              (std::vector<int>{file.trimX, file.trimY, file.trimWidth, file.trimHeight}))
        << name;
    if (!t->page) continue;
    ASSERT_FALSE(cache.pixels(t->page).empty()) << name;
    for (int y = t->trimY; y < t->trimY + t->trimHeight; ++y)
      ASSERT_EQ(0, std::memcmp(t->pixelAt(t->trimX, y), file.pixelAt(file.trimX, y),
                               static_cast<size_t>(t->trimWidth) * 4))
          << name << " row " << y;
    ++checked;
  }
  EXPECT_GT(checked, 150u);

  // Drawn, filtered at 1:1 and shrunk as on a 576-wide phone, rims and edges included.
  for (const char* picture : {"Main_BG.png", "Dressup_Panal_Obj2.png", "SPA_eyebro_1 L.png",
                              "Dress_Lips_3.png", "Menu.png", "particle_glint.png"}) {
    for (float scale : {1.0f, 0.75f}) {
      SCOPED_TRACE(std::string(picture) + " at " + std::to_string(scale));
      int w = 0, h = 0, sw = 0, sh = 0;
      cache.setSource(PictureSource::Pages);
      std::vector<uint8_t> fromPage = drawn(picture, scale, w, h);
      cache.setSource(PictureSource::Single);
      std::vector<uint8_t> fromFile = drawn(picture, scale, sw, sh);
      ASSERT_EQ(w, sw);
      ASSERT_EQ(h, sh);
      // Exact at 1:1; shrunk, the page's other texture coordinates may round a value the
      // other way, never by more than one step.
      int worst = 0;
      for (size_t i = 0; i < fromPage.size(); ++i) worst = std::max(worst, std::abs(fromPage[i] - fromFile[i]));
      EXPECT_LE(worst, scale == 1.0f ? 0 : 1);
      EXPECT_GT(std::count_if(fromPage.begin(), fromPage.end(), [](uint8_t b) { return b > 0; }), 0);
    }
  }
}

// The browser's copies: palettes (whole pages or a picture each) within a bound on the colour
// error of every picture, measured against the lossless pages.
TEST_F(Pages, ServedPicturesStayWithinTheColourBound) {
  namespace fs = std::filesystem;
#if defined(__SANITIZE_ADDRESS__)
  // Decoding both sets twice takes minutes under the sanitizers: the plain build checks 2x.
  const std::vector<const char*> sets = {"1x"};
#else
  const std::vector<const char*> sets = {"1x", "2x"};
#endif
  for (const char* set : sets) {
    SCOPED_TRACE(set);
    fs::path served = fs::temp_directory_path() / ("salon_served_" + std::to_string(getpid()));
    fs::remove_all(served);
    fs::create_directories(served / "pages");
    fs::create_directory_symlink(fs::absolute(fs::path(SALON_TEST_ASSETS_DIR) / "served" / set),
                                 served / "pages" / set);
    TextureCache& cache = TextureCache::instance();
    std::map<std::string, std::vector<uint8_t>> lossless;
    std::vector<std::string> names;
    cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
    cache.chooseSet(std::string(set) == "2x" ? 2000 : 500);
    std::istringstream list(readFile(std::string(SALON_TEST_ASSETS_DIR) + "/asset_list.txt"));
    std::string kind, name;
    auto rect = [&](const stage::Texture* t) {
      std::vector<uint8_t> out;
      if (!t->page || cache.pixels(t->page).empty()) return out;
      for (int y = t->trimY; y < t->trimY + t->trimHeight; ++y)
        out.insert(out.end(), t->pixelAt(t->trimX, y), t->pixelAt(t->trimX, y) + t->trimWidth * 4);
      return out;
    };
    while (list >> kind && std::getline(list >> std::ws, name))
      if (kind == "picture") {
        names.push_back(name);
        lossless[name] = rect(cache.get(name));
      }
    cache.setAssetsRoot(served.string());
    double worst = 0;
    std::string worstName;
    size_t compared = 0;
    for (const std::string& n : names) {
      std::vector<uint8_t> got = rect(cache.get(n));
      ASSERT_EQ(got.size(), lossless[n].size()) << n;
      if (got.empty()) continue;
      double sum = 0;
      for (size_t i = 0; i < got.size(); ++i) sum += std::pow(got[i] - lossless[n][i], 2);
      double rmse = std::sqrt(sum / static_cast<double>(got.size()));
      if (rmse > worst) worst = rmse, worstName = n;
      ++compared;
    }
    EXPECT_GT(compared, 150u);
    EXPECT_LE(worst, 2.5) << worstName;
    RecordProperty(std::string("worst_rmse_") + set, stage::format("%.3f (%s)", worst, worstName.c_str()));
    cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
    fs::remove_all(served);
  }
}

TEST_F(Pages, ANameTheIndexLacksIsOneErrorLineAndAnEmptyPicture) {
  std::vector<std::string> errors;
  collectErrors(errors);
  stage::Ref<stage::Sprite> a = stage::Sprite::create("No_Such_Picture.png");
  stage::Ref<stage::Sprite> b = stage::Sprite::create("No_Such_Picture.png");
  stage::setLogSink(nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"No_Such_Picture.png\": cannot be read"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("index.txt"), std::string::npos) << errors[0];
  EXPECT_EQ(a->contentSize(), (stage::Size{0, 0}));
  EXPECT_TRUE(b->boundingBox().empty());
  stage::DrawList list;
  a->visit(list, stage::Affine{});
  EXPECT_EQ(list.quadCount(), 0u);
}

TEST_F(Pages, AnIndexLineWhoseNumbersDoNotFitOrLeaveThePageIsOneErrorNamingThePicture) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("salon_hostile_index_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "pages" / "1x");
  // name, the numbers after the page: X Y TRIMX TRIMY TRIMW TRIMH WIDTH HEIGHT OPAQUE
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"wide.png", "2147483600 0 0 0 100 10 100 10 0"},    // x + width passes INT_MAX
      {"tall.png", "0 2147483600 0 0 10 100 10 100 0"},    // y + height passes INT_MAX
      {"huge.png", "1 1 0 0 99999999999 10 100 10 0"},     // not an int at all
      {"past.png", "60 0 0 0 10 10 10 10 0"},              // leaves the 64-wide page
      {"neg.png", "0 0 0 0 -5 10 10 10 0"},                // a negative size
      {"trim.png", "0 0 5 0 10 10 12 10 0"},               // a rectangle beyond its picture
  };
  {
    std::ofstream index(root / "pages" / "1x" / "index.txt");
    index << "salon-pages 1\ndensity 1\npage a-0.png 64 64 a\n";
    for (auto& [name, numbers] : hostile) index << "picture \"" << name << "\" a-0.png " << numbers << "\n";
    index << "picture \"fine.png\" a-0.png 1 1 0 0 10 10 10 10 1\n";
  }
  std::vector<std::string> errors;
  collectErrors(errors);
  TextureCache& cache = TextureCache::instance();
  cache.setLoaderThreads(0);
  cache.setAssetsRoot(root.string());
  EXPECT_EQ(cache.get("fine.png")->width, 10) << "a good line beside them is read";
  for (auto& [name, numbers] : hostile) {
    const stage::Texture* t = cache.get(name);
    EXPECT_FALSE(t->page) << name << " would draw from outside its page";
    EXPECT_FALSE(t->valid()) << name;
  }
  std::erase_if(errors, [](const std::string& e) { return e.find("a-0.png") != std::string::npos; });  // no page file
  for (auto& [name, numbers] : hostile) {
    const std::string quoted = "\"" + name + "\"";
    size_t said = std::count_if(errors.begin(), errors.end(), [&quoted](const std::string& e) {
      return e.find(quoted) != std::string::npos;
    });
    EXPECT_EQ(said, 1u) << name << " " << numbers << "\n" << ::testing::PrintToString(errors);
  }
  EXPECT_EQ(errors.size(), hostile.size()) << ::testing::PrintToString(errors);
  stage::setLogSink(nullptr);
  cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
  fs::remove_all(root);
}

TEST_F(Pages, TheIndexNamesItsFormatAndAnUnknownKindOfLineIsSaidOnce) {
  // Served from memory: index.txt alone, its one picture on no page.
  const std::string picture = "picture \"fine.png\" - 0 0 0 0 0 0 10 10 0\n";
  struct {
    std::string index;
    std::string said;  // the one "picture index" error, or "" for none
    bool read;         // fine.png comes from it
  } cases[] = {
      {"salon-pages 1\ndensity 1\n" + picture, "", true},
      {"salon-pages 2\ndensity 1\n" + picture,
       "\"salon-pages 2\" is another version of the page index; this game reads salon-pages 1", false},
      {"salon-pages\ndensity 1\n" + picture, "\"salon-pages\" is another version", false},
      {"pictures 1\n" + picture, "not a page index (its first line is not \"salon-pages 1\")", false},
      {picture, "not a page index", false},
      {"salon-pages 1\ndensity 1\nglyph a 1 2\n" + picture + "kerning a b 3\nglyph b 4 5\n",
       "3 lines of an unknown kind ignored, the first \"glyph\" on line 3", true},
      {"salon-pages 1\ndensity 2\n" + picture, "density on line 2 is not 1, the set's", true},
  };
  TextureCache& cache = TextureCache::instance();
  cache.setLoaderThreads(0);
  for (auto& c : cases) {
    auto reader = std::make_shared<salon_test::MemoryAssets>();
    reader->put("pages/1x/index.txt", c.index);
    std::vector<std::string> errors;
    collectErrors(errors);
    stage::setAssetReader(reader);
    const stage::Texture* t = cache.get("fine.png");
    stage::setLogSink(nullptr);
    EXPECT_EQ(t->valid(), c.read) << c.index;
    std::erase_if(errors, [](const std::string& e) { return e.find("picture index") == std::string::npos; });
    if (c.said.empty()) {
      EXPECT_TRUE(errors.empty()) << c.index << ::testing::PrintToString(errors);
    } else {
      ASSERT_EQ(errors.size(), 1u) << c.index << ::testing::PrintToString(errors);
      EXPECT_NE(errors[0].find(c.said), std::string::npos) << errors[0];
    }
  }
  stage::setAssetReader(nullptr);
}

TEST_F(Pages, ARefusedIndexIsOneLineNamingItAndTheGameGoesOnAsWithoutIt) {
  // As with an index that is not there: the other set, or else the loose pictures, and no
  // line for any picture found there.
  const std::string sharp = "salon-pages 1\ndensity 2\npicture \"fine.png\" - 0 0 0 0 0 0 20 20 0\n"
                            "picture \"other.png\" - 0 0 0 0 0 0 40 20 0\n";
  struct {
    const char* what;
    std::string index1x, index2x;  // "": no such file
    std::string said;               // the one error line, or "" for none
    int density;                    // of the set used; 0: the loose pictures
  } cases[] = {
      {"missing, the other set there", "", sharp, "", 2},
      {"another version, the other set there", "salon-pages 2\ndensity 1\n", sharp,
       "pages/1x/index.txt\": \"salon-pages 2\" is another version", 2},
      {"garbage, the other set there", "\x89PNG\r\n\x1a\n garbage", sharp, "pages/1x/index.txt\": not a page index",
       2},
      {"missing, no other set", "", "", "", 0},
      {"another version, no other set", "salon-pages 9\n", "", "pages/1x/index.txt\": \"salon-pages 9\"", 0},
      {"both refused", "salon-pages 2\n", "pages 1\n", "", 0},
  };
  TextureCache& cache = TextureCache::instance();
  cache.setLoaderThreads(0);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = std::make_shared<salon_test::MemoryAssets>();
    if (!c.index1x.empty()) reader->put("pages/1x/index.txt", c.index1x);
    if (!c.index2x.empty()) reader->put("pages/2x/index.txt", c.index2x);
    for (const char* loose : {"Main_BG.png", "CloseNormal.png"}) reader->copyFrom(SALON_TEST_ASSETS_DIR, loose);
    std::vector<std::string> errors;
    collectErrors(errors);
    stage::setAssetReader(reader);
    std::vector<const stage::Texture*> got;
    for (const char* name : c.density ? std::vector<const char*>{"fine.png", "other.png"}
                                      : std::vector<const char*>{"Main_BG.png", "CloseNormal.png"})
      got.push_back(cache.get(name));
    stage::setLogSink(nullptr);
    for (const stage::Texture* t : got) EXPECT_TRUE(t->valid()) << t->file;
    if (c.density) {
      EXPECT_EQ(cache.source(), PictureSource::Pages);
      EXPECT_EQ(cache.density(), c.density);
      EXPECT_EQ(got[1]->width, 20) << "in 1x units";
    } else {
      EXPECT_EQ(cache.source(), PictureSource::Single);
    }
    if (std::string(c.what) == "both refused") {
      EXPECT_EQ(errors.size(), 2u) << "each index named once" << ::testing::PrintToString(errors);
    } else if (c.said.empty()) {
      EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    } else {
      ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
      EXPECT_NE(errors[0].find(c.said), std::string::npos) << errors[0];
    }
  }
  stage::setAssetReader(nullptr);
  cache.setSource(PictureSource::Pages);
}

TEST(BrokenPages, TheHeadlessRunnerNamesEachMissingHalfAndGarbagePageOnce) {
  // The assets with three of the 1x pages broken, one of each kind, none of them a page the
  // runner ever needs the pixels of; a round of every screen must name each one exactly once.
  namespace fs = std::filesystem;
  fs::path assets(SALON_TEST_ASSETS_DIR);
  fs::path root = fs::temp_directory_path() / ("salon_broken_pages_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "pages" / "1x");
  for (const auto& e : fs::directory_iterator(assets))
    if (e.path().filename() != "pages") fs::create_symlink(fs::absolute(e.path()), root / e.path().filename());
  fs::copy(assets / "pages" / "1x", root / "pages" / "1x", fs::copy_options::recursive);
  const std::string missing = "spa-0.png", half = "makeup-0.png", garbage = "dressup-1.png";
  fs::path set = root / "pages" / "1x";
  ASSERT_TRUE(fs::remove(set / missing));
  fs::resize_file(set / half, fs::file_size(set / half) / 2);
  {
    std::string noise(fs::file_size(set / garbage), '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(set / garbage, std::ios::binary | std::ios::trunc) << noise;
  }
  std::string script = root.string() + "/round.txt";
  {
    std::ofstream out(script);
    out << "wait 1\n";
    for (const char* b : {"Play_Button", "Spa_Button", "Menu_Button", "Makeup_Button", "Menu_Button",
                          "Dressup_Button", "Menu_Button", "Home_Button"})
      out << "tap @" << b << "\nwait 1.6\ndump\n";
  }
  salontest::CommandResult r =
      salontest::runCommand(std::string(SALON_HEADLESS_BIN) + " --assets " + root.string() + " " + script + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
  for (const std::string& page : {missing, half, garbage}) {
    // As the dump's JSON writes the error line's start (its reason may hold the path again).
    std::string name = "picture page \\\"pages/1x/" + page + "\\\"";
    size_t n = 0;
    for (auto at = r.out.find(name); at != std::string::npos; at = r.out.find(name, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << name << " named " << n << " times";
  }
  fs::remove_all(root);
}

TEST_F(Pages, APageWhoseFileIsStillComingWaitsForItAndFailsOnlyWhenNoMoreCome) {
  // The served 1x set without the spa's pages, as a browser has it before they arrive: the
  // background is one file, the other page comes in parts.
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("salon_arriving_" + std::to_string(getpid()));
  fs::path set = root / "pages" / "1x", served = fs::path(SALON_TEST_ASSETS_DIR) / "served" / "1x";
  fs::remove_all(root);
  fs::create_directories(set / "parts");
  std::vector<fs::path> spaFiles;
  for (const auto& e : fs::recursive_directory_iterator(served)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), served);
    if (rel.filename().string().rfind("spa-", 0) == 0) spaFiles.push_back(rel);
    else fs::copy_file(e.path(), set / rel);
  }
  ASSERT_GT(spaFiles.size(), 2u);
  std::vector<std::string> errors;
  collectErrors(errors);
  TextureCache& cache = TextureCache::instance();
  cache.setLoaderThreads(0);
  cache.setAssetsRoot(root.string());
  cache.setPicturesArriving(true);
  std::vector<std::string> wanted;
  cache.setPageWanted([&wanted](const std::string& file) { wanted.push_back(file); });
  const stage::Texture* background = cache.get("SPA_BG.png");
  const stage::Texture* girl = cache.get("SPA_Character.png");
  cache.setPageWanted(nullptr);
  ASSERT_TRUE(background->page && girl->page);
  // The platform hears of each page still to come once, the one asked for first.
  ASSERT_FALSE(wanted.empty());
  EXPECT_EQ(wanted[0], background->page->file);
  EXPECT_EQ(std::count(wanted.begin(), wanted.end(), girl->page->file), 1) << ::testing::PrintToString(wanted);
  ASSERT_FALSE(girl->page->parts.empty()) << "the girl's page is served in parts";
  for (const stage::TexturePage* p : {background->page, girl->page}) {
    EXPECT_TRUE(cache.pending(p)) << p->file;
    EXPECT_TRUE(cache.pixels(p).empty()) << p->file;
    EXPECT_EQ(p->state.load(), stage::TexturePage::State::Queued) << p->file << " given up";
  }
  while (cache.decodeNext()) {
  }  // decodes the other pages queued with them, never these
  EXPECT_TRUE(cache.pending(background->page));
  EXPECT_EQ(girl->width, 768) << "sizes come from the index, not the file";
  // What a frame showing both still needs: both pages and both pictures, and the family to
  // fetch first.
  stage::DrawList list;
  const stage::QuadVertex corners[4] = {};
  for (const stage::Texture* t : {background, girl, girl}) list.addQuad(t, t->page, stage::BlendMode::Normal, corners);
  stage::PageNeeds needs = stage::pagesStillNeeded(&list, true);
  EXPECT_TRUE(needs.wouldWait());
  EXPECT_EQ(needs.coming, (std::vector<const stage::TexturePage*>{background->page, girl->page}));
  EXPECT_EQ(needs.pictures, (std::vector<const stage::Texture*>{background, girl, girl}));
  EXPECT_TRUE(needs.uploading.empty());
  stage::PageNeeds all = stage::pagesStillNeeded(nullptr, true);
  EXPECT_EQ(all.arrivingFamilies(), "spa");
  EXPECT_EQ(all.coming.size(), 2u);

  // The background arrives: it decodes; the girl's parts are not all here yet.
  for (const fs::path& rel : spaFiles)
    if (rel.parent_path().empty()) fs::copy_file(served / rel, set / rel);
  cache.filesArrived();  // as the front end says when a package lands
  EXPECT_FALSE(cache.pending(background->page));
  EXPECT_FALSE(cache.pixels(background->page).empty());
  EXPECT_TRUE(cache.pending(girl->page));
  needs = stage::pagesStillNeeded(&list, true);
  EXPECT_EQ(needs.coming, std::vector<const stage::TexturePage*>{girl->page});
  EXPECT_EQ(needs.pictures, (std::vector<const stage::Texture*>{girl, girl}));
  EXPECT_EQ(needs.uploading, std::vector<const stage::TexturePage*>{background->page}) << "in, not up";
  EXPECT_TRUE(stage::pagesStillNeeded(nullptr, false).uploading.empty()) << "nobody uploads";

  // Nothing more will come: a file still missing is the one error it always was.
  cache.setPicturesArriving(false);
  EXPECT_FALSE(cache.pending(girl->page));
  EXPECT_TRUE(cache.pixels(girl->page).empty());
  EXPECT_TRUE(cache.pixels(girl->page).empty());
  EXPECT_FALSE(stage::pagesStillNeeded(&list, true).wouldWait()) << "a failed page is waited for no more";
  stage::setLogSink(nullptr);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("spa-1"), std::string::npos) << errors[0];
  cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
  fs::remove_all(root);
}

TEST_F(Pages, AFileStillComingIsLookedUpOnceBetweenArrivalsAndItsPageDecodesOnceItLands) {
  // The served 1x set without the spa's pages, every lookup counted at the assets seam.
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("salon_lookups_" + std::to_string(getpid()));
  fs::path set = root / "pages" / "1x", served = fs::path(SALON_TEST_ASSETS_DIR) / "served" / "1x";
  fs::remove_all(root);
  fs::create_directories(set / "parts");
  std::vector<fs::path> spaFiles;
  for (const auto& e : fs::recursive_directory_iterator(served)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), served);
    if (rel.filename().string().rfind("spa-", 0) == 0) spaFiles.push_back(rel);
    else fs::copy_file(e.path(), set / rel);
  }
  struct Counting : stage::FolderReader {
    using FolderReader::FolderReader;
    bool exists(const std::string& name) override {
      std::lock_guard<std::mutex> guard(lock);
      asked.push_back(name);
      return FolderReader::exists(name);
    }
    size_t looks(const std::string& name = {}) {
      std::lock_guard<std::mutex> guard(lock);
      return name.empty() ? asked.size() : static_cast<size_t>(std::count(asked.begin(), asked.end(), name));
    }
    std::mutex lock;
    std::vector<std::string> asked;
  };
  auto reader = std::make_shared<Counting>(root.string());
  TextureCache& cache = TextureCache::instance();
  cache.setLoaderThreads(0);
  cache.setAssetsRoot(root.string());
  stage::setAssetReader(reader);
  cache.setPicturesArriving(true);
  const stage::Texture* background = cache.get("SPA_BG.png");
  const stage::Texture* girl = cache.get("SPA_Character.png");
  ASSERT_TRUE(background->page && girl->page);
  ASSERT_FALSE(girl->page->parts.empty());
  stage::DrawList list;
  const stage::QuadVertex corners[4] = {};
  for (const stage::Texture* t : {background, girl}) list.addQuad(t, t->page, stage::BlendMode::Normal, corners);
  // What a frame of a wait asks, many times over.
  auto frame = [&] {
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(stage::pagesStillNeeded(&list, true).wouldWait());
      stage::pagesStillNeeded(nullptr, false);
      cache.pending(girl);
      cache.status(background->page);
      cache.decodeNext();
      cache.sharpen();
    }
  };
  frame();
  reader->asked.clear();
  frame();
  EXPECT_EQ(reader->looks(), 0u) << "files found missing asked for again: "
                                 << ::testing::PrintToString(reader->asked);
  // Once files may have come, each one still missing is looked for once, however often asked.
  cache.filesArrived();
  frame();
  EXPECT_GT(reader->looks(), 0u);
  for (const std::string& name : reader->asked) EXPECT_EQ(reader->looks(name), 1u) << name;

  // The background lands: seen once the front end says so, and decoded.
  for (const fs::path& rel : spaFiles)
    if (rel.parent_path().empty()) fs::copy_file(served / rel, set / rel);
  EXPECT_TRUE(cache.pending(background->page)) << "no file came as far as the cache was told";
  cache.filesArrived();
  EXPECT_FALSE(cache.pending(background->page));
  EXPECT_TRUE(cache.decodeNext());
  EXPECT_EQ(background->page->state.load(), stage::TexturePage::State::Ready);
  EXPECT_FALSE(cache.pixels(background->page).empty());
  EXPECT_TRUE(cache.pending(girl->page));
  // A file found is never looked for again.
  reader->asked.clear();
  cache.filesArrived();
  frame();
  EXPECT_EQ(reader->looks(background->page->file), 0u);
  EXPECT_GT(reader->looks(), 0u) << "the girl's parts are still looked for";

  stage::setAssetReader(nullptr);
  cache.setPicturesArriving(false);
  cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
  fs::remove_all(root);
}

TEST_F(Pages, APageWhosePartsComeInTwoGoesDrawsTheFirstAndWaitsOnlyForPicturesInTheRest) {
  // The wardrobe's page as a browser has it after its first package: the parts holding an
  // option and a worn item are still coming.
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("salon_parts_" + std::to_string(getpid()));
  fs::path served = fs::path(SALON_TEST_ASSETS_DIR) / "served" / "1x", set = root / "pages" / "1x";
  fs::remove_all(root);
  fs::create_directories(set);
  fs::copy(served, set, fs::copy_options::recursive);
  TextureCache& cache = TextureCache::instance();
  cache.setLoaderThreads(0);
  cache.setAssetsRoot(root.string());
  cache.setPicturesArriving(true);
  const stage::Texture* girl = cache.get("Dressup_Character.png");
  const stage::Texture* option = cache.get("Googles_Option_1.png");
  const stage::Texture* worn = cache.get("Googles_Use_1.png");
  ASSERT_TRUE(girl->page && girl->page == option->page && option->page == worn->page);
  const stage::TexturePage* page = girl->page;
  // The parts (by their PNG headers) holding the option and the worn item go.
  std::vector<fs::path> later;
  for (const stage::TexturePage::Part& part : page->parts) {
    std::ifstream in(root / part.file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    auto be = [&head](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    int w = be(16), h = be(20);
    for (const stage::Texture* t : {option, worn})
      if (part.x <= t->pageX && part.y <= t->pageY && t->pageX + t->trimWidth <= part.x + w &&
          t->pageY + t->trimHeight <= part.y + h)
        later.push_back(part.file);
  }
  ASSERT_EQ(later.size(), 2u);
  for (const fs::path& f : later) fs::rename(root / f, root / (f.string() + ".later"));

  while (cache.decodeNext()) {
  }
  ASSERT_TRUE(page->resident()) << "a page with some of its parts here decodes";
  EXPECT_TRUE(page->partial);
  EXPECT_FALSE(cache.pending(page));
  EXPECT_FALSE(cache.pending(girl)) << "the first look draws";
  EXPECT_TRUE(cache.pending(option)) << "a picture whose part is still coming waits";
  EXPECT_TRUE(cache.pending(worn));
  auto drawn = [&cache](const stage::Texture* t) {  // any pixel of it on the page
    const std::vector<uint8_t>& pixels = cache.pixels(t->page);
    for (int y = t->trimY; y < t->trimY + t->trimHeight; ++y)
      for (int x = t->trimX; x < t->trimX + t->trimWidth; ++x)
        if (!pixels.empty() && t->pixelAt(x, y)[3] != 0) return true;
    return false;
  };
  EXPECT_TRUE(drawn(girl));
  EXPECT_FALSE(drawn(option));
  uint64_t generation = page->generation.load();

  // The rest comes: the page is decoded again, whole, and nothing waits any more.
  for (const fs::path& f : later) fs::rename(root / (f.string() + ".later"), root / f);
  cache.filesArrived();
  EXPECT_TRUE(cache.decodeNext());
  EXPECT_FALSE(page->partial);
  EXPECT_GT(page->generation.load(), generation) << "a renderer must upload it again";
  EXPECT_FALSE(cache.pending(option));
  EXPECT_TRUE(drawn(option));
  EXPECT_TRUE(drawn(worn));
  EXPECT_FALSE(cache.decodeNext()) << "decoded once more, not every frame";
  cache.setPicturesArriving(false);
  cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
  fs::remove_all(root);
}

TEST_F(Pages, A2xPictureStillComingIsDrawnFromIts1xPageUntilIts2xPageIsUploaded) {
  // Both served sets without the wardrobe's pages, as a 2x browser has them after its start.
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("salon_stand_in_" + std::to_string(getpid()));
  fs::path served = fs::path(SALON_TEST_ASSETS_DIR) / "served";
  fs::remove_all(root);
  std::map<std::string, std::vector<fs::path>> held;  // set -> its wardrobe files, held back
  for (const char* set : {"1x", "2x"}) {
    fs::create_directories(root / "pages" / set / "parts");
    for (const auto& e : fs::recursive_directory_iterator(served / set)) {
      if (!e.is_regular_file()) continue;
      fs::path rel = fs::relative(e.path(), served / set);
      if (rel.filename().string().rfind("dressup-", 0) == 0) held[set].push_back(rel);
      else fs::copy_file(e.path(), root / "pages" / set / rel);
    }
    ASSERT_FALSE(held[set].empty()) << set;
  }
  auto arrive = [&](const std::string& set) {
    for (const fs::path& rel : held[set]) fs::copy_file(served / set / rel, root / "pages" / set / rel);
    TextureCache::instance().filesArrived();
  };
  std::vector<std::string> errors;
  collectErrors(errors);
  TextureCache& cache = TextureCache::instance();
  cache.setLoaderThreads(0);
  cache.chooseSet(2000);
  cache.setAssetsRoot(root.string());
  cache.setPicturesArriving(true);
  const std::vector<std::string> names = {"Dressup_BG.png", "Dressup_Character.png", "Dress_Lips_3.png"};
  std::vector<stage::PictureRef> shown;
  std::vector<stage::Texture> sharp;  // each picture as its own page will have it
  for (const std::string& n : names) shown.emplace_back(cache.get(n));
  const stage::Texture* hidden = cache.get("Dressup_Panal_Obj1.png");  // asked for, never held
  ASSERT_EQ(cache.density(), 2);
  for (const stage::PictureRef& t : shown) {
    ASSERT_NE(t->page, nullptr) << t->file;
    ASSERT_TRUE(cache.pending(t->page)) << t->file;
    sharp.push_back(*t.get());
  }
  const stage::TexturePage* hiddenPage = hidden->page;
  auto settle = [&cache] {
    for (int i = 0; i < 64; ++i) {
      cache.decodeNext();
      cache.sharpen();
    }
  };
  settle();
  for (const stage::PictureRef& t : shown) EXPECT_EQ(t->density, 2) << "no 1x page is here yet: " << t->file;

  // The 1x pages come first: every shown picture is drawn from one, at the same size in units.
  arrive("1x");
  settle();
  EXPECT_EQ(cache.standInCount(), shown.size());
  std::set<const stage::TexturePage*> standInPages;
  for (size_t i = 0; i < shown.size(); ++i) {
    const stage::Texture& t = *shown[i].get();
    SCOPED_TRACE(t.file);
    ASSERT_NE(t.page, nullptr);
    EXPECT_NE(t.page->file.find("pages/1x/"), std::string::npos) << t.page->file;
    EXPECT_EQ(t.density, 1);
    EXPECT_FALSE(cache.pending(t.page));
    EXPECT_FALSE(cache.pixels(t.page).empty());
    EXPECT_EQ(t.width, sharp[i].width);
    EXPECT_EQ(t.height, sharp[i].height);
    // The drawn rectangle, in units, is the sharp one give or take an edge pixel.
    EXPECT_NEAR(t.trimX, sharp[i].trimX / 2.0, 1.5);
    EXPECT_NEAR(t.trimY + t.trimHeight, (sharp[i].trimY + sharp[i].trimHeight) / 2.0, 1.5);
    standInPages.insert(t.page);
  }
  EXPECT_EQ(hidden->page, hiddenPage) << "a picture nothing shows keeps its own page";
  size_t standInBytes = 0;
  for (const stage::TexturePage* p : cache.standInPages()) {
    EXPECT_TRUE(standInPages.count(p)) << p->file << ": a 1x page no stand-in draws is kept";
    standInBytes += p->gpuBytes();
  }
  EXPECT_GT(standInBytes, 0u);
  // They live as any page does: asked about the same way, and sent up the same way.
  stage::PageNeeds all = stage::pagesStillNeeded(nullptr, true);
  for (const stage::TexturePage* p : standInPages) {
    EXPECT_EQ(cache.status(p), stage::PageStatus::Decoded) << p->file;
    EXPECT_EQ(std::count(all.uploading.begin(), all.uploading.end(), p), 1) << p->file << " is not to be sent up";
  }

  // The 2x pages arrive and decode, but until they are uploaded the stand-ins stay.
  arrive("2x");
  settle();
  EXPECT_EQ(cache.standInCount(), shown.size());
  for (const stage::Texture& t : sharp) {
    ASSERT_TRUE(t.page->resident()) << t.file;
    t.page->rendererHandle = 7;  // as a renderer marks an upload
  }
  cache.sharpen();
  EXPECT_EQ(cache.standInCount(), 0u);
  for (size_t i = 0; i < shown.size(); ++i) {
    const stage::Texture& t = *shown[i].get();
    SCOPED_TRACE(t.file);
    EXPECT_EQ(t.page, sharp[i].page);
    EXPECT_EQ(t.density, 2);
    EXPECT_EQ(t.width, sharp[i].width);
    EXPECT_EQ(t.trimX, sharp[i].trimX);
    EXPECT_EQ(t.trimWidth, sharp[i].trimWidth);
    EXPECT_EQ(t.pageX, sharp[i].pageX);
  }
  EXPECT_TRUE(cache.standInPages().empty()) << "the 1x pages are given back";
  for (const stage::TexturePage* p : standInPages) EXPECT_FALSE(p->resident()) << p->file;
  for (const stage::Texture& t : sharp) t.page->rendererHandle = 0;

  stage::setLogSink(nullptr);
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  shown.clear();
  cache.setPicturesArriving(false);
  cache.chooseSet(768);
  cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
  fs::remove_all(root);
}

TEST_F(Pages, ATouchWaitsForNoPictureAndFindsItsTargetByTheIndexBoxes) {
  // Without threads nothing is decoded until someone needs it, and the headless runner draws
  // nothing: whatever a touch decoded, it would have waited for.
  TextureCache::instance().setLoaderThreads(0);
  start({768, 1024});
  tapAndSettle("Play_Button", 1.5);
  tapOn("Dressup_Button");
  std::vector<const stage::TexturePage*> wardrobe;
  for (const stage::TexturePage* p : TextureCache::instance().residentPages())
    if (p->family == "dressup") wardrobe.push_back(p);
  ASSERT_GE(wardrobe.size(), 1u) << "the build step queued the wardrobe's pages";
  auto noneDecoded = [&](const char* when) {
    for (const stage::TexturePage* p : wardrobe) {
      EXPECT_EQ(p->state.load(), stage::TexturePage::State::Queued) << p->file << " decoded " << when;
      // Nobody decodes it by itself, so a front end must not wait for it to come.
      EXPECT_FALSE(TextureCache::instance().pending(p)) << p->file;
    }
  };
  noneDecoded("in the build step");
  game->wait(0.3);  // into the fade: a tap there meets the incoming screen
  tapOn("Dress_Icon");
  noneDecoded("by a tap during the fade");
  game->wait(1.5);
  game->clearEvents();
  tapOn("Glasses_Icon");
  noneDecoded("by a tap");
  // The tap still found its icon by its box.
  EXPECT_TRUE(shown("Option_Panel"));
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Bottoms.mp3"});
}

TEST_F(Pages, WithoutABudgetTheCacheHoldsOnlyWhatTheRunningScreenUses) {
  start({768, 1024});
  TextureCache& cache = TextureCache::instance();
  cache.setTextureBudget(0);
  std::vector<size_t> atHome;
  for (int round = 0; round < 2; ++round) {
    tapAndSettle("Play_Button", 1.5);
    for (const char* activity : {"Spa_Button", "Makeup_Button", "Dressup_Button"}) {
      tapAndSettle(activity, 1.5);
      cache.finishLoading();
      EXPECT_EQ(familiesResident(), familiesHeld()) << activity << ", round " << round;
      tapAndSettle("Menu_Button", 1.5);
    }
    tapAndSettle("Home_Button", 1.5);
    cache.finishLoading();
    EXPECT_EQ(familiesResident(), familiesHeld()) << "home, round " << round;
    for (const stage::TexturePage* p : cache.residentPages())
      EXPECT_FALSE(cache.pending(p)) << p->file << " is in, nothing to wait for";
    atHome.push_back(cache.residentBytes());
  }
  EXPECT_EQ(atHome[0], atHome[1]) << "nothing piles up from one round to the next";
  EXPECT_EQ(familiesResident().count("dressup"), 0u);

  // During a fade both screens are held: a page both use stays, the other goes at its end.
  tapOn("Play_Button");
  game->wait(0.5);
  std::set<std::string> both = familiesHeld();
  EXPECT_TRUE(both.count("home") && both.count("menus")) << "both screens' pages are held";
  game->wait(1.0);
  cache.finishLoading();
  EXPECT_EQ(familiesResident(), familiesHeld());
}

// GPU bytes of a family's pages, all of them.
size_t familyBytes(const std::string& family) {
  size_t n = 0;
  for (const stage::TexturePage* p : TextureCache::instance().residentPages())
    if (p->family == family) n += p->gpuBytes();
  return n;
}

TEST_F(Pages, ReleasedPagesStayWithinTheBudgetAndTheLeastRecentlyWantedGoFirst) {
  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1536, 2048}}) {
    SCOPED_TRACE(size.width);
    start(size);
    TextureCache& cache = TextureCache::instance();
    cache.setTextureBudget(cache.density() == 2 ? stage::kTextureBudget2x : stage::kTextureBudget1x);
    tapAndSettle("Play_Button", 1.5);
    cache.finishLoading();
    std::map<const stage::TexturePage*, uint64_t> menus;
    for (const stage::TexturePage* p : cache.residentPages())
      if (p->family == "menus") menus[p] = p->generation.load();
    ASSERT_FALSE(menus.empty());
    for (int round = 0; round < 2; ++round) {
      for (const char* activity : {"Spa_Button", "Makeup_Button", "Dressup_Button"}) {
        tapOn(activity);
        for (int f = 0; f < 100; ++f) {  // every frame of the fade and the settled screen
          game->frame();
          size_t held = 0;
          for (const std::string& family : familiesHeld()) held += familyBytes(family);
          ASSERT_LE(cache.residentTextureBytes(), std::max(cache.textureBudget(), held)) << activity << " frame " << f;
        }
        tapAndSettle("Menu_Button", 1.5);
        cache.finishLoading();
        for (auto& [page, generation] : menus) {
          EXPECT_EQ(page->generation.load(), generation) << page->file << " given back after " << activity;
        }
      }
      tapAndSettle("Home_Button", 1.5);
      tapAndSettle("Play_Button", 1.5);
    }
  }
  TextureCache& cache = TextureCache::instance();
  // Room for the menu, the home screen and one activity beside the small families, no more:
  // going from the spa to the studio gives back the home screen first, then the spa.
  start({768, 1024});
  tapAndSettle("Play_Button", 1.5);
  tapAndSettle("Spa_Button", 1.5);
  cache.finishLoading();
  size_t room = 0;
  for (const stage::TexturePage* p : cache.residentPages()) room += p->gpuBytes();
  room += familyBytes("home");
  cache.setTextureBudget(room);
  tapAndSettle("Menu_Button", 1.5);
  cache.finishLoading();
  ASSERT_EQ(familiesResident().count("home"), 1u) << "kept while it fits";
  ASSERT_EQ(familiesResident().count("spa"), 1u);
  tapAndSettle("Makeup_Button", 1.5);
  cache.finishLoading();
  std::set<std::string> after = familiesResident();
  EXPECT_EQ(after.count("menus"), 1u) << "the menu was wanted last";
  EXPECT_EQ(after.count("home"), 0u) << "the least recently wanted goes first";
  EXPECT_LE(cache.residentTextureBytes(), room);
  cache.setTextureBudget(cache.density() == 2 ? stage::kTextureBudget2x : stage::kTextureBudget1x);
}

// What a phone drawing the sharp set can give the game's textures in any one frame.
constexpr size_t kPhoneTextureBytes = size_t{48} << 20;

TEST_F(Pages, EveryFrameOfTwoRoundsOfVisitsKeepsTheSharpSetWithinAPhonesTextureMemory) {
  // Both copies of the set: on 4096 pages, and on 2048 ones for a smaller GPU.
  for (int side : {stage::kLargePageSide, 2048}) {
    SCOPED_TRACE(side);
    TextureCache& cache = TextureCache::instance();
    cache.setMaxTextureSide(side);
    cache.setTextureBudget(stage::kTextureBudget2x);
    start({1080, 1440});
    ASSERT_EQ(cache.density(), 2);
    size_t peak = 0;
    std::string where;
    std::set<std::string> seen;
    for (int round = 0; round < 2; ++round)
      for (const char* button : {"Play_Button", "Spa_Button", "Menu_Button", "Makeup_Button", "Menu_Button",
                                 "Dressup_Button", "Menu_Button", "Home_Button"}) {
        tapOn(button);
        for (int f = 0; f < 100; ++f) {  // the fade, the new screen's pages arriving, then settled
          game->frame();
          seen.insert(game->screen());
          if (size_t bytes = cache.residentTextureBytes(); bytes > peak) {
            peak = bytes;
            where = std::string(button) + " frame " + std::to_string(f);
          }
        }
      }
    EXPECT_EQ(seen.size(), 5u) << "every screen was visited";
    EXPECT_LE(peak, kPhoneTextureBytes) << "at " << where << ": " << (peak >> 20) << " MB";
  }
}

// What the GPU reads back from one premultiplied pixel kept in a 16-bit format at (x, y).
void throughFormat(stage::PageFormat format, const uint8_t* rgba, int x, int y, uint8_t out[4]) {
  uint16_t packed = 0;
  if (format == stage::PageFormat::RGB565) {
    stage::packRgb565(rgba, &packed, 1, x, y, 1);
    stage::unpackRgb565(packed, out);
  } else {
    stage::packRgba4444(rgba, &packed, 1, x, y, 1);
    stage::unpackRgba4444(packed, out);
  }
}

TEST_F(Pages, SixteenBitPagesKeepEachPictureWithinItsColourBoundAndTheGirlStaysLossless) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "decoding the whole sharp set takes minutes under the sanitizers";
#endif
  start({1536, 2048});
  TextureCache& cache = TextureCache::instance();
  ASSERT_EQ(cache.density(), 2);
  std::istringstream list(readFile(std::string(SALON_TEST_ASSETS_DIR) + "/asset_list.txt"));
  std::string kind, name;
  std::map<stage::PageFormat, size_t> checked;
  while (list >> kind && std::getline(list >> std::ws, name)) {
    if (kind != "picture" || name.rfind("App_Icon_", 0) == 0) continue;
    const stage::Texture* t = cache.get(name);
    if (!t->page) continue;
    if (t->page->format == stage::PageFormat::RGBA8) continue;
    ASSERT_FALSE(cache.pixels(t->page).empty()) << name;
    double squares = 0;
    for (int y = t->trimY; y < t->trimY + t->trimHeight; ++y)
      for (int x = t->trimX; x < t->trimX + t->trimWidth; ++x) {
        const uint8_t* p = t->pixelAt(x, y);
        uint8_t back[4];
        // The dither follows the place on the page, as the renderer packs it.
        throughFormat(t->page->format, p, t->pageX + x - t->trimX, t->pageY + y - t->trimY, back);
        for (int c = 0; c < 4; ++c) squares += (back[c] - p[c]) * (back[c] - p[c]);
      }
    double rmse = std::sqrt(squares / (4.0 * t->trimWidth * t->trimHeight));
    EXPECT_LE(rmse, t->page->format == stage::PageFormat::RGB565 ? assetgen::kMax565Rmse : assetgen::kMax4444Rmse)
        << name;
    ++checked[t->page->format];
  }
  EXPECT_GT(checked[stage::PageFormat::RGB565], 4u) << "the backgrounds";
  EXPECT_GT(checked[stage::PageFormat::RGBA4444], 200u) << "most of the rest";
  // Her skin and what the studio paints on her face would show a dither: lossless.
  for (const char* girl : {"Main_Character.png", "SPA_Character.png", "MakeUp_Character.png", "Dressup_Character.png",
                           "MakeUp_Use_Bluse_4.png", "MakeUp_Lips.png"}) {
    const stage::Texture* t = cache.get(girl);
    ASSERT_NE(t->page, nullptr) << girl;
    EXPECT_EQ(t->page->format, stage::PageFormat::RGBA8) << girl;
  }
}

TEST(SixteenBitFormats, TheDitherKeepsEachValueOnAverageAndAPremultipliedPixelValid) {
  // A flat area of any value comes back, averaged over the 4x4 dither, within a fraction of a step.
  struct Case {
    stage::PageFormat format;
    double within;  // of the value, averaged over the 4x4 pattern
  };
  for (Case c : {Case{stage::PageFormat::RGB565, 0.75}, Case{stage::PageFormat::RGBA4444, 1.25}}) {
    SCOPED_TRACE(static_cast<int>(c.format));
    for (int v = 0; v < 256; ++v) {
      uint8_t rgba[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 255};
      double sum[3] = {0, 0, 0};
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          uint8_t back[4];
          throughFormat(c.format, rgba, x + 8, y + 12, back);
          for (int k = 0; k < 3; ++k) sum[k] += back[k];
          ASSERT_EQ(back[3], 255);
        }
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(sum[k] / 16, v, c.within) << "value " << v << " channel " << k;
    }
  }
  // A colour rounded apart from its alpha (another offset, say) could pass it: a soft edge would glow.
  for (int a = 0; a < 256; a += 3)
    for (int v = 0; v <= a; ++v)
      for (int at = 0; at < 16; ++at) {  // every place of the pattern
        uint8_t rgba[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(a), static_cast<uint8_t>(v / 2),
                           static_cast<uint8_t>(a)};
        uint8_t back[4];
        throughFormat(stage::PageFormat::RGBA4444, rgba, at % 4, at / 4, back);
        ASSERT_LE(std::max({back[0], back[1], back[2]}), back[3]) << v << " over " << a;
        if (a == 0) {
          ASSERT_EQ(back[3], 0);
        }
      }
}

TEST(SixteenBitFormats, APagePacksTheSameInAnyChunksOfRows) {
  // The renderer sends a page up a few rows at a time: the pattern must not restart at a chunk.
  const int w = 7, h = 9;
  std::vector<uint8_t> page(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>((i * 37 + 11) % 251);
  for (size_t i = 0; i < page.size(); i += 4) page[i + 3] = 255;  // opaque, so 4444 keeps every colour
  for (auto pack : {stage::packRgb565, stage::packRgba4444}) {
    std::vector<uint16_t> whole(static_cast<size_t>(w) * h), chunked(whole.size());
    pack(page.data(), whole.data(), w, 0, 0, whole.size());
    for (int y = 0; y < h; y += 2) {
      int rows = std::min(2, h - y);
      pack(&page[static_cast<size_t>(y) * w * 4], &chunked[static_cast<size_t>(y) * w], w, 0, y,
           static_cast<size_t>(rows) * w);
    }
    EXPECT_EQ(whole, chunked);
  }
}

TEST_F(Pages, AWideSurfaceDrawsTheSharpSetAtTheSameSizes) {
  start({768, 1024});
  TextureCache& cache = TextureCache::instance();
  ASSERT_EQ(cache.density(), 1);
  std::map<std::string, stage::Texture> oneX;
  for (const char* name : {"Main_BG.png", "Main_Character.png", "Main_Play.png", "Dress_Lips_3.png"})
    oneX[name] = *cache.get(name);

  start({1536, 2048});
  ASSERT_EQ(cache.density(), 2);
  for (auto& [name, one] : oneX) {
    SCOPED_TRACE(name);
    const stage::Texture* two = cache.get(name);
    EXPECT_EQ(two->density, 2);
    EXPECT_EQ(two->width, one.width) << "sizes stay in 1x units";
    EXPECT_EQ(two->height, one.height);
    ASSERT_NE(two->page, nullptr);
    EXPECT_NE(two->page->file.find("pages/2x/"), std::string::npos);
    // The same drawing twice as fine: its rectangle is twice as big, give or take an edge pixel.
    EXPECT_NEAR(two->trimWidth, one.trimWidth * 2, 3);
    EXPECT_NEAR(two->trimX, one.trimX * 2, 3);
  }
  // Layout is the visible size's business alone: twice the area, every box twice as big.
  stage::Node& bg = node("Home_Background");
  EXPECT_EQ(bg.boundingBox().width, 1536);
  EXPECT_EQ(bg.boundingBox().height, 2048);

  // A GPU that takes no texture over 2048 gets the same pictures from the 2048 copy of the set.
  const stage::Texture* large = cache.get("Dress_Use_3.png");
  stage::Texture onLarge = *large;
  ASSERT_NE(large->page, nullptr);
  EXPECT_GT(std::max(large->page->width, large->page->height), 2048) << "the sharp set uses the large pages";
  cache.setMaxTextureSide(2048);
  const stage::Texture* small = cache.get("Dress_Use_3.png");
  ASSERT_NE(small->page, nullptr);
  EXPECT_NE(small->page->file.find("pages/2x-2048/"), std::string::npos) << small->page->file;
  EXPECT_LE(std::max(small->page->width, small->page->height), 2048);
  EXPECT_EQ(small->trimWidth, onLarge.trimWidth);
  EXPECT_EQ(small->trimX, onLarge.trimX);
  EXPECT_EQ(small->width, onLarge.width);
  cache.setMaxTextureSide(stage::kLargePageSide);

  start({576, 768});
  EXPECT_EQ(cache.density(), 1) << "a phone-sized surface goes back to the 1x set";
}

}  // namespace
