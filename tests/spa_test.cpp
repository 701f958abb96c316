// The spa parlour, played through the headless front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/particles.h"
#include "engine/texture_cache.h"
#include "platform/common/script.h"
#include "screens/frame/game_state.h"
#include "tests/support/game_fixture.h"

using stage::Vec2;

namespace {

std::string name(const char* member, int k) { return stage::format("%s[%d]", member, k); }

// The spa course, driven through touches only. Positions are on the 768 x 1024 canvas.
class Spa : public salon_test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    enterSpa();
  }

  // Restarts on another visible size and walks to the spa again.
  void restart(stage::Size size) {
    start(size);
    enterSpa();
  }

  void enterSpa() { openActivity("Spa_Button", "SPA_View"); }


  // A point on the face, inside every mask, away from the eye targets.
  Vec2 face(int i) const { return canvas(i % 2 ? 300.0f : 430.0f, 330.0f + static_cast<float>(i % 5) * 10); }
  // Far from every icon, mask, target, drop, pimple and hair, also for the offset probes.
  Vec2 neutral() const { return canvas(384, 960); }

  void rub(int moves) {
    for (int i = 0; i < moves; ++i) game->move(face(i));
  }
  void rubMask(Vec2 icon) {
    game->down(icon);
    rub(83);
    game->up(face(0));
  }
  // From the finger to each tool's working end, in screen units: design units times (sx, sy).
  Vec2 removerReach() const { return {-90 * sx(), -10 * sy()}; }
  Vec2 cutterReach() const { return {-50 * sx(), 0}; }
  Vec2 showerReach() const { return {0, 40 * sy()}; }
  // The shower's rose on the face target.
  Vec2 onRinseTarget() const { return canvas(400, 450) - showerReach(); }
  void rinse() {
    game->down(canvas(698, 176));
    game->move(onRinseTarget());
    game->up(onRinseTarget());
  }
  void dry() {
    game->down(canvas(75, 122));
    for (int k = 1; k <= 7; ++k) game->move(centre(name("Water_Drop", k)));
    game->up(neutral());
  }
  void placeSlices() {
    game->down(canvas(713, 325));
    game->move(canvas(500, 300));
    game->move(centre("Slice_Target_1"));
    game->up(centre("Slice_Target_1"));
    game->down(canvas(661, 325));
    game->move(centre("Slice_Target_2"));
    game->up(centre("Slice_Target_2"));
  }
  Vec2 onPimple(int k) { return centre(name("Pimple_Sprite", k)) - removerReach(); }
  void burstPimples() {
    game->down(canvas(681, 696));
    for (int k = 1; k <= 7; ++k) game->move(onPimple(k));
    game->up(neutral());
  }

  // The normal course, one step at a time; stage n has done the first n steps. `from` skips
  // steps already taken.
  void advanceTo(int stage, int from = 0) {
    const std::vector<std::function<void()>> steps = {
        [&] { rubMask(canvas(62, 712)); },  // soap
        [&] { rinse(); },
        [&] { dry(); },
        [&] { rubMask(canvas(73, 532)); },  // green
        [&] { rinse(); },
        [&] { dry(); },
        [&] { rubMask(canvas(66, 335)); },  // yellow
        [&] { placeSlices(); },
        [&] { rinse(); },
        [&] { dry(); },
        [&] { burstPimples(); },
    };
    for (int i = from; i < stage; ++i) steps[static_cast<size_t>(i)]();
  }

  void expectAt(const std::string& n, float X, float Y) {
    EXPECT_NEAR(node(n).position().x, sx() * X, 1e-3) << n;
    EXPECT_NEAR(node(n).position().y, sy() * Y, 1e-3) << n;
  }
  void expectHandAt(float X, float Y, float rotation) {
    expectAt("Hand_Indicator", X, Y);
    EXPECT_EQ(node("Hand_Indicator").rotation(), rotation);
    EXPECT_GE(node("Hand_Indicator").numberOfRunningActions(), 1u) << "the hand pulses";
  }
  void expectHandParked() {
    expectAt("Hand_Indicator", 2000, 2000);
    EXPECT_EQ(node("Hand_Indicator").numberOfRunningActions(), 0u);
  }
  // The spa's words for shown and hidden.
  bool collapsed(const std::string& n) { return hidden(n); }
  bool fullSize(const std::string& n) { return shown(n); }
  int count(const std::string& n) {
    int c = 0;
    for (auto& child : game->screenLayer()->children()) c += child->name() == n;
    return c;
  }
  stage::Rect screenRect() const {
    return {0, 0, game->visibleSize().width, game->visibleSize().height};
  }
  bool offScreen(const std::string& n) { return !node(n).boundingBox().intersectsRect(screenRect()); }
  // An emitter has no box of its own; where it stands is what counts.
  bool sprayOffScreen() { return !screenRect().containsPoint(node("Shower_Spray").position()); }
  size_t logsWith(const std::string& text) {
    size_t c = 0;
    for (auto& e : game->eventsOf("log")) c += e.text.find(text) != std::string::npos;
    return c;
  }
};

// --- Layout ---------------------------------------------------------------------------------

TEST_F(Spa, OpensWithOnlyTheSoapToHandAndEverythingHiddenThatShouldBe) {
  restart({1152, 2048});  // stretched: sx 1.5, sy 2
  expectHandAt(164, 713, 180);
  for (const char* n : {"Close_Eye", "Soap_Use", "Green_Use", "Yellow_Use", "Towel_Use",
                        "Remover_Use", "Cutter_Use", "Shower_Use"})
    EXPECT_TRUE(collapsed(n)) << n;
  for (const char* n : {"Soap_Mask", "Green_Mask", "Yellow_Mask"}) {
    EXPECT_EQ(node(n).opacity(), 0) << n;
    stage::Rect box = node(n).boundingBox();
    EXPECT_TRUE(box.containsPoint(canvas(220, 280)) && box.containsPoint(canvas(520, 630)))
        << n << " covers the whole face while still transparent";
  }
  for (int k = 1; k <= 7; ++k) {
    EXPECT_FALSE(node(name("Water_Drop", k)).isVisible());
    EXPECT_EQ(node(name("Water_Drop", k)).opacity(), 255) << "drops are hidden, not transparent";
  }
  struct Placed {
    const char* name;
    float X, Y;
  } families[] = {{"Pimple_Sprite[1]", 286, 571}, {"Pimple_Sprite[7]", 467, 339},
                  {"Water_Drop[2]", 261, 414},    {"Water_Drop[7]", 393, 557},
                  {"Eyebro_Left[1]", 235, 543},   {"Eyebro_Left[5]", 283, 525},
                  {"Eyebro_Right[3]", 484, 550},  {"Eyebro_Right[5]", 474, 533}};
  for (auto& f : families) {
    expectAt(f.name, f.X, f.Y);
    EXPECT_TRUE(fullSize(f.name)) << f.name;
  }
  EXPECT_EQ(sprite("Eyebro_Left[3]").pictureFile(), "SPA_eyebro_3 L.png");
  EXPECT_EQ(sprite("Eyebro_Right[4]").pictureFile(), "SPA_eyebro_4 R.png");
  EXPECT_EQ(node("Spa_Background").position(), (Vec2{576, 1024}));
  auto& spray = node("Shower_Spray");
  EXPECT_STREQ(spray.kind(), "particles");
  EXPECT_EQ(spray.scaleX(), 1.5f);
  EXPECT_EQ(spray.scaleY(), 1.5f) << "the spray alone scales uniformly";
  // Tools draw above the face, the buttons and the hand above the panels.
  EXPECT_EQ(node("Menu_Button").localZOrder(), 200);
  EXPECT_EQ(node("Hand_Indicator").localZOrder(), 200);
  EXPECT_EQ(node("Soap_Icon").localZOrder(), 10);
  EXPECT_EQ(node("Character_Sprite").localZOrder(), 0);
}

