// A front end that keeps its assets somewhere else (an APK, memory) hands the engine a reader:
// the game then plays from it alone, the assets folder not existing at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/sprite.h"
#include "engine/texture_cache.h"
#include "platform/desktop/mixer_audio.h"
#include "tests/support/game_fixture.h"
#include "tests/support/memory_assets.h"

namespace {

namespace fs = std::filesystem;

class MemoryAssetsGame : public salon_test::GameTest {
 protected:
  void SetUp() override {
    // What the home screen, the menu and the spa read: the 1x pages with their index, the
    // particle files and the sounds. Nothing else is there.
    const fs::path from = SALON_TEST_ASSETS_DIR;
    for (auto& entry : fs::directory_iterator(from / "pages" / "1x"))
      reader_->copyFrom(from, "pages/1x/" + entry.path().filename().string());
    for (auto& entry : fs::directory_iterator(from)) {
      std::string ext = entry.path().extension().string();
      if (ext == ".plist" || ext == ".mp3") reader_->copyFrom(from, entry.path().filename().string());
    }
    stage::setAssetReader(reader_);
    stage::clearEmitterDefs();
    start({768, 1024}, kNowhere);
  }
  void TearDown() override {
    GameTest::TearDown();
    stage::setAssetReader(nullptr);
    stage::TextureCache::instance().setAssetsRoot(SALON_TEST_ASSETS_DIR);
    stage::clearEmitterDefs();
  }
  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    for (auto& e : game->eventsOf("log"))
      if (e.level == static_cast<int>(stage::LogLevel::Error)) out.push_back(e.text);
    return out;
  }

  static constexpr const char* kNowhere = "/nonexistent/salon-memory-assets";
  std::shared_ptr<salon_test::MemoryAssets> reader_ = std::make_shared<salon_test::MemoryAssets>();
};

TEST_F(MemoryAssetsGame, TheSpaPlaysFromAReaderWithNoFileOnDisk) {
  ASSERT_FALSE(fs::exists(kNowhere));
  openActivity("Spa_Button", "SPA_View");
  stage::TextureCache& cache = stage::TextureCache::instance();
  cache.finishLoading();

  // Pictures: from the index, on their pages, with pixels decoded from the reader's bytes.
  EXPECT_TRUE(reader_->served("pages/1x/index.txt"));
  const stage::Texture* shower = sprite("Shower_Icon").texture();
  ASSERT_TRUE(shower->page) << "the index was not read";
  EXPECT_TRUE(reader_->served(shower->page->file)) << shower->page->file;
  EXPECT_FALSE(cache.pixels(shower->page).empty());

  // The shower's particle definition came through it too: the emitter has its own numbers.
  auto* spray = dynamic_cast<stage::ParticleEmitter*>(&node("Shower_Spray"));
  ASSERT_NE(spray, nullptr);
  EXPECT_TRUE(reader_->served(spray->file())) << spray->file();
  EXPECT_GT(spray->definition().maxParticles, 0);

  EXPECT_TRUE(errorLines().empty()) << ::testing::PrintToString(errorLines());

  // A sound the game played, through the desktop mixer, which reads it from the same reader.
  ASSERT_FALSE(effectsPlayed().empty());
  const std::string effect = effectsPlayed().front();
  std::vector<std::string> mixerErrors;
  stage::setLogSink([&mixerErrors](stage::LogLevel level, const std::string&, const std::string& text) {
    if (level == stage::LogLevel::Error) mixerErrors.push_back(text);
  });
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    desktop::MixerAudio mixer;
    ASSERT_TRUE(mixer.open());
    mixer.playEffect(effect, false, 1, 0, 1);
    mixer.playBackgroundMusic("BG_sound.mp3", true);
  }
  unsetenv("SDL_AUDIODRIVER");
  stage::setLogSink(nullptr);
  EXPECT_TRUE(reader_->served(effect)) << effect;
  EXPECT_TRUE(reader_->served("BG_sound.mp3"));
  EXPECT_TRUE(mixerErrors.empty()) << ::testing::PrintToString(mixerErrors);
}

TEST_F(MemoryAssetsGame, WhatTheReaderLacksIsNamedWithTheAssetsFolder) {
  // A picture and a particle file the reader does not have: the same lines as a missing file.
  std::vector<std::string> lines;
  stage::setLogSink([&lines](stage::LogLevel, const std::string&, const std::string& text) { lines.push_back(text); });
  stage::TextureCache::instance().setSource(stage::PictureSource::Single);
  EXPECT_FALSE(stage::TextureCache::instance().get("No_Such_Picture.png")->valid());
  EXPECT_EQ(stage::emitterDefFor("no_such.plist").maxParticles, 0);
  stage::setLogSink(nullptr);
  stage::TextureCache::instance().setSource(stage::PictureSource::Pages);
  const std::string folder = kNowhere;
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "picture \"No_Such_Picture.png\": cannot be read (" + folder + "/No_Such_Picture.png)",
                       "particle file \"no_such.plist\": cannot be read (" + folder + "/no_such.plist); it emits nothing"}));
}

}  // namespace
