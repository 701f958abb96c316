// Start-up, the home screen and the activity menu, played through the headless front end.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "screens/frame/game_state.h"
#include "tests/support/game_fixture.h"

using salon_test::GameTest;
using stage::Vec2;

namespace {

// Compares the whole text and ignores tag and level, so a caller must match the number format as
// well: 768 has to be written "768.000000", as std::to_string prints it.
bool hasLog(const headless::HeadlessGame& g, const std::string& text) {
  for (auto& e : g.eventsOf("log"))
    if (e.text == text) return true;
  return false;
}

class StartUp : public GameTest {};

TEST_F(StartUp, LaunchesTheHomeScreenAsADeviceWould) {
  auto& events = game->events();
  // Stops the test here on an empty log, because the lines below index element 0 directly.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, "log");
  EXPECT_EQ(events[0].tag, "main");
  EXPECT_EQ(events[0].level, 3);
  EXPECT_EQ(events[0].text, "stage_app_init");
  EXPECT_EQ(game->glViewsCreated(), 1);
  EXPECT_EQ(game->glViewTitle(), "My Game");
  auto a = game->glAttrs();
  // Packing the six values into one vector makes a single comparison cover them all, and a failure
  // prints the full set.
  EXPECT_EQ((std::vector<int>{a.red, a.green, a.blue, a.alpha, a.depth, a.stencil}),
            (std::vector<int>{8, 8, 8, 8, 24, 8}));
  EXPECT_FALSE(stage::SceneManager::instance().isDisplayStats());
  EXPECT_EQ(game->screen(), "Home_Screen");
  EXPECT_EQ(game->eventsOf("scene", "run").size(), 1u);
  EXPECT_TRUE(game->eventsOf("scene", "replace").empty()) << "the first scene runs without a fade";
}

TEST_F(StartUp, AnExistingGLViewIsUsedAsItIs) {
  // The old game is destroyed before the new one is built. A plain assignment from make_unique
  // would construct the second game while the first was still alive, with both working on the same
  // SceneManager singleton.
  game.reset();
  salon::resetSharedState();
  game = std::make_unique<headless::HeadlessGame>(stage::Size{768, 1024}, SALON_TEST_ASSETS_DIR);
  // Must come before launch(), so that start-up finds a view in place. The zero count below then
  // shows that launching made none of its own.
  stage::SceneManager::instance().setGLView(
      stage::make<stage::GLView>("Already here", stage::Size{768, 1024}));
  ASSERT_TRUE(game->launch());
  EXPECT_EQ(game->glViewsCreated(), 0);
  EXPECT_EQ(stage::SceneManager::instance().getGLView()->title(), "Already here");
  EXPECT_EQ(game->screen(), "Home_Screen");
}

// What each build step says and asks for, in order: the banner comes before the visible size,
// the full-screen advertisement right after the two size lines.
TEST_F(StartUp, BuildStepsCallOutInTheirOrder) {
  // Turns the events since the previous call into short strings and then empties the log, so each
  // call returns one step of the story. Volumes are cut to three characters, so 1.0 becomes
  // "1.000000" and then "1.0"; music and effect starts also carry their file name.
  auto story = [&] {
    std::vector<std::string> out;
    for (auto& e : game->events()) {
      std::string what = e.kind + " " + (e.kind == "log" ? e.text : e.op);
      if (e.kind == "music" && e.op == "volume") what += " " + std::to_string(e.value).substr(0, 3);
      if (e.kind == "music" && e.op == "play") what += std::string(" ") + e.file;
      if (e.kind == "effect" && e.op == "play") what += std::string(" ") + e.file;
      out.push_back(what);
    }
    // Cleared after the loop, which walks the game's own event list, and before returning, so the
    // next call starts from nothing.
    game->clearEvents();
    return out;
  };
  // The first call covers everything since launch. The comparison is on the full list, so an
  // extra, missing or swapped event fails it.
  EXPECT_EQ(story(), (std::vector<std::string>{
                         "log stage_app_init", "ad banner", "log WIDTH==768.000000",
                         "log HEIGHT==1024.000000", "music volume 1.0",
                         "music play BG_sound.mp3", "scene run"}));
  tapOn("Play_Button");
  EXPECT_EQ(story(), (std::vector<std::string>{
                         "effect play Plybtn.mp3", "log WIDTH==768.000000",
                         "log HEIGHT==1024.000000", "ad fullscreen", "music volume 1.0",
                         "scene replace"}));
}

// Records the surface attributes the game had set when it asked for its view.
struct AttributesSeen : headless::HeadlessGame {
  using HeadlessGame::HeadlessGame;
  // Notes the attributes at the moment of the request and then lets the base class make the view,
  // so start-up carries on as usual.
  stage::Ref<stage::GLView> createGLView(const std::string& title,
                                         const stage::GLContextAttrs& attrs) override {
    seen = attrs;
    return HeadlessGame::createGLView(title, attrs);
  }
  // All zeros differ from the expected 8, 8, 8, 8, 24, 8, so the test also fails if createGLView
  // is never reached.
  stage::GLContextAttrs seen{0, 0, 0, 0, 0, 0};
};

TEST_F(StartUp, SurfaceAttributesAreSuppliedBeforeTheViewIsMade) {
  game.reset();
  salon::resetSharedState();
  // The fixture's game pointer takes ownership in the reset below. This raw pointer stays because
  // `seen` belongs to the derived type, and it is valid only until game is reset again.
  auto* recording = new AttributesSeen(stage::Size{768, 1024}, SALON_TEST_ASSETS_DIR);
  game.reset(recording);
  stage::GLView::setGLContextAttrs({0, 0, 0, 0, 0, 0});  // nothing the engine picked itself
  ASSERT_TRUE(game->launch());
  auto a = recording->seen;
  EXPECT_EQ((std::vector<int>{a.red, a.green, a.blue, a.alpha, a.depth, a.stencil}),
            (std::vector<int>{8, 8, 8, 8, 24, 8}));
}

TEST_F(StartUp, BackgroundAndForegroundStopAndRestartTheLoopAndTheMusic) {
  game->wait(0.5);
  // Drops the start-up events, so the effect handle read below can only come from the tap that
  // follows.
  game->clearEvents();
  unsigned handle = 0;
  game->tap(centre("Play_Button"));  // an effect that is playing when the app leaves
  // Zero stands for "no effect started"; the loop leaves the handle of the last one played.
  for (auto& e : game->eventsOf("effect", "play")) handle = e.handle;
  ASSERT_NE(handle, 0u);
  game->background();
  EXPECT_FALSE(stage::SceneManager::instance().isAnimating());
  EXPECT_TRUE(game->musicPaused());
  EXPECT_TRUE(game->eventsOf("effect", "stop_all").empty()) << "effects are left alone";
  // Two seconds is longer than the one-second fade. Had frames run in the background, the
  // transition would be over by the check below.
  game->wait(2);
  EXPECT_EQ(game->screen(), "Level_Screen") << "the screen asked for stays current";
  EXPECT_TRUE(stage::SceneManager::instance().runningScene()->isTransition())
      << "no frame ran while away, so the fade is where it was";
  game->foreground();
  EXPECT_TRUE(stage::SceneManager::instance().isAnimating());
  EXPECT_FALSE(game->musicPaused());
}

TEST_F(StartUp, ScreenSurvivesABackgroundTripUnchanged) {
  // At 1.5 s the play button is in mid turn: it rests for one second and then makes half a turn
  // during the next. An action that restarted or ran on in the background would therefore show as
  // a different angle.
  game->wait(1.5);
  float rotation = node("Play_Button").rotation();
  float pulse = node("Home_Type1").scaleX();
  game->background();
  game->wait(3);
  game->foreground();
  // Exact equality is right here, since no frame may run between the two readings.
  EXPECT_EQ(node("Play_Button").rotation(), rotation);
  EXPECT_EQ(node("Home_Type1").scaleX(), pulse);
  // A count of one shows that the spin was neither dropped nor added a second time on return.
  EXPECT_EQ(node("Play_Button").numberOfRunningActions(), 1u);
  auto pauses = game->eventsOf("music", "pause"), resumes = game->eventsOf("music", "resume");
  EXPECT_EQ(pauses.size(), 1u);
  EXPECT_EQ(resumes.size(), 1u);
}

// Resuming the music must not raise its volume again: the mute chosen before leaving has to
// outlast the trip.
TEST_F(StartUp, MutedComingBackIsSilent) {
  tapOn("Sound_Button");
  game->background();
  game->foreground();
  EXPECT_EQ(game->musicVolume(), 0.0f);
}

// Layout on three visible sizes: the scale factors and where sprites stand.
struct SizeCase {
  // The visible size and the scale factors expected for it, measured against a 768 by 1024 canvas:
  // 1152 / 768 gives sx 1.5 and 2048 / 1024 gives sy 2.
  float w, h, sx, sy;
};
class Layout : public GameTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Layout, HomeAndMenuSpritesStandOnTheScaledCanvas) {
  SizeCase c = GetParam();
  // Nodes are looked up after this call, because it brings up the home screen afresh at the size
  // under test.
  start({c.w, c.h});
  EXPECT_TRUE(hasLog(*game, "WIDTH==" + std::to_string(c.w)));
  EXPECT_TRUE(hasLog(*game, "HEIGHT==" + std::to_string(c.h)));
  auto& character = node("Home_Character");
  // Positions are canvas coordinates times the scale of their axis. With sx 1.5 and sy 2 the
  // character stands at 573, 1054.
  EXPECT_FLOAT_EQ(character.position().x, 382 * c.sx);
  EXPECT_FLOAT_EQ(character.position().y, 527 * c.sy);
  EXPECT_FLOAT_EQ(character.scaleX(), c.sx);
  EXPECT_FLOAT_EQ(character.scaleY(), c.sy);
  EXPECT_EQ(node("Home_Background").position(), (Vec2{c.w / 2, c.h / 2}));
  auto& play = node("Play_Button");
  // The two home screen buttons use the mean of both factors, 1.75 for 1.5 and 2, which keeps
  // their proportions on a stretched area. The menu buttons checked further down take sx and sy
  // separately.
  EXPECT_FLOAT_EQ(play.scaleX(), (c.sx + c.sy) / 2) << "the play button scales uniformly";
  EXPECT_FLOAT_EQ(play.scaleY(), (c.sx + c.sy) / 2);
  EXPECT_FLOAT_EQ(node("Sound_Button").scaleY(), (c.sx + c.sy) / 2);