// Every sprite of the layout: its picture, its canvas point, its layer, and how it starts.
TEST_F(Spa, EverySpriteStartsWithItsPictureSpotLayerAndState) {
  restart({1152, 2048});  // stretched, so a swapped sx and sy shows
  enum State { Full, Collapsed, Clear, Pulsing };
  struct Row {
    const char* member;
    const char* picture;
    float X, Y;
    int z;
    State state;
  };
  const Row rows[] = {
      {"Spa_Background", "SPA_BG.png", 384, 512, 0, Full},
      {"Menu_Button", "Menu.png", 76, 871, 200, Full},
      {"Next_Button", "Next.png", 682, 871, 200, Full},
      {"Character_Sprite", "SPA_Character.png", 378, 512, 0, Full},
      {"White_Eye", "SPA_White_Eye.png", 378, 512, 10, Full},
      {"Eye_Ball", "SPA_Eye_Ball.png", 378, 512, 10, Full},
      {"Close_Eye", "SPA_Close_Eye.png", 378, 512, 10, Collapsed},
      {"Eye_Brow", "SPA_Eye_Brow.png", 378, 512, 10, Full},
      {"Lips_Sprite", "SPA_Lips.png", 378, 512, 0, Full},
      {"Face_Dirt", "SPA_Face_Dirt.png", 374, 453, 10, Full},
      {"Pimple_Sprite[4]", "SPA_Use_Pimple.png", 304, 401, 10, Full},
      {"Water_Drop[5]", "SPA_Water_Drops.png", 315, 314, 10, Full},
      {"Eyebro_Left[2]", "SPA_eyebro_2 L.png", 265, 549, 10, Full},
      {"Eyebro_Right[1]", "SPA_eyebro_1 R.png", 419, 534, 10, Full},
      {"Soap_Mask", "SPA_Soap_Mask.png", 366, 457, 10, Clear},
      {"Green_Mask", "SPA_Green_Mask.png", 366, 457, 10, Clear},
      {"Yellow_Mask", "SPA_Yellow_Mask.png", 366, 457, 10, Clear},
      {"Towel_Layer", "SPA_Towel.png", 378, 512, 10, Full},
      {"Left_Panel", "SPA_Panal_Left.png", 80, 349, 10, Full},
      {"Soap_Icon", "SPA_Panal_Soap.png", 62, 712, 10, Full},
      {"Soap_Use", "SPA_Use_Soap.png", 62, 712, 10, Collapsed},
      {"Green_Icon", "SPA_Panal_Green_Mask.png", 73, 532, 10, Full},
      {"Green_Use", "SPA_Use_Green_Brush.png", 69, 547, 10, Collapsed},
      {"Yellow_Icon", "SPA_Panal_Yellow_Maskl.png", 66, 335, 10, Full},
      {"Yellow_Use", "SPA_Use_Yellow_Brush.png", 77, 361, 10, Collapsed},
      {"Towel_Icon", "SPA_Panal_Towel.png", 75, 122, 10, Full},
      {"Towel_Use", "SPA_Use_Towel.png", 71, 108, 10, Collapsed},
      {"Right_Panel", "SPA_Panal_Right.png", 679, 349, 10, Full},
      {"Remover_Icon", "SPA_Panal_Pimple_Remover.png", 681, 696, 10, Full},
      {"Remover_Use", "SPA_Use_Pimple_Remover.png", 669, 699, 10, Collapsed},
      {"Cutter_Icon", "SPA_Panal_Eyebrow_Cutter.png", 679, 521, 10, Full},
      {"Cutter_Use", "SPA_Use_Cutter_1.png", 679, 521, 10, Collapsed},
      {"Plate_Icon", "SPA_Panal_Plate.png", 689, 315, 10, Full},
      {"Slice_1", "SPA_Panal_Kukumber.png", 713, 325, 10, Full},
      {"Slice_2", "SPA_Panal_Kukumber.png", 661, 325, 10, Full},
      {"Eye_Slice_1", "SPA_Use_Kukumber.png", 278, 470, 10, Clear},
      {"Eye_Slice_2", "SPA_Use_Kukumber.png", 458, 469, 10, Clear},
      {"Slice_Target_1", "CloseNormal.png", 278, 470, 10, Clear},
      {"Slice_Target_2", "CloseNormal.png", 458, 467, 10, Clear},
      {"Shower_Icon", "SPA_Panal_Shower.png", 698, 176, 10, Full},
      {"Shower_Use", "SPA_Use_Shower.png", 671, 137, 10, Collapsed},
      {"Hand_Indicator", "hend_indic.png", 164, 713, 200, Pulsing},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.member);
    EXPECT_EQ(sprite(r.member).pictureFile(), r.picture);
    expectAt(r.member, r.X, r.Y);
    EXPECT_EQ(node(r.member).localZOrder(), r.z);
    if (r.state == Collapsed) {
      EXPECT_TRUE(collapsed(r.member));
    } else if (r.state != Pulsing) {
      EXPECT_TRUE(fullSize(r.member));
    }
    EXPECT_EQ(node(r.member).opacity(), r.state == Clear ? 0 : 255);
  }
  EXPECT_EQ(node("Shower_Spray").position(), (Vec2{20000, 20000}));
  EXPECT_EQ(node("Shower_Spray").localZOrder(), 10);
  EXPECT_EQ(sprite("Back_Sprite").pictureFile(), "backsprt.png");
  EXPECT_EQ(node("Back_Sprite").position(), (Vec2{100000, 100000}));
  EXPECT_EQ(node("Back_Sprite").opacity(), 0);
  EXPECT_TRUE(fullSize("Back_Sprite"));

  // Within a layer later sprites draw on top: the face parts, then the families, the masks,
  // the panels with their tools, the slices, the spray and the shower, the far-off sprite last.
  const std::vector<std::string> order = {
      "White_Eye",      "Eye_Ball",      "Close_Eye",       "Eye_Brow",       "Face_Dirt",
      "Pimple_Sprite[1]", "Pimple_Sprite[7]", "Water_Drop[1]", "Water_Drop[7]",
      "Eyebro_Left[1]", "Eyebro_Left[5]", "Eyebro_Right[1]", "Eyebro_Right[5]", "Soap_Mask",
      "Green_Mask",     "Yellow_Mask",   "Towel_Layer",     "Left_Panel",     "Soap_Icon",
      "Soap_Use",       "Green_Icon",    "Green_Use",       "Yellow_Icon",    "Yellow_Use",
      "Towel_Icon",     "Towel_Use",     "Right_Panel",     "Remover_Icon",   "Remover_Use",
      "Cutter_Icon",    "Cutter_Use",    "Plate_Icon",      "Slice_1",        "Slice_2",
      "Eye_Slice_1",    "Eye_Slice_2",   "Slice_Target_1",  "Slice_Target_2", "Shower_Icon",
      "Shower_Spray",   "Shower_Use",    "Back_Sprite"};
  std::vector<std::string> drawn;
  for (auto& child : game->screenLayer()->children())
    if (std::find(order.begin(), order.end(), child->name()) != order.end())
      drawn.push_back(child->name());
  EXPECT_EQ(drawn, order);
}

