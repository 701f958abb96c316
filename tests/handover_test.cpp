// One touch that asks for two scene changes: the second ends the fade the first started and
// releases the screen the touch is on, while that screen's touch rules are still running. A
// Menu picture wide enough to cover the button at the other end of the top bar makes one tap
// ask for both (touch rules test boxes, and picture sizes are the art's to choose). The rules
// must all run, in order, on a live screen (the sanitizer build tells), and the screen must
// still go once the touch is handled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/touch.h"
#include "tests/support/game_fixture.h"
#include "tests/support/pictures.h"

namespace {

namespace fs = std::filesystem;
using salon_test::GameTest;

// An opaque w x h picture.
std::vector<uint8_t> opaquePng(uint32_t w, uint32_t h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 200);
  return salon_test::encodePng(w, h, pixels);
}

class WideMenuButton : public GameTest {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("salon_wide_menu_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The generated assets as loose files (no pages), all but the Menu button's picture.
    for (const auto& entry : fs::directory_iterator(SALON_TEST_ASSETS_DIR))
      if (entry.is_regular_file() && entry.path().filename() != "Menu.png")
        fs::create_symlink(entry.path(), dir / entry.path().filename());
    std::vector<uint8_t> png = opaquePng(1500, 120);
    std::ofstream(dir / "Menu.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    start({768, 1024}, dir.string());
  }
  void TearDown() override {
    GameTest::TearDown();
    fs::remove_all(dir);
  }
  // Effect plays and scene changes since the last clearEvents(), in order.
  std::vector<std::string> effectsAndScenes() const {
    std::vector<std::string> out;
    for (const auto& e : game->events()) {
      if (e.kind == "effect" && e.op == "play") out.push_back(e.file);
      if (e.kind == "scene") out.push_back(e.op + " " + e.to);
    }
    return out;
  }
  fs::path dir;
};

TEST_F(WideMenuButton, ATapOnTwoSceneButtonsRunsEveryRuleInOrderAndEndsOnTheLastScreenAsked) {
  struct Case {
    const char* button;  // on the activity menu
    const char* screen;
    float X, Y;  // the far button, under the wide Menu button too
    const char* second;
  } cases[] = {
      {"Dressup_Button", "DressUp_View", 694, 881, "MakeUp_View"},  // Previous
      {"Spa_Button", "SPA_View", 682, 871, "MakeUp_View"},          // Next
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    start({768, 1024}, dir.string());
    openActivity(c.button, c.screen);
    stage::Vec2 p = canvas(c.X, c.Y);
    ASSERT_TRUE(node("Menu_Button").boundingBox().containsPoint(p)) << "the fixture's wide Menu";
    game->clearEvents();
    game->tap(p);
    EXPECT_EQ(effectsAndScenes(),
              (std::vector<std::string>{"Button_sound.mp3", "replace Level_Screen",
                                        "Button_sound.mp3", std::string("replace ") + c.second}));
    EXPECT_EQ(game->screen(), c.second);
    // The first fade ended at once and the tapped screen went after its touch: the menu
    // (fading out) and the new screen listen, nothing else.
    EXPECT_EQ(stage::TouchDispatcher::instance().listenerCount(), 2u);
    game->wait(1.1);
    EXPECT_EQ(game->screen(), c.second);
    EXPECT_EQ(stage::TouchDispatcher::instance().listenerCount(), 1u);
  }
}

}  // namespace