  // The menu buttons slide for one second, so 1.05 s is enough for them to reach the rest points
  // compared below.
  tapAndSettle("Play_Button", 1.05);
  ASSERT_EQ(game->screen(), "Level_Screen");
  // Rest points in canvas units, scaled in the loop: the home button's 686 becomes 1029 at sx 1.5.
  struct Rest {
    const char* name;
    float x, y;
  } rests[] = {{"Spa_Button", 384, 691}, {"Makeup_Button", 188, 247},
               {"Dressup_Button", 585, 247}, {"Home_Button", 686, 874},
               {"Sound_Button", 100, 874}};
  for (auto& r : rests) {
    auto& n = node(r.name);
    EXPECT_FLOAT_EQ(n.position().x, r.x * c.sx) << r.name;
    EXPECT_FLOAT_EQ(n.position().y, r.y * c.sy) << r.name;
    EXPECT_FLOAT_EQ(n.scaleX(), c.sx) << r.name;
    EXPECT_FLOAT_EQ(n.scaleY(), c.sy) << r.name;
  }
}

// The first two sizes have equal factors. The third has sx 1.5 and sy 2, so it is the one that
// reveals swapped axes or a wrongly averaged scale.
INSTANTIATE_TEST_SUITE_P(VisibleSizes, Layout,
                         ::testing::Values(SizeCase{768, 1024, 1, 1}, SizeCase{1536, 2048, 2, 2},
                                           SizeCase{1152, 2048, 1.5f, 2}));