TEST_F(Spa, TheWholeCourseNamesNoMissingFile) {
  advanceTo(11);
  game->down(canvas(679, 521));
  for (int k = 1; k <= 5; ++k) game->move(centre(name("Eyebro_Left", k)) - cutterReach());
  game->up(neutral());
  game->wait(1);
  for (auto& e : game->eventsOf("log"))
    EXPECT_LT(e.level, static_cast<int>(stage::LogLevel::Warn)) << e.text;
}

// --- The course end to end ------------------------------------------------------------------

// A script line as a player would make it on a screen of another size: the points and the
// offsets of its touches are design units times (sx, sy); everything else stands as it is.
std::string scaledScriptLine(const std::string& line, float sx, float sy) {
  std::istringstream words(line.substr(0, line.find('#')));
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  const std::vector<std::string> touches = {"down", "move", "up", "cancel", "tap", "drag"};
  if (w.empty() || std::find(touches.begin(), touches.end(), w[0]) == touches.end()) return line;
  auto num = [](float v) { return stage::format("%.9g", static_cast<double>(v)); };
  std::string out = w[0];
  size_t end = w[0] == "drag" ? w.size() - 1 : w.size();  // a drag's last word is its steps
  for (size_t i = 1; i < end; ++i) {
    if (w[i][0] == '@') {
      size_t plus = w[i].find('+'), comma = w[i].find(',');
      if (plus == std::string::npos || comma == std::string::npos) {
        out += " " + w[i];
        continue;
      }
      float dx = std::stof(w[i].substr(plus + 1, comma - plus - 1));
      float dy = std::stof(w[i].substr(comma + 1));
      out += " " + w[i].substr(0, plus + 1) + num(dx * sx) + "," + num(dy * sy);
    } else {
      out += " " + num(std::stof(w[i]) * sx) + " " + num(std::stof(w[i + 1]) * sy);
      ++i;
    }
  }
  if (end < w.size()) out += " " + w.back();
  return out;
}

class Demo : public Spa, public ::testing::WithParamInterface<stage::Size> {};

// On a phone's and a large tablet's size the demo, its touches scaled, plays the same course:
// every tool acts where its picture draws the working end.
TEST_P(Demo, PlaysTheWholeCourseAndMovesOnToTheStudio) {
  start(GetParam());
  std::ifstream file(std::string(SALON_SOURCE_DIR) + "/demos/spa.txt");
  ASSERT_TRUE(file) << "demos/spa.txt";
  std::vector<std::string> lines;
  for (std::string l; std::getline(file, l);) lines.push_back(scaledScriptLine(l, sx(), sy()));
  size_t leave = 0;
  while (leave < lines.size() && lines[leave].rfind("tap @Next_Button", 0) != 0) ++leave;
  ASSERT_LT(leave, lines.size()) << "the demo ends by going on to the studio";

  std::ostringstream out, err;
  auto runLines = [&](size_t from, size_t to) {
    std::string script;
    for (size_t i = from; i < to; ++i) script += lines[i] + "\n";
    std::istringstream in(script);
    return frontend::runScript(*game, in, out, err);
  };
  ASSERT_EQ(runLines(0, leave), 0) << err.str();
  ASSERT_EQ(game->screen(), "SPA_View");

  // Three washes, each with its rinse sounds and a shine burst.
  EXPECT_EQ(count("Shine_Effect"), 3);
  std::vector<std::string> played = effectsPlayed();
  auto times = [&](const std::string& f) { return std::count(played.begin(), played.end(), f); };
  EXPECT_GE(times("Towel (4).mp3"), 3);
  EXPECT_EQ(times("Shower (5).mp3"), 1);
  EXPECT_EQ(times("Pimple Burst.mp3"), 7);
  EXPECT_EQ(times("Twizzer.mp3"), 10) << "each hair plucked once";
  for (const char* mask : {"Soap_Mask", "Green_Mask", "Yellow_Mask", "Face_Dirt"})
    EXPECT_EQ(node(mask).opacity(), 0) << mask << " rinsed away";
  for (int k = 1; k <= 7; ++k) {
    EXPECT_EQ(node(name("Pimple_Sprite", k)).opacity(), 0);
    EXPECT_FALSE(node(name("Water_Drop", k)).isVisible());
  }
  for (const char* side : {"Eyebro_Left", "Eyebro_Right"})
    for (int k = 1; k <= 5; ++k)
      EXPECT_LT(node(name(side, k)).boundingBox().maxY(), 0) << name(side, k) << " fell off";
  expectAt("Eye_Slice_1", 278, -100);
  expectAt("Eye_Slice_2", 458, -100);
  EXPECT_TRUE(collapsed("Close_Eye"));
  expectHandParked();  // the cutter stage has no end

  ASSERT_EQ(runLines(leave, lines.size()), 0) << err.str();
  EXPECT_EQ(game->screen(), "MakeUp_View");
  // The demo's last dump took the events since the previous one, the click among them.
  std::string lastDump = out.str().substr(out.str().rfind("\n{\"t\": ") + 1);
  EXPECT_NE(lastDump.find("\"op\": \"play\", \"file\": \"Button_sound.mp3\""),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Demo,
                         ::testing::Values(stage::Size{768, 1024}, stage::Size{1536, 2048},
                                           stage::Size{1082, 1443}),
                         salon_test::sizeName);

TEST_F(Spa, AMutedCourseIsSilentAndStillCompletes) {
  start({768, 1024});
  tapOn("Sound_Button");
  ASSERT_EQ(MUSIC, 0);
  enterSpa();
  game->clearEvents();
  advanceTo(11);
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_EQ(count("Shine_Effect"), 3);
  EXPECT_FALSE(game->eventsOf("effect", "stop_all").empty()) << "releases still stop effects";
}

// --- Menu and next --------------------------------------------------------------------------

TEST_F(Spa, MenuAndNextLeaveAtAnyStage) {
  struct Case {
    const char* button;
    int stage;
    const char* to;
  } cases[] = {{"Menu_Button", 0, "Level_Screen"}, {"Next_Button", 0, "MakeUp_View"},
               {"Menu_Button", 4, "Level_Screen"}, {"Next_Button", 8, "MakeUp_View"}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " at stage " + std::to_string(c.stage));
    restart({768, 1024});
    advanceTo(c.stage);
    game->clearEvents();
    tapOn(c.button);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Button_sound.mp3"});
    EXPECT_EQ(game->screen(), c.to);
  }
}

