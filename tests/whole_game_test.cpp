// The whole game in one sitting, through the headless front end and the real buttons:
// home -> menu -> the spa course -> the studio (lipstick 7 chosen and rubbed on) -> the
// wardrobe, which wears lipstick 7 -> menu -> home.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/texture_cache.h"
#include "platform/common/script.h"
#include "screens/frame/game_state.h"
#include "tests/support/game_fixture.h"

namespace {

using salon_test::GameTest;

class WholeGameTest : public GameTest {
 protected:
  void play(std::istream& script) {
    std::ostringstream out, err;
    ASSERT_EQ(frontend::runScript(*game, script, out, err), 0) << err.str();
    // A script's dumps take the events they print: read the scene changes back from them.
    const std::string replace = "\"op\": \"replace\", \"to\": \"";
    std::string dumps = out.str();
    for (auto at = dumps.find(replace); at != std::string::npos; at = dumps.find(replace, at)) {
      at += replace.size();
      dumped_.push_back(dumps.substr(at, dumps.find('"', at) - at));
    }
  }
  std::vector<std::string> scenesReplaced() const {
    std::vector<std::string> out = dumped_;
    for (auto& e : game->eventsOf("scene", "replace")) out.push_back(e.to);
    return out;
  }
  std::vector<std::string> dumped_;
};

TEST_F(WholeGameTest, FromHomeThroughAllThreeActivitiesAndBack) {
  // The spa course from the soap to the brows, ending with the spa's next button.
  std::ifstream spa(std::string(SALON_SOURCE_DIR) + "/demos/spa.txt");
  ASSERT_TRUE(spa) << "demos/spa.txt";
  play(spa);
  ASSERT_EQ(game->screen(), "MakeUp_View");

  // In the studio: lipstick, its second page, option 7, then rub the mouth. The probe stands
  // beside the finger, so the finger rubs right of and below the lips' target.
  std::stringstream studio;
  studio << "tap @Lipstick_Icon\ntap @Page_Next_Arrow\ntap @Lips_Option[7]\n"
         << "down @Lipstick_Tool\n";
  for (int i = 0; i < 45; ++i) studio << "move @Face_Target3+" << 36 + i % 4 << ",-" << 38 + i % 5 << "\n";
  studio << "up @Lipstick_Tool\n";
  play(studio);
  EXPECT_EQ(Next_lips, 7);
  EXPECT_EQ(node("Lips_Use[7]").opacity(), 255) << "the lipstick was not rubbed on";

  tapAndSettle("Next_Button", 1.5);
  ASSERT_EQ(game->screen(), "DressUp_View");
  EXPECT_EQ(sprite("Lips_Overlay").pictureFile(), "Dress_Lips_7.png");
  EXPECT_GT(sprite("Lips_Overlay").texture()->trimWidth, 0);
  // Nothing else was chosen in the studio.
  EXPECT_EQ(sprite("Eyeball_Overlay").pictureFile(), "Dress_Eyeball_1.png");
  EXPECT_EQ(sprite("Eyeliner_Overlay").pictureFile(), "Dress_Eyeliner_0.png");

  // Dress her, then leave through the menu and go home.
  tapOn("Dress_Icon");
  tapOn("Dress_Options[3]");
  EXPECT_EQ(sprite("Dress_Use").pictureFile(), "Dress_Use_3.png");
  tapAndSettle("Menu_Button");
  ASSERT_EQ(game->screen(), "Level_Screen");
  game->wait(1.0);  // the menu's buttons slide in
  tapAndSettle("Home_Button");
  EXPECT_EQ(game->screen(), "Home_Screen");

  EXPECT_EQ(scenesReplaced(), (std::vector<std::string>{"Level_Screen", "SPA_View", "MakeUp_View",
                                                        "DressUp_View", "Level_Screen",
                                                        "Home_Screen"}));
  // The look choice outlives every screen.
  EXPECT_EQ(Next_lips, 7);
}

}  // namespace