class HomeScreen : public GameTest {};

TEST_F(HomeScreen, FirstStartRequestsTheBannerAndStartsTheMusic) {
  auto banners = game->eventsOf("ad", "banner");
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].arg, 1);
  auto plays = game->eventsOf("music", "play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].file, "BG_sound.mp3");
  EXPECT_TRUE(plays[0].loop);
  EXPECT_EQ(game->musicVolume(), 1.0f);
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Main_Sound.png");
}

TEST_F(HomeScreen, PulsesAndSpinsOnTheirOwnClocks) {
  // Type1: rest 1.5 s, grow 0.5 s to 110 %, shrink 0.6 s: at its peak after 2.0 s.
  game->wait(2.0);
  // The tolerance absorbs the rounding that builds up when the wait is played as many small
  // frames.
  EXPECT_NEAR(node("Home_Type1").scaleX(), 1.1, 1e-5);
  EXPECT_NEAR(node("Home_Type2").scaleX(), 1.0, 1e-5) << "Type2 still resting (2 s)";
  game->wait(0.6);
  EXPECT_NEAR(node("Home_Type1").scaleX(), 1.0, 1e-5);
  // The play button has turned once after 3.1 s and rests until 4.1 s.
  game->wait(0.5);
  // One second of rest, 1.0 s for the first half turn and 1.1 s for the second add up to 3.1 s.
  // The angle stays at 360 and is not wrapped to 0.
  EXPECT_NEAR(node("Play_Button").rotation(), 360, 1e-3);
  game->wait(1.0);
  EXPECT_NEAR(node("Play_Button").rotation(), 360, 1e-3);
}