// A loop goes with the spa: a tool still in hand (its touch cancelled by the system, which
// leaves it there, or held by another finger) while the button is held until the spa is gone
// must not lather on through the next screen.
TEST_F(Spa, ALoopStillPlayingStopsWhenTheSpaGoes) {
  struct Case {
    const char* name;
    int stage;             // steps of the course done first
    Vec2 tool;             // picked up there (canvas)
    const char* loop;      // what its moves start
    bool cancelled;        // the system cancels the touch; otherwise a second finger leaves
    const char* button;
    const char* to;
  } cases[] = {
      {"soap cancelled, next", 0, {62, 712}, "Soap.mp3", true, "Next_Button", "MakeUp_View"},
      {"soap held, menu by another finger", 0, {62, 712}, "Soap.mp3", false, "Menu_Button",
       "Level_Screen"},
      {"shower cancelled, menu", 1, {698, 176}, "Shower.mp3", true, "Menu_Button", "Level_Screen"},
      {"towel held, next by another finger", 2, {75, 122}, "towel rub.mp3", false, "Next_Button",
       "MakeUp_View"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart({768, 1024});
    advanceTo(c.stage);  // the shower's and the towel's first use of the visit is still to come
    game->clearEvents();
    game->down(canvas(c.tool.x, c.tool.y));
    rub(2);
    auto plays = game->eventsOf("effect", "play");
    ASSERT_TRUE(std::any_of(plays.begin(), plays.end(),
                            [&](const headless::Event& e) { return e.file == c.loop && e.loop; }));
    // The button held down until the spa is gone: no release of the spa's reaches the tool.
    Vec2 button = centre(c.button);
    int finger = c.cancelled ? 0 : 1;
    if (c.cancelled) game->cancel(neutral());
    frontend::deliverTouch(frontend::ScriptHost::Phase::Down, finger, button);
    game->wait(1.5);
    EXPECT_EQ(game->screen(), c.to);
    frontend::deliverTouch(frontend::ScriptHost::Phase::Up, finger, button);
    if (!c.cancelled) game->up(neutral());
    game->wait(0.5);
    std::vector<std::string> ops;
    for (const headless::Event& e : game->eventsOf("effect")) ops.push_back(e.op + " " + e.file);
    auto pressed = std::find(ops.begin(), ops.end(), "play Button_sound.mp3");
    ASSERT_NE(pressed, ops.end());
    EXPECT_EQ(std::vector<std::string>(pressed + 1, ops.end()), std::vector<std::string>{"stop_all "})
        << "the loop stops as the spa goes, and only then";
  }
}

// --- Pick-up --------------------------------------------------------------------------------

struct Tool {
  const char* name;
  float X, Y;                       // where it is touched on the panel
  const char* moving;               // what follows the finger
  const char* icon;                 // collapsed while in hand (none for the slices)
  float restX, restY;               // where the moving sprite goes back to
  std::vector<std::string> sounds;  // played at pick-up
  bool closesEyes;
  int z;  // the layer it is lifted to, above the face
};

const std::vector<Tool>& tools() {
  static const std::vector<Tool> all = {
      {"soap", 62, 712, "Soap_Use", "Soap_Icon", 62, 712, {"Bottoms.mp3"}, true, 500},
      {"green", 73, 532, "Green_Use", "Green_Icon", 69, 547, {"Bottoms.mp3"}, true, 20},
      {"yellow", 66, 335, "Yellow_Use", "Yellow_Icon", 77, 361, {"Bottoms.mp3"}, true, 20},
      {"shower", 698, 176, "Shower_Use", "Shower_Icon", 671, 137, {}, true, 50},
      {"towel", 75, 122, "Towel_Use", "Towel_Icon", 71, 108, {"towel touch.mp3"}, true, 50},
      {"slice1", 713, 325, "Slice_1", nullptr, 713, 325, {"Bottoms.mp3"}, true, 500},
      {"slice2", 661, 325, "Slice_2", nullptr, 661, 325, {"Bottoms.mp3"}, true, 500},
      {"remover", 681, 696, "Remover_Use", "Remover_Icon", 669, 699,
       {"pimple remover (1).mp3"}, false, 20},
      {"cutter", 679, 521, "Cutter_Use", "Cutter_Icon", 679, 521,
       {"Bottoms.mp3", "Twizzer (3).mp3"}, false, 20},
  };
  return all;
}

struct StageCase {
  const char* name;
  int steps;
  std::vector<std::string> pickable;
};

class PickUp : public Spa, public ::testing::WithParamInterface<StageCase> {
 protected:
  // Touches the tool, moves it and lets go, checking each step; returns whether it came up.
  void tryTool(const Tool& t, bool expected) {
    SCOPED_TRACE(t.name);
    Vec2 handBefore = node("Hand_Indicator").position();
    size_t handActions = node("Hand_Indicator").numberOfRunningActions();
    float eyesBefore = node("Close_Eye").scaleX();
    Vec2 restBefore = node(t.moving).position();
    game->clearEvents();

    game->down(canvas(t.X, t.Y));
    std::vector<std::string> sounds = effectsPlayed();
    game->move(neutral());
    bool follows = node(t.moving).position() == neutral();
    EXPECT_EQ(follows, expected) << (expected ? "should follow the finger" : "should stay put");
    if (expected) {
      EXPECT_EQ(sounds, t.sounds);
      EXPECT_EQ(node(t.moving).localZOrder(), t.z);
      EXPECT_EQ(node(t.moving).anchorPoint(), (Vec2{0.5f, 0.5f}));
      expectHandParked();
      if (t.icon) {
        EXPECT_TRUE(collapsed(t.icon));
      }
      if (t.closesEyes) {
        EXPECT_TRUE(fullSize("Close_Eye"));
      } else {
        EXPECT_EQ(node("Close_Eye").scaleX(), eyesBefore);
      }
    } else {
      EXPECT_TRUE(sounds.empty());
      EXPECT_EQ(node("Hand_Indicator").position(), handBefore);
      EXPECT_EQ(node("Hand_Indicator").numberOfRunningActions(), handActions);
      EXPECT_EQ(node(t.moving).position(), restBefore);
    }
    game->up(neutral());
    if (expected) {
      expectAt(t.moving, t.restX, t.restY);
      if (t.icon) {
        EXPECT_TRUE(fullSize(t.icon));
        EXPECT_TRUE(collapsed(t.moving));
      }
    }
  }
};

TEST_P(PickUp, OnlyTheToolsTheStageAllowsComeUp) {
  const StageCase& c = GetParam();
  auto pickable = [&](const Tool& t) {
    return std::find(c.pickable.begin(), c.pickable.end(), t.name) != c.pickable.end();
  };
  // Refused touches change nothing, so they all go on one visit; each tool that comes up
  // gets a visit of its own (picking up can change the stage, as the green brush does).
  restart({768, 1024});
  advanceTo(c.steps);
  for (const Tool& t : tools())
    if (!pickable(t)) tryTool(t, false);
  for (const Tool& t : tools()) {
    if (!pickable(t)) continue;
    restart({768, 1024});
    advanceTo(c.steps);
    tryTool(t, true);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, PickUp,
    ::testing::Values(
        StageCase{"Start", 0, {"soap"}},
        StageCase{"SoapComplete", 1, {"shower"}},
        StageCase{"SoapRinsed", 2, {"shower", "towel"}},
        StageCase{"SoapWashed", 3, {"soap", "green"}},
        StageCase{"GreenComplete", 4, {"soap", "shower"}},
        StageCase{"GreenRinsed", 5, {"soap", "shower", "towel"}},
        StageCase{"GreenWashed", 6, {"soap", "yellow"}},
        StageCase{"YellowComplete", 7, {"soap", "yellow", "slice1", "slice2"}},
        StageCase{"SlicesOnTheEyes", 8, {"soap", "yellow", "shower"}},
        StageCase{"CucumbersRinsed", 9, {"soap", "yellow", "shower", "towel"}},
        StageCase{"CucumbersWashed", 10, {"soap", "yellow", "remover"}},
        StageCase{"PimplesGone", 11, {"soap", "yellow", "remover", "cutter"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spa, TheGreenBrushLetGoEarlyComesUpAgainAndTheCourseGoesOnToTheEnd) {
  advanceTo(3);
  game->down(canvas(73, 532));
  rub(41);
  game->up(face(0));
  EXPECT_EQ(node("Green_Mask").opacity(), 123);
  expectHandAt(150, 553, 180);  // back at the brush, not lost off screen
  EXPECT_TRUE(fullSize("Green_Icon"));
  EXPECT_TRUE(collapsed("Green_Use"));

  game->down(canvas(73, 532));
  EXPECT_TRUE(fullSize("Green_Use")) << "picked up again";
  rub(42);  // 123 + 41 rubs of 3 is 246, the next move completes it
  game->up(face(0));
  EXPECT_EQ(node("Green_Mask").opacity(), 255);
  expectHandAt(590, 157, 0);  // a release after completion points at the shower as before

  // Only once a wash has opened it: a green release after completion leaves it shut.
  game->down(canvas(73, 532));
  game->move(neutral());
  EXPECT_NE(node("Green_Use").position(), neutral());
  game->up(neutral());

  advanceTo(11, 4);  // rinse, dry, yellow, slices, rinse, dry, pimples
  expectHandAt(570, 520, 0);  // the cutter: the whole course went through

  restart({768, 1024});
  advanceTo(1);
  rinse();
  rinse();
  EXPECT_EQ(count("Shower_Tip"), 2);
  EXPECT_EQ(count("Shower_Target"), 2);
  EXPECT_FALSE(node("Shower_Tip").isVisible());
  EXPECT_EQ(node("Shower_Target").scaleX(), 0.2f);
}

TEST_F(Spa, EachProbeIsBornHiddenWhereItsToolPutsIt) {
  struct Probe {
    int stage;     // with its tool available
    float toolX, toolY;
    const char* probe;
    float X, Y, f;  // canvas point at creation, fraction of full size
  } probes[] = {{1, 698, 176, "Shower_Tip", 400, 150, 1.0f},
                {1, 698, 176, "Shower_Target", 400, 450, 0.2f},
                {2, 75, 122, "Towel_Tip", 468, 86, 1.0f},
                {10, 681, 696, "Remover_Tip", 2000, 2000, 0.2f},
                {11, 679, 521, "Cutter_Tip", 2000, 2000, 0.2f}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.probe);
    restart({1152, 2048});
    advanceTo(p.stage);
    game->down(canvas(p.toolX, p.toolY));
    EXPECT_EQ(sprite(p.probe).pictureFile(), "CloseNormal.png");
    expectAt(p.probe, p.X, p.Y);
    EXPECT_EQ(node(p.probe).scaleX(), p.f * sx());
    EXPECT_EQ(node(p.probe).scaleY(), p.f * sy());
    EXPECT_FALSE(node(p.probe).isVisible());
    EXPECT_EQ(node(p.probe).localZOrder(), 10);
    game->up(canvas(p.toolX, p.toolY));
  }
}

// --- Masks ----------------------------------------------------------------------------------

struct MaskCase {
  const char* mask;
  int stage;        // where its tool is available
  float X, Y;       // its icon
  bool handOnMove;  // the soap points the hand when complete, the brushes when put down
  float handX, handY;
};

class Masks : public Spa, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(Masks, EightyThreeRubsInsideMakeAMaskComplete) {
  const MaskCase& c = GetParam();
  advanceTo(c.stage);
  game->down(canvas(c.X, c.Y));
  // Outside its box the tool moves but does nothing.
  game->move(canvas(600, 900));
  EXPECT_EQ(node(c.mask).opacity(), 0);
  game->clearEvents();
  for (int i = 1; i <= 82; ++i) {
    game->move(face(i));
    ASSERT_EQ(node(c.mask).opacity(), 3 * i) << "after rub " << i;
  }
  EXPECT_EQ(logsWith("POSX"), 82u);
  expectHandParked();
  game->move(face(83));
  EXPECT_EQ(node(c.mask).opacity(), 255);
  EXPECT_EQ(logsWith("POSX"), 82u) << "the completing move is not logged";
  if (c.handOnMove) expectHandAt(c.handX, c.handY, 0);
  else expectHandParked();
  game->up(face(83));
  expectHandAt(c.handX, c.handY, 0);
}

INSTANTIATE_TEST_SUITE_P(Three, Masks,
                         ::testing::Values(MaskCase{"Soap_Mask", 0, 62, 712, true, 590, 157},
                                           MaskCase{"Green_Mask", 3, 73, 532, false, 590, 157},
                                           MaskCase{"Yellow_Mask", 6, 66, 335, false, 588, 329}),
                         [](const auto& info) {
                           return std::string(info.param.mask);
                         });

// --- Sounds that play once a visit ----------------------------------------------------------

TEST_F(Spa, LatherLoopsOnceThenBubblesOnceThenTheChimeRingsOnceAVisit) {
  game->down(canvas(62, 712));
  game->clearEvents();
  rub(3);
  auto plays = game->eventsOf("effect", "play");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].file, "Soap.mp3");
  EXPECT_TRUE(plays[0].loop);
  EXPECT_EQ(plays[1].file, "Soap (2).mp3");
  EXPECT_FALSE(plays[1].loop);
  game->clearEvents();
  rub(78);  // 81 rubs: 243
  EXPECT_TRUE(effectsPlayed().empty());
  rub(1);   // 246: the chime, one step before the soap completes
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Shower (5).mp3"});
  game->clearEvents();
  rub(1);
  game->up(neutral());
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_EQ(game->eventsOf("effect", "stop_all").size(), 1u) << "putting the soap down";

  // Later showers, towels and rubbing are silent, completions included.
  rinse();
  game->clearEvents();
  rinse();
  EXPECT_TRUE(effectsPlayed() == std::vector<std::string>{"Towel (4).mp3"})
      << "the shower's loop only came with the first shower";
  dry();
  game->clearEvents();
  rubMask(canvas(73, 532));
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Bottoms.mp3"});
  rinse();
  game->clearEvents();
  dry();
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"towel touch.mp3"})
      << "the towel's rub loop only came with the first towel";
}