// One sprite of a screen's layout: where and how it must stand.
struct SpriteRow {
  // Values are the final ones on the visible area, so callers multiply canvas coordinates by the
  // scale before filling a row.
  const char* name;
  const char* picture;
  float x, y, scaleX, scaleY;
};

// The screen's layer holds exactly these sprites, in this drawing order, all at z-order 0.
void expectLayout(const stage::Node& layer, const std::vector<SpriteRow>& rows) {
  auto& kids = layer.children();
  // A fatal check, since the loop indexes rows by the child's position and would run past its end
  // if the layer held more sprites. It leaves this helper only; the calling test goes on.
  ASSERT_EQ(kids.size(), rows.size());
  for (size_t i = 0; i < kids.size(); ++i) {
    // The cast yields null for a child that is not a sprite, and the check below stops before it
    // is used.
    auto* s = dynamic_cast<stage::Sprite*>(kids[i].get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), rows[i].name) << "drawn in place " << i;
    EXPECT_EQ(s->pictureFile(), rows[i].picture) << rows[i].name;
    EXPECT_FLOAT_EQ(s->position().x, rows[i].x) << rows[i].name;
    EXPECT_FLOAT_EQ(s->position().y, rows[i].y) << rows[i].name;
    EXPECT_FLOAT_EQ(s->scaleX(), rows[i].scaleX) << rows[i].name;
    EXPECT_FLOAT_EQ(s->scaleY(), rows[i].scaleY) << rows[i].name;
    EXPECT_EQ(s->localZOrder(), 0) << rows[i].name;
  }
}

// The eight title sprites in the order they are drawn, on a stretched area (sx 1.5, sy 2).
TEST_F(HomeScreen, SpritesInDrawOrderWithTheirPicturesPlacesAndScales) {
  start({1152, 2048});
  // The unequal factors give three distinct scales, 1.5, 2 and 1.75, so a sprite using the wrong
  // one is caught. The play button, for example, must stand at 303, 750 with scale 1.75 both ways.
  const float sx = 1.5f, sy = 2.0f, uniform = (sx + sy) / 2;
  expectLayout(*game->screenLayer(), {
      {"Home_Background", "Main_BG.png", 576, 1024, sx, sy},
      {"Home_Character", "Main_Character.png", 382 * sx, 527 * sy, sx, sy},
      {"Home_Type1", "Main_Type1.png", 242 * sx, 850 * sy, sx, sy},
      {"Home_Type2", "Main_Type2.png", 232 * sx, 735 * sy, sx, sy},
      {"Home_Type3", "Main_Type3.png", 234 * sx, 622 * sy, sx, sy},
      {"Play_Button", "Main_Play.png", 202 * sx, 375 * sy, uniform, uniform},
      {"Sound_Button", "Main_Sound.png", 327 * sx, 166 * sy, uniform, uniform},
      {"Makeup_Things", "Main_Makeup_things.png", 576, 1024, sx, sy},
  });
}

TEST_F(HomeScreen, EachTitlePicturePulsesAfterItsOwnRest) {
  struct Row {
    const char* name;
    double rest;
  } rows[] = {{"Home_Type1", 1.5}, {"Home_Type2", 2.0}, {"Home_Type3", 2.5}};
  for (auto& r : rows) {
    // Each row needs a fresh clock, because the previous one has already run past the start of the
    // next picture's pulse: Type1 ends at 2.6 s while Type2 begins to grow at 2.0 s.
    start({768, 1024});
    // Looks 0.05 s before growth begins. For Type1 the three readings fall at 1.45 s, 2.0 s and
    // 2.6 s.
    game->wait(r.rest - 0.05);
    EXPECT_EQ(node(r.name).scaleX(), 1.0f) << r.name << " still resting";
    game->wait(0.55);  // rest + 0.5 s: grown to 110 %
    EXPECT_NEAR(node(r.name).scaleX(), 1.1, 1e-4) << r.name;
    EXPECT_NEAR(node(r.name).scaleY(), 1.1, 1e-4) << r.name;
    game->wait(0.6);  // and back over 0.6 s
    EXPECT_NEAR(node(r.name).scaleX(), 1.0, 1e-4) << r.name;
  }
}

TEST_F(HomeScreen, PlayButtonTurnsHalfInOneSecondThenHalfInOnePointOne) {
  game->wait(1.0);
  EXPECT_NEAR(node("Play_Button").rotation(), 0, 1e-3) << "rests one second first";
  game->wait(1.0);
  EXPECT_NEAR(node("Play_Button").rotation(), 180, 1e-3);
  // Now 2.55 s in: half of the 1.1 s second turn adds 90 degrees to 180. If both halves took one
  // second, the angle would be 279.
  game->wait(0.55);
  EXPECT_NEAR(node("Play_Button").rotation(), 270, 1e-2) << "halfway through the slower half";
}

// The 110 % of the pulse and the press effect is worked out in double and kept as a float;
// on a width of 1152 (sx 1.5) that differs from a float product.
TEST_F(HomeScreen, GrowthFactorIsAppliedInDoublePrecision) {
  start({1152, 2048});
  // 1.5 and 2 are exact in binary, so what matters is whether 1.1 is rounded to float before or
  // after the product. Doubling cannot show the difference, which leaves the x factor of 1.5 to do
  // so.
  const float bigX = static_cast<float>(static_cast<double>(1.5f) * 1.1);
  const float bigY = static_cast<float>(static_cast<double>(2.0f) * 1.1);
  // Guards the test itself: if both ways of computing gave the same float, the exact comparisons
  // below would prove nothing.
  ASSERT_NE(bigX, 1.5f * 1.1f) << "the size no longer tells the two apart";
  stage::Node& type1 = node("Home_Type1");
  // Ticks the node directly in one step instead of using wait(), so no rounding from many small
  // frames blurs the exact comparison.
  type1.tick(2.0f);  // rest 1.5 s + growing 0.5 s
  EXPECT_EQ(type1.scaleX(), bigX);
  EXPECT_EQ(type1.scaleY(), bigY);

  // Moves on to the menu because its sound button is scaled by sx and sy separately, so bigX and
  // bigY apply to it as well. The home screen's own button uses the mean, 1.75.
  tapAndSettle("Play_Button");
  game->wait(1);
  tapOn("Sound_Button");
  stage::Node& sound = node("Sound_Button");
  sound.tick(0.1f);  // the press effect at its largest
  EXPECT_EQ(sound.scaleX(), bigX);
  EXPECT_EQ(sound.scaleY(), bigY);
  // The remaining 0.2 s must land exactly on the starting scale, without leftover rounding.
  sound.tick(0.2f);
  EXPECT_EQ(sound.scaleX(), 1.5f);
  EXPECT_EQ(sound.scaleY(), 2.0f);
}

TEST_F(HomeScreen, SoundButtonTogglesMutingAndBack) {
  tapOn("Sound_Button");
  EXPECT_EQ(MUSIC, 0);
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Main_Mute.png");
  EXPECT_EQ(game->musicVolume(), 0.0f);
  // Muting sets the volume to zero and stops the effects, but leaves the music running. That is
  // why unmuting needs no second play event below.
  EXPECT_EQ(game->eventsOf("effect", "stop_all").size(), 1u);
  tapOn("Sound_Button");
  EXPECT_EQ(MUSIC, 1);
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Main_Sound.png");
  EXPECT_EQ(game->musicVolume(), 1.0f);
  EXPECT_EQ(game->eventsOf("music", "play").size(), 1u) << "the music is not restarted";
  EXPECT_TRUE(effectsPlayed().empty()) << "no click on the sound button";
}

TEST_F(HomeScreen, ATouchOnBothButtonsOnlyTogglesTheSound) {
  // Puts both buttons on the same point, so one tap falls within both. The sound button has to win
  // and keep the play button from acting.
  node("Play_Button").setPosition(node("Sound_Button").position());
  game->clearEvents();
  tapOn("Sound_Button");
  EXPECT_EQ(MUSIC, 0);
  EXPECT_TRUE(game->eventsOf("scene", "replace").empty());
}

TEST_F(HomeScreen, PlayLeadsToTheMenuThroughAOneSecondFade) {
  game->clearEvents();
  tapOn("Play_Button");
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Plybtn.mp3"});
  EXPECT_EQ(game->screen(), "Level_Screen");
  // 0.95 s and then 1.05 s bracket the end of the fade, which pins its length to one second within
  // 0.05 s.
  game->wait(0.95);
  EXPECT_TRUE(stage::SceneManager::instance().runningScene()->isTransition());
  game->wait(0.1);
  EXPECT_FALSE(stage::SceneManager::instance().runningScene()->isTransition());
}