TEST_F(Spa, WhileMutedTheOnceSoundsAreNotUsedUp) {
  restart({768, 1024});
  MUSIC = 0;  // as if the sound had been switched off before the visit
  game->down(canvas(62, 712));
  rub(82);
  MUSIC = 1;
  game->clearEvents();
  rub(1);  // completes the soap: no sound on that move
  EXPECT_TRUE(effectsPlayed().empty());
  game->up(neutral());
  game->down(canvas(698, 176));
  game->move(neutral());
  auto plays = game->eventsOf("effect", "play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].file, "Shower.mp3");
  EXPECT_TRUE(plays[0].loop);
  game->up(neutral());
  MUSIC = 0;
  rinse();
  dry();
  MUSIC = 1;
  game->down(canvas(73, 532));
  game->clearEvents();
  rub(83);
  std::vector<std::string> expected = {"Soap.mp3", "Soap (2).mp3", "Shower (5).mp3"};
  EXPECT_EQ(effectsPlayed(), expected) << "lather and chime still to come after a muted soap";
  game->up(neutral());
}

// --- Wash -----------------------------------------------------------------------------------

struct RinseCase {
  const char* name;
  int stage;                        // with the shower available
  std::vector<std::string> fading;  // what the rinse takes away
  bool slicesSlide;
};

class Rinse : public Spa, public ::testing::WithParamInterface<RinseCase> {};

TEST_P(Rinse, RepeatsOnEveryMoveOnTheFaceAndNotOffIt) {
  const RinseCase& c = GetParam();
  advanceTo(c.stage);
  game->down(canvas(698, 176));
  game->clearEvents();
  Vec2 off = canvas(600, 300);
  game->move(off);
  EXPECT_EQ(node("Shower_Use").position(), off);
  EXPECT_EQ(node("Shower_Tip").position(), (off + showerReach()));
  EXPECT_EQ(node("Shower_Spray").position(), (off + Vec2{5 * sx(), 20 * sy()}));
  EXPECT_FALSE(node("Water_Drop[1]").isVisible()) << "spraying beside the face rinses nothing";
  game->clearEvents();
  for (int i = 0; i < 3; ++i) game->move(onRinseTarget() + Vec2{static_cast<float>(i), 0});
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>(3, "Towel (4).mp3"));
  for (int k = 1; k <= 7; ++k) {
    EXPECT_TRUE(node(name("Water_Drop", k)).isVisible());
    EXPECT_EQ(node(name("Water_Drop", k)).opacity(), 255);
  }
  expectHandAt(159, 123, 180);
  game->wait(1.05);
  for (auto& n : c.fading) EXPECT_EQ(node(n).opacity(), 0) << n;
  if (c.slicesSlide) {
    expectAt("Eye_Slice_1", 278, -100);
    expectAt("Eye_Slice_2", 458, -100);
  }
  game->clearEvents();
  game->up(neutral());
  EXPECT_EQ(game->eventsOf("effect", "stop_all").size(), 1u);
  EXPECT_TRUE(collapsed("Close_Eye"));
  EXPECT_TRUE(sprayOffScreen());
}