TEST_F(HomeScreen, MutedPlayIsSilentButStillLeaves) {
  tapOn("Sound_Button");
  game->clearEvents();
  tapOn("Play_Button");
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_EQ(game->screen(), "Level_Screen");
}

TEST_F(HomeScreen, TouchesOnNothingAreClaimedAndTheirMovesLogged) {
  game->clearEvents();
  game->down({700, 20});
  game->move({710, 30});
  game->up({710, 30});
  // Moves are reported for a claimed touch, so this line also proves that the press on an empty
  // spot was accepted. The numbers are those of the move, not of the press.
  EXPECT_TRUE(hasLog(*game, "POSX ===710.000000,POSY====30.000000"));
  EXPECT_EQ(MUSIC, 1);
  EXPECT_TRUE(game->eventsOf("scene").empty());
}

TEST_F(HomeScreen, AFingerThatPressedPlayHasItsMovesLoggedThroughTheFade) {
  Vec2 play = centre("Play_Button");
  game->down(play);
  // The screen changes on the press itself, before the finger is lifted.
  ASSERT_EQ(game->screen(), "Level_Screen");
  // Also discards the scene change caused by the press, so the zero count at the end means that
  // moving and lifting caused no second one.
  game->clearEvents();
  game->move(play + Vec2{10, 0});
  game->wait(0.5);
  game->move(play + Vec2{20, 0});
  game->up(play + Vec2{20, 0});
  // Builds the expected text with the same %f format as the log, from the button's actual centre,
  // because hasLog needs an exact match.
  auto expected = [&](float dx) {
    return stage::format("POSX ===%f,POSY====%f", static_cast<double>(play.x + dx),
                         static_cast<double>(play.y));
  };
  EXPECT_TRUE(hasLog(*game, expected(10))) << "the home screen claimed the touch";
  EXPECT_TRUE(hasLog(*game, expected(20))) << "and keeps it while it fades out";
  EXPECT_EQ(game->eventsOf("scene", "replace").size(), 0u) << "one tap, one change of screen";
}

TEST_F(HomeScreen, ComingBackWithSoundOnStartsTheMusicAgain) {
  tapAndSettle("Play_Button");
  game->wait(1);
  tapAndSettle("Home_Button");
  EXPECT_EQ(game->screen(), "Home_Screen");
  // One start from launch and one from the return; the log is not cleared in between.
  EXPECT_EQ(game->eventsOf("music", "play").size(), 2u);
  EXPECT_EQ(game->eventsOf("ad", "banner").size(), 2u) << "every visit asks for the banner";
}

class ActivityMenu : public GameTest {
 protected:
  // The base class has to set up the game before anything can be tapped. Tests that need another
  // size, a muted start or the slide-in from its beginning call start() again and leave the home
  // screen themselves.
  void SetUp() override {
    GameTest::SetUp();
    tapAndSettle("Play_Button");
  }
};

TEST_F(ActivityMenu, EveryArrivalRequestsOneFullScreenAdvertisement) {
  EXPECT_EQ(game->eventsOf("ad", "fullscreen").size(), 1u);
  game->wait(1);
  tapAndSettle("Home_Button");
  tapAndSettle("Play_Button");
  EXPECT_EQ(game->eventsOf("ad", "fullscreen").size(), 2u);
  // Through each activity and back by its menu button.
  for (const char* activity : {"Spa_Button", "Makeup_Button", "Dressup_Button"}) {
    // A fresh start per activity makes the expected count the same each time: one advertisement on
    // arriving in the menu and one on coming back.
    start({768, 1024});
    tapAndSettle("Play_Button");
    game->wait(1);
    tapAndSettle(activity);
    ASSERT_NE(game->find("Menu_Button"), nullptr) << activity;
    tapAndSettle("Menu_Button");
    EXPECT_EQ(game->screen(), "Level_Screen") << activity;
    EXPECT_EQ(game->eventsOf("ad", "fullscreen").size(), 2u) << "back from " << activity;
  }
}

TEST_F(ActivityMenu, ButtonsSlideInFromOffScreen) {
  // SetUp has already let the buttons settle, so the slide has to be watched from a new start. The
  // positions below are read before any time passes.
  start({768, 1024});
  tapOn("Play_Button");
  EXPECT_FLOAT_EQ(node("Spa_Button").position().y, 2000);
  EXPECT_FLOAT_EQ(node("Makeup_Button").position().x, -1000);
  EXPECT_FLOAT_EQ(node("Dressup_Button").position().x, 2000);
  EXPECT_FLOAT_EQ(node("Home_Button").position().x, 2000);
  EXPECT_FLOAT_EQ(node("Sound_Button").position().x, -1000);
  game->wait(0.5);
  // Halfway between -1000 and 188 is -406, still left of the visible area.
  EXPECT_FLOAT_EQ(node("Makeup_Button").position().x, (-1000 + 188) / 2.0f)
      << "bounce in-out is halfway at half time";
  game->wait(0.5);
  EXPECT_FLOAT_EQ(node("Makeup_Button").position().x, 188);
}

TEST_F(ActivityMenu, SpritesInDrawOrderWithTheirPicturesAndStartPoints) {
  start({1152, 2048});
  tapOn("Play_Button");
  const float sx = 1.5f, sy = 2.0f;
  // The off-screen start points are scaled like the rest points: the spa button waits at y 4000
  // and the makeup button at x -1500.
  expectLayout(*game->screenLayer(), {
      {"Level_Background", "Level_Bg.png", 576, 1024, sx, sy},
      {"Spa_Button", "Level_Spa_Button.png", 576, 2000 * sy, sx, sy},
      {"Makeup_Button", "Level_Makeup_Button.png", -1000 * sx, 247 * sy, sx, sy},
      {"Dressup_Button", "Level_Dressup_Button.png", 2000 * sx, 247 * sy, sx, sy},
      {"Home_Button", "Home.png", 2000 * sx, 874 * sy, sx, sy},
      {"Sound_Button", "Sound.png", -1000 * sx, 874 * sy, sx, sy},
  });
  auto& kids = game->screenLayer()->children();
  // The background comes first and stands still; each button carries exactly one action, its
  // slide.
  for (size_t i = 0; i < kids.size(); ++i)
    EXPECT_EQ(kids[i]->numberOfRunningActions(), i == 0 ? 0u : 1u) << kids[i]->name();
}

TEST_F(ActivityMenu, BuiltMutedItSilencesTheMusicAndTheEffects) {
  start({768, 1024});
  tapOn("Sound_Button");  // muted on the home screen
  // Muting on the home screen stops the effects too, so clearing here leaves just the stop made
  // while the menu is built.
  game->clearEvents();
  tapOn("Play_Button");
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Mute.png");
  EXPECT_EQ(game->musicVolume(), 0.0f);
  EXPECT_EQ(game->eventsOf("effect", "stop_all").size(), 1u);
  EXPECT_TRUE(game->eventsOf("music", "play").empty());
}

TEST_F(ActivityMenu, SoundButtonPulsesAndSwitchesTheSound) {
  game->wait(1);
  game->clearEvents();
  tapOn("Sound_Button");
  EXPECT_EQ(MUSIC, 0);
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Mute.png");
  EXPECT_EQ(game->musicVolume(), 0.0f);
  EXPECT_EQ(game->eventsOf("effect", "stop_all").size(), 1u);
  EXPECT_TRUE(effectsPlayed().empty());
  game->wait(0.1);
  EXPECT_NEAR(node("Sound_Button").scaleX(), 1.1, 1e-5);
  // This press comes while the button stands at 1.1. It must still settle at exactly 1.0, so the
  // effect may not take the enlarged size as its resting size.
  tapOn("Sound_Button");  // again while the first press effect runs
  EXPECT_EQ(MUSIC, 1);
  EXPECT_EQ(game->musicVolume(), 1.0f);
  game->wait(0.5);
  EXPECT_EQ(node("Sound_Button").scaleX(), 1.0f);
  EXPECT_EQ(node("Sound_Button").scaleY(), 1.0f);
}

TEST_F(ActivityMenu, MutingHereSilencesTheHomeScreenBuiltNext) {
  game->wait(1);
  tapOn("Sound_Button");
  // Removes the music start from launch, so an empty list below means that building the home
  // screen muted started nothing.
  game->clearEvents();
  tapAndSettle("Home_Button");
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Main_Mute.png");
  EXPECT_TRUE(game->eventsOf("music", "play").empty());
  EXPECT_TRUE(effectsPlayed().empty()) << "the home button's click is muted too";
}