INSTANTIATE_TEST_SUITE_P(
    Washes, Rinse,
    ::testing::Values(RinseCase{"Soap", 1, {"Soap_Mask", "Face_Dirt"}, false},
                      RinseCase{"Green", 4, {"Green_Mask"}, false},
                      RinseCase{"Cucumbers", 8, {"Yellow_Mask"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spa, TheTowelDriesOneDropAMoveAndADryDropStillShadowsTheNext) {
  advanceTo(2);
  game->down(canvas(75, 122));
  Vec2 both = canvas(448, 374);
  game->move(both);
  stage::Rect tip = node("Towel_Tip").boundingBox();
  ASSERT_TRUE(tip.intersectsRect(node("Water_Drop[3]").boundingBox()) &&
              tip.intersectsRect(node("Water_Drop[6]").boundingBox()))
      << "the tip here covers drops 3 and 6";
  EXPECT_FALSE(node("Water_Drop[3]").isVisible());
  EXPECT_TRUE(node("Water_Drop[6]").isVisible());
  game->move(both);
  EXPECT_TRUE(node("Water_Drop[6]").isVisible()) << "dry drop 3 is still the one under the towel";
  for (int k : {6, 1, 2, 4, 5}) game->move(centre(name("Water_Drop", k)));
  EXPECT_TRUE(node("Water_Drop[7]").isVisible());
  EXPECT_EQ(count("Shine_Effect"), 0) << "six drops are not a wash";
  expectHandParked();
  game->move(centre("Water_Drop[7]"));
  ASSERT_EQ(count("Shine_Effect"), 1);
  expectAt("Shine_Effect", 375, 512);
  EXPECT_EQ(node("Shine_Effect").localZOrder(), 10);
  expectHandAt(150, 553, 180);
  game->up(neutral());
  EXPECT_TRUE(collapsed("Close_Eye"));

  // The next wash needs all seven drops again.
  rubMask(canvas(73, 532));
  rinse();
  game->down(canvas(75, 122));
  for (int k = 1; k <= 6; ++k) game->move(centre(name("Water_Drop", k)));
  EXPECT_EQ(count("Shine_Effect"), 1);
  game->move(centre("Water_Drop[7]"));
  EXPECT_EQ(count("Shine_Effect"), 2);
  expectHandAt(144, 338, 180);
}

TEST_F(Spa, OnlyAWashWithBothSlicesOnOpensTheRemover) {
  advanceTo(7);  // the yellow mask is on, the slices still on the plate
  rubMask(canvas(62, 712));
  rinse();
  dry();
  EXPECT_EQ(count("Shine_Effect"), 3);
  expectHandAt(150, 553, 180);  // a soap wash leads to the green brush again
  game->down(canvas(681, 696));
  game->move(neutral());
  EXPECT_NE(node("Remover_Use").position(), neutral()) << "the remover stays shut";
  game->up(neutral());

  placeSlices();
  rinse();
  dry();
  EXPECT_EQ(count("Shine_Effect"), 4);
  expectHandAt(580, 701, 0);
}

// --- Pimple remover and eyebrow cutter ------------------------------------------------------

TEST_F(Spa, TheRemoverBurstsThePimpleUnderItsTipOnceAndTheReleaseOpensTheCutter) {
  advanceTo(10);
  float eyes = node("Close_Eye").scaleX();
  game->down(canvas(681, 696));
  game->clearEvents();
  game->move(centre("Pimple_Sprite[1]"));
  EXPECT_TRUE(effectsPlayed().empty()) << "the tip is left of and below the finger";
  game->move(onPimple(1));
  EXPECT_EQ(node("Remover_Tip").position(), (onPimple(1) + removerReach()));
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Pimple Burst.mp3"});
  game->frame();
  game->move(onPimple(1));
  EXPECT_EQ(effectsPlayed().size(), 1u) << "a fading pimple bursts no more";
  game->wait(1.05);
  EXPECT_EQ(node("Pimple_Sprite[1]").opacity(), 0);
  for (int k = 2; k <= 6; ++k) game->move(onPimple(k));
  game->up(neutral());
  expectHandParked();
  EXPECT_EQ(node("Close_Eye").scaleX(), eyes);

  // Six of seven: the cutter stays shut.
  game->down(canvas(679, 521));
  game->move(neutral());
  EXPECT_NE(node("Cutter_Use").position(), neutral());
  game->up(neutral());

  // A pimple still fading keeps the tip from the one under it.
  game->wait(0.5);
  ASSERT_GT(node("Pimple_Sprite[6]").opacity(), 0);
  Vec2 seventh = node("Pimple_Sprite[7]").position();
  node("Pimple_Sprite[7]").setPosition(node("Pimple_Sprite[6]").position());
  game->down(canvas(681, 696));
  game->clearEvents();
  game->move(onPimple(6));
  EXPECT_TRUE(effectsPlayed().empty()) << "pimple 6 was tested first";
  EXPECT_EQ(node("Pimple_Sprite[7]").numberOfRunningActions(), 0u);
  node("Pimple_Sprite[7]").setPosition(seventh);
  game->move(onPimple(7));
  EXPECT_EQ(node("Pimple_Sprite[7]").numberOfRunningActions(), 1u);
  expectHandParked();  // the last burst alone does not point on
  game->up(neutral());
  expectHandAt(570, 520, 0);
}

// A tool picture as a player sees it: alpha at a point given in design units from the sprite's
// centre (X right, Y up), as the probes are.
class ToolPicture {
 public:
  explicit ToolPicture(const std::string& file) {
    std::ifstream in(std::string(SALON_TEST_ASSETS_DIR) + "/" + file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::string why;
    if (!stage::TextureCache::decodePng(bytes, t_, why)) ADD_FAILURE() << file << ": " << why;
  }
  int alpha(Vec2 fromCentre) const {
    const uint8_t* p = pixel(fromCentre);
    return p ? p[3] : 0;
  }
  // Blue over red: the shower head's rose is pale blue, its handle cream.
  bool bluish(Vec2 fromCentre) const {
    const uint8_t* p = pixel(fromCentre);
    return p && p[3] == 255 && p[2] > p[0] + 20;
  }
  // The leftmost column with a visible pixel, in design units from the centre.
  float leftEdge() const {
    for (int x = 0; x < t_.width; ++x)
      for (int y = 0; y < t_.height; ++y)
        if (t_.pixels[(static_cast<size_t>(y) * t_.width + x) * 4 + 3] > 128)
          return static_cast<float>(x) + 0.5f - t_.width / 2.0f;
    return 0;
  }

 private:
  const uint8_t* pixel(Vec2 d) const {
    int x = static_cast<int>(std::floor(t_.width / 2.0f + d.x));
    int y = static_cast<int>(std::floor(t_.height / 2.0f - d.y));
    if (x < 0 || y < 0 || x >= t_.width || y >= t_.height) return nullptr;
    return &t_.pixels[(static_cast<size_t>(y) * t_.width + x) * 4];
  }
  stage::DecodedPicture t_;
};

// The working ends are drawn where the probes act: (-90, -10) the remover's loop, (-50, 0) the
// tweezers' tips, (0, 40) the shower head's rose.
TEST(SpaToolPictures, DrawEachWorkingEndOnItsProbePoint) {
  ToolPicture remover("SPA_Use_Pimple_Remover.png");
  Vec2 loop{-90, -10};
  EXPECT_EQ(remover.alpha(loop), 0) << "the loop's hole";
  for (Vec2 ring : {Vec2{13, 0}, Vec2{-13, 0}, Vec2{0, 13}, Vec2{0, -13}})
    EXPECT_EQ(remover.alpha(loop + ring), 255) << "the loop's ring at " << ring.x << "," << ring.y;
  EXPECT_EQ(remover.alpha({0, 0}), 255) << "the finger holds the handle";

  for (const char* file : {"SPA_Use_Cutter_1.png", "SPA_Use_Cutter_2.png"}) {
    ToolPicture tweezers(file);
    EXPECT_NEAR(tweezers.leftEdge(), -50, 3) << file << ": the tips end at the probe";
  }
  ToolPicture closed("SPA_Use_Cutter_2.png");
  EXPECT_EQ(closed.alpha({-48, 0}), 255) << "closed, the tips meet";
  EXPECT_EQ(closed.alpha({0, 0}), 255) << "the finger holds the arms";
  ToolPicture open("SPA_Use_Cutter_1.png");
  EXPECT_EQ(open.alpha({-48, 0}), 0) << "open, the tips stand apart";

  ToolPicture shower("SPA_Use_Shower.png");
  EXPECT_TRUE(shower.bluish({0, 40})) << "the rose";
  EXPECT_EQ(shower.alpha({0, 64}), 255) << "the head above the rose";
}

class Reach : public Spa, public ::testing::WithParamInterface<stage::Size> {};

// The remover bursts the pimple under its drawn loop, not the one under the finger, and the
// tweezers pluck the hair under their tips, on a tablet, twice its size and a phone's shape.
TEST_P(Reach, TheRemoverBurstsUnderItsLoopAndTheTweezersPluckUnderTheirTips) {
  restart(GetParam());
  advanceTo(10);
  game->down(canvas(681, 696));
  game->clearEvents();
  Vec2 pimple2 = node("Pimple_Sprite[2]").position();
  game->move(pimple2);  // the picture's middle on the pimple, its loop well beside it
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_EQ(node("Pimple_Sprite[2]").opacity(), 255);

  Vec2 finger = pimple2 - removerReach();
  game->move(finger);
  EXPECT_EQ(node("Remover_Use").position(), finger);
  EXPECT_EQ(node("Remover_Tip").position(), pimple2) << "the probe sits on the drawn loop";
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Pimple Burst.mp3"});
  for (int k = 1; k <= 7; ++k)
    EXPECT_EQ(node(name("Pimple_Sprite", k)).numberOfRunningActions(), k == 2 ? 1u : 0u)
        << "only the pimple under the loop fades, pimple " << k;
  for (int k = 1; k <= 7; ++k) game->move(onPimple(k));
  game->up(neutral());
  expectHandAt(570, 520, 0);

  game->down(canvas(679, 521));
  game->clearEvents();
  Vec2 hair = node("Eyebro_Right[3]").position();
  game->move(hair);
  EXPECT_TRUE(effectsPlayed().empty()) << "the finger on the hair, the tips beside it";
  game->move(hair - cutterReach());
  EXPECT_EQ(node("Cutter_Tip").position(), hair);
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Twizzer.mp3"});
  EXPECT_EQ(node("Eyebro_Right[3]").numberOfRunningActions(), 1u);
  game->up(neutral());
}

TEST_P(Reach, TheShowerRinsesUnderItsRoseNotUnderTheFinger) {
  restart(GetParam());
  advanceTo(1);
  game->down(canvas(698, 176));
  Vec2 target = node("Shower_Target").position();
  game->move(target);
  EXPECT_FALSE(node("Water_Drop[1]").isVisible()) << "the finger on the target, the rose above";
  Vec2 finger = target - showerReach();
  game->move(finger);
  EXPECT_EQ(node("Shower_Tip").position(), target);
  EXPECT_EQ(node("Shower_Spray").position(), (finger + Vec2{5 * sx(), 20 * sy()}));
  EXPECT_TRUE(node("Water_Drop[1]").isVisible()) << "rinsed";
  game->up(finger);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Reach,
                         ::testing::Values(stage::Size{768, 1024}, stage::Size{1536, 2048},
                                           stage::Size{1082, 1443}),
                         salon_test::sizeName);

class Brows : public Spa, public ::testing::WithParamInterface<stage::Size> {};

TEST_P(Brows, EachHairMetFallsNearlyAScreenAndTheCutterSnips) {
  restart(GetParam());
  float H = game->visibleSize().height;
  advanceTo(11);
  game->down(canvas(679, 521));
  game->clearEvents();
  // The tip is 50 left of the finger, and only the first hair it meets counts: here both
  // left hair 1 and left hair 4.
  Vec2 hair1 = node("Eyebro_Left[1]").position();
  Vec2 hair4 = node("Eyebro_Left[4]").position();
  Vec2 between = (hair1 + hair4) * 0.5f;
  game->move(between - cutterReach());
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Twizzer.mp3"});
  EXPECT_EQ(node("Eyebro_Left[1]").numberOfRunningActions(), 1u);
  EXPECT_EQ(node("Eyebro_Left[4]").numberOfRunningActions(), 0u);

  // Snip, snap: four frames of 0.2 s ending on the resting picture.
  const char* frames[] = {"SPA_Use_Cutter_2.png", "SPA_Use_Cutter_1.png", "SPA_Use_Cutter_2.png",
                          "SPA_Use_Cutter_1.png"};
  game->wait(0.1);
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(sprite("Cutter_Use").pictureFile(), frames[f]) << "frame " << f;
    game->wait(0.2);
  }
  EXPECT_EQ(sprite("Cutter_Use").pictureFile(), "SPA_Use_Cutter_1.png");
  EXPECT_EQ(node("Cutter_Use").numberOfRunningActions(), 0u);

  // Still falling, it is met again and falls further.
  game->move(node("Eyebro_Left[1]").position() - cutterReach());
  EXPECT_EQ(effectsPlayed().size(), 2u);
  EXPECT_EQ(node("Eyebro_Left[1]").numberOfRunningActions(), 2u);
  game->wait(3.5);
  EXPECT_NEAR(node("Eyebro_Left[1]").position().y, hair1.y + 2 * (10 - H), 0.05);
  EXPECT_NEAR(node("Eyebro_Left[1]").position().x, hair1.x, 1e-3);
  EXPECT_EQ(node("Eyebro_Left[4]").position(), hair4);

  game->move(node("Eyebro_Right[2]").position() - cutterReach());
  game->wait(3.1);
  EXPECT_NEAR(node("Eyebro_Right[2]").position().y,
              sy() * 551 + 10 - H, 0.05);
  game->up(neutral());
  expectAt("Cutter_Use", 679, 521);
  EXPECT_TRUE(fullSize("Cutter_Icon"));
  expectHandParked();
}

INSTANTIATE_TEST_SUITE_P(Sizes, Brows,
                         ::testing::Values(stage::Size{768, 1024}, stage::Size{1152, 2048}),
                         salon_test::sizeName);

// --- Cucumber slices ------------------------------------------------------------------------

TEST_F(Spa, ASliceFindsTheFreeEyeAndBothOnThemPointTheHandAtTheShower) {
  advanceTo(7);
  game->down(canvas(713, 325));
  game->move(centre("Slice_Target_2"));
  EXPECT_EQ(node("Eye_Slice_2").opacity(), 255) << "slice 1 may go on the right eye";
  EXPECT_EQ(node("Eye_Slice_1").opacity(), 0);
  game->up(neutral());
  game->down(canvas(661, 325));
  game->move(centre("Slice_Target_2"));
  EXPECT_EQ(node("Slice_2").position(), centre("Slice_Target_2")) << "that eye is taken";
  expectHandParked();
  game->move(centre("Slice_Target_1"));
  EXPECT_EQ(node("Eye_Slice_1").opacity(), 255);
  expectHandAt(590, 157, 0);
  EXPECT_TRUE(fullSize("Close_Eye")) << "the eyes stay shut under the cucumbers";
  game->up(neutral());
  EXPECT_TRUE(fullSize("Close_Eye"));
}

TEST_F(Spa, ASliceLetGoOffTheEyesGoesBackToThePlateAndCanBeTakenAgain) {
  advanceTo(7);
  game->down(canvas(713, 325));
  game->move(canvas(384, 760));
  game->up(canvas(384, 760));
  expectAt("Slice_1", 713, 325);
  // It no longer follows the finger.
  game->down(neutral());
  game->move(canvas(384, 700));
  expectAt("Slice_1", 713, 325);
  game->up(canvas(384, 700));
  game->clearEvents();
  game->down(canvas(713, 325));
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Bottoms.mp3"});
  game->move(centre("Slice_Target_1"));
  EXPECT_EQ(node("Eye_Slice_1").opacity(), 255);
  game->up(neutral());
}

// The slices are as large as a child's finger needs without meeting any box the same touch
// could reach at that stage (the buttons and the tool icons); that they overlap each other is
// harmless: either goes to either eye, and slice 1 is tested first.
TEST_F(Spa, CucumberSlicesAreLargeAndMeetNoOtherTarget) {
  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1082, 1443}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    restart(size);
    advanceTo(7);
    const std::vector<std::string> others = {"Menu_Button", "Next_Button", "Soap_Icon",
                                             "Green_Icon", "Yellow_Icon", "Towel_Icon",
                                             "Remover_Icon", "Cutter_Icon", "Shower_Icon"};
    for (const char* slice : {"Slice_1", "Slice_2"}) {
      EXPECT_NEAR(designSize(slice).width, 102, 0.01) << slice;
      EXPECT_NEAR(designSize(slice).height, 102, 0.01) << slice;
      EXPECT_EQ(shownBoxesMeeting(slice, others), std::vector<std::string>{}) << slice;
    }
    // Taken at the edge of its larger box, and still laid on an eye.
    game->down(centre("Slice_2") + Vec2{-48 * sx(), 48 * sy()});
    game->move(centre("Slice_Target_2"));
    game->up(centre("Slice_Target_2"));
    EXPECT_EQ(node("Eye_Slice_2").opacity(), 255);
    EXPECT_TRUE(offScreen("Slice_2"));
  }
}

TEST_F(Spa, ParkedSlicesAndSprayAreOffScreenOnEveryDisplay) {
  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{2400, 3200}, stage::Size{4096, 2160}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    restart(size);
    advanceTo(8);
    EXPECT_TRUE(offScreen("Slice_1"));
    EXPECT_TRUE(offScreen("Slice_2"));
    // Nothing to be found where a fixed park point would put them.
    Vec2 oldPark{2000, 2000};
    game->down(oldPark);
    game->move(oldPark + Vec2{1, 1});
    EXPECT_NE(node("Slice_1").position(), (oldPark + Vec2{1, 1}));
    EXPECT_NE(node("Slice_2").position(), (oldPark + Vec2{1, 1}));
    game->up(oldPark);
    rinse();
    EXPECT_TRUE(sprayOffScreen());
  }
}

}  // namespace