TEST_F(ActivityMenu, UnmutingHereBringsTheMusicBack) {
  start({768, 1024});
  tapOn("Sound_Button");  // muted on the home screen
  tapAndSettle("Play_Button");
  game->clearEvents();
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Mute.png");
  game->wait(1);
  tapOn("Sound_Button");
  EXPECT_EQ(game->musicVolume(), 1.0f);
  EXPECT_EQ(sprite("Sound_Button").pictureFile(), "Sound.png");
  EXPECT_EQ(game->eventsOf("music", "play").size(), 0u) << "music kept playing at volume 0";
}

TEST_F(ActivityMenu, NavigationButtonsClickPulseAndLeave) {
  struct Case {
    const char* button;
    const char* to;
  } cases[] = {{"Spa_Button", "SPA_View"},
               {"Makeup_Button", "MakeUp_View"},
               {"Dressup_Button", "DressUp_View"},
               {"Home_Button", "Home_Screen"}};
  for (int music : {1, 0}) {
    for (auto& c : cases) {
      start({768, 1024});
      // Set directly and before the menu is entered, so the menu is built in that state without a
      // tap on the sound button.
      MUSIC = music;
      tapAndSettle("Play_Button");
      game->wait(1);
      game->clearEvents();
      // Looked up before the tap, because afterwards lookups go to the incoming screen. The
      // pointer is read again 0.1 s into the one-second fade, while the old screen is still being
      // shown.
      stage::Node* button = game->find(c.button);
      tapOn(c.button);
      EXPECT_EQ(game->screen(), c.to);
      auto played = effectsPlayed();
      EXPECT_EQ(played, music ? std::vector<std::string>{"Button_sound.mp3"}
                              : std::vector<std::string>{})
          << c.button;
      game->wait(0.1);
      EXPECT_NEAR(button->scaleX(), 1.1, 1e-5) << "press effect on the old screen during the fade";
    }
  }
}

TEST_F(ActivityMenu, SoundButtonIsTestedBeforeAnOverlappingHomeButton) {
  game->wait(1);
  // Overlaps the two buttons so that the order of testing decides: the tap must toggle the sound
  // and cause no scene event.
  node("Home_Button").setPosition(node("Sound_Button").position());
  game->clearEvents();
  tapOn("Sound_Button");
  EXPECT_EQ(MUSIC, 0);
  EXPECT_TRUE(game->eventsOf("scene").empty());
}

TEST_F(ActivityMenu, AButtonIsHitWhereItIsWhileSliding) {
  start({768, 1024});
  tapOn("Play_Button");
  game->wait(0.5);
  // Kept before the tap, since the menu is no longer the current screen afterwards. After 0.5 s
  // the centre is near x -406, well below the limit of 88 checked at the end.
  Vec2 midway = centre("Makeup_Button");
  tapOn("Makeup_Button");
  EXPECT_EQ(game->screen(), "MakeUp_View");
  EXPECT_LT(midway.x, 188 - 100) << "hit on its way in, not at its rest point";
}

TEST_F(ActivityMenu, TouchesDuringTheFadeGoToTheIncomingScreenOnly) {
  start({768, 1024});
  // Taken while the home screen is current, because the menu has a button of the same name that a
  // later lookup would find instead.
  Vec2 homeSound = centre("Sound_Button");
  tapOn("Play_Button");
  game->wait(0.2);
  game->tap(homeSound);
  EXPECT_EQ(MUSIC, 1) << "the home screen fading out receives no touch";
}

TEST_F(ActivityMenu, AScreenThatCannotBeBuiltShowsAnEmptySceneAndSaysWhich) {
  game->wait(1);
  // Makes just the next layer fail to initialise, which is the one for the spa screen requested
  // below.
  stage::Layer::failNextInitsForTesting(1);
  game->clearEvents();
  tapAndSettle("Spa_Button");
  // The scene keeps its name although it has no layer, so the change of screen itself still
  // completes.
  EXPECT_EQ(game->screen(), "SPA_View");
  EXPECT_EQ(game->screenLayer(), nullptr);
  // Level and name must meet in the same log entry; an error about something else or a harmless
  // mention of the screen does not count.
  bool said = false;
  for (auto& e : game->eventsOf("log"))
    said |= e.level == 6 && e.text.find("SPA_View") != std::string::npos;
  EXPECT_TRUE(said);
  game->wait(1);  // the game goes on, frames and all
  EXPECT_FALSE(stage::SceneManager::instance().runningScene()->isTransition());
}

}  // namespace
