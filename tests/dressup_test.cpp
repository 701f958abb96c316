// The wardrobe, played through the headless front end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/platform.h"
#include "engine/texture_cache.h"
#include "screens/frame/game_state.h"
#include "tests/support/ear.h"
#include "tests/support/game_fixture.h"

namespace {

using salon_test::Ear;
using salon_test::GameTest;

struct Point {
  float x, y;
};

// The seven kinds of item as the player meets them: icon, option list, worn sprite.
struct Kind {
  const char* icon;
  const char* options;
  const char* worn;
};
const Kind kKinds[] = {
    {"Dress_Icon", "Dress_Options", "Dress_Use"},
    {"Necklace_Icon", "Necklace_Options", "Necklace_Use"},
    {"Glasses_Icon", "Glasses_Options", "Glasses_Use"},
    {"Purse_Icon", "Purse_Options", "Purse_Use"},
    {"Hair_Icon", "Hair_Options", "Hair_Use"},
    {"Earrings_Icon", "Earrings_Options", "Earrings_Use"},
    {"Shoes_Icon", "Shoes_Options", "Shoes_Use"},
};

class DressUpTest : public GameTest {
 protected:

  // Home -> activity menu -> wardrobe, through the real buttons.
  void openWardrobe() { openActivity("Dressup_Button", "DressUp_View"); }

  // "1111100000": which of options 1-10 of a list are shown.
  std::string pattern(const std::string& options) {
    std::string out;
    for (int k = 1; k <= 10; ++k) {
      std::string name = stage::format("%s[%d]", options.c_str(), k);
      EXPECT_TRUE(shown(name) || hidden(name)) << name << " is neither shown nor hidden";
      out += shown(name) ? '1' : '0';
    }
    return out;
  }
  std::vector<stage::ParticleEmitter*> sparkles() {
    std::vector<stage::ParticleEmitter*> out;
    for (auto& child : game->screenLayer()->children())
      if (auto* e = dynamic_cast<stage::ParticleEmitter*>(child.get())) out.push_back(e);
    return out;
  }
  // Picture and scale of every worn item, to see which of them a touch changed.
  std::vector<std::string> outfit() {
    std::vector<std::string> out;
    for (const Kind& kind : kKinds) {
      stage::Sprite& s = sprite(kind.worn);
      out.push_back(stage::format("%s %s %g,%g", kind.worn, s.pictureFile().c_str(),
                                  static_cast<double>(s.scaleX()),
                                  static_cast<double>(s.scaleY())));
    }
    return out;
  }
  void tapAt(float X, float Y) { game->tap(canvas(X, Y)); }
};

// ---------------------------------------------------------------------------------------------
// Layout

struct Row {
  const char* name;
  const char* picture;
  float x, y;  // design canvas; the centre is (384, 512)
  bool shown;
};
const Row kRows[] = {
    {"Dressup_Background", "Dressup_BG.png", 384, 512, true},
    {"Menu_Button", "Menu.png", 79, 880, true},
    {"Previous_Button", "Previous.png", 694, 881, true},
    {"Tool_Panel", "Dressup_Panal.png", 150, 344, true},
    {"Dress_Icon", "Dressup_Panal_Obj2.png", 50, 733, true},
    {"Necklace_Icon", "Dressup_Panal_Obj6.png", 68, 547, true},
    {"Glasses_Icon", "Dressup_Panal_Obj1.png", 67, 328, true},
    {"Purse_Icon", "Dressup_Panal_Obj7.png", 68, 170, true},
    {"Hair_Icon", "Dressup_Panal_Obj3.png", 199, 641, true},
    {"Earrings_Icon", "Dressup_Panal_Obj4.png", 202, 424, true},
    {"Shoes_Icon", "Dressup_Panal_Obj5.png", 200, 249, true},
    {"Girl", "Dressup_Character.png", 384, 512, true},
    {"Hair_Use", "Dressup_Towel.png", 384, 512, true},
    {"Dress_Use", "Dress_Use_1.png", 384, 512, false},
    {"Glasses_Use", "Googles_Use_1.png", 384, 512, false},
    {"Necklace_Use", "Nacklace_Use_1.png", 384, 512, false},
    {"Purse_Use", "Purse_Use_1.png", 384, 512, false},
    {"Earrings_Use", "Earing_Use_1.png", 384, 512, false},
    {"Shoes_Use", "Shoes_Use_1.png", 384, 512, false},
    // The face overlays as they are after the fresh start's look choices (1, 1, 0, 0, 0, 0).
    {"Eyeball_Overlay", "Dress_Eyeball_1.png", 384, 512, true},
    {"Eyebrow_Overlay", "Dress_Eyebro_1.png", 384, 512, true},
    {"Lips_Overlay", "Dress_Lips_0.png", 384, 512, true},
    {"Blush_Overlay", "Dress_Blush_0.png", 384, 512, true},
    {"Eyeliner_Overlay", "Dress_Eyeliner_0.png", 384, 512, true},
    {"Eyeshadow_Overlay", "Dress_Eyeshadow_0.png", 384, 512, true},
    {"Option_Panel", "Dressup_Option_Panel.png", 683, 377, false},
    {"Up_Button", "up_button.png", 695, 765, false},
    {"Down_Button", "down_button.png", 695, 42, false},
};

const Point kHairSlots[10] = {{687, 632}, {687, 517}, {687, 412}, {687, 289}, {687, 136},
                              {687, 632}, {687, 517}, {687, 412}, {687, 289}, {687, 136}};
const Point kItemSlots[10] = {{697, 652}, {697, 496}, {687, 365}, {697, 248}, {697, 126},
                              {697, 659}, {697, 534}, {697, 396}, {697, 248}, {697, 126}};
const Point kShoesSlots[10] = {{701, 677}, {701, 580}, {701, 437}, {687, 289}, {687, 136},
                               {687, 632}, {687, 517}, {687, 412}, {687, 289}, {687, 136}};

// Options in the order they must be drawn: number by number, tools in panel order.
struct OptionFamily {
  const char* list;
  const char* family;
  const Point* slots;
};
const OptionFamily kOptionOrder[] = {
    {"Hair_Options", "Hair_Option_%d.png", kHairSlots},
    {"Dress_Options", "Dress_Option_%d.png", kItemSlots},
    {"Necklace_Options", "Nacklace_Oprion_%d.png", kItemSlots},
    {"Glasses_Options", "Googles_Option_%d.png", kItemSlots},
    {"Purse_Options", "Purse_Option_%d.png", kItemSlots},
    {"Earrings_Options", "Earings_Option_%d.png", kItemSlots},
    {"Shoes_Options", "Shoes_Option_%d.png", kShoesSlots},
};

class DressUpLayoutTest : public DressUpTest, public ::testing::WithParamInterface<stage::Size> {};

// Every sprite in drawing order, with its picture, place and scale; on a 3:4 window and on a
// stretched one, where sx and sy differ.
TEST_P(DressUpLayoutTest, BuildsTheWardrobeInDrawingOrder) {
  start(GetParam());
  openWardrobe();

  struct Expected {
    std::string name, picture;
    stage::Vec2 at;
    bool shown;
  };
  std::vector<Expected> expected;
  for (const Row& r : kRows) expected.push_back({r.name, r.picture, canvas(r.x, r.y), r.shown});
  for (int k = 1; k <= 10; ++k)
    for (const OptionFamily& f : kOptionOrder)
      expected.push_back({stage::format("%s[%d]", f.list, k), stage::numbered(f.family, k),
                          canvas(f.slots[k - 1].x, f.slots[k - 1].y), false});

  auto& children = game->screenLayer()->children();
  ASSERT_EQ(children.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    auto* s = dynamic_cast<stage::Sprite*>(children[i].get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), expected[i].name) << "at draw position " << i;
    EXPECT_EQ(s->pictureFile(), expected[i].picture);
    EXPECT_TRUE(s->texture()->valid()) << "missing picture";
    EXPECT_FLOAT_EQ(s->position().x, expected[i].at.x);
    EXPECT_FLOAT_EQ(s->position().y, expected[i].at.y);
    EXPECT_EQ(s->scaleX(), expected[i].shown ? sx() : 0.0f);
    EXPECT_EQ(s->scaleY(), expected[i].shown ? sy() : 0.0f);
    EXPECT_EQ(s->localZOrder(), 0);
    EXPECT_EQ(s->opacity(), 255);
    EXPECT_TRUE(s->isVisible());
  }
  // The character layers are full-canvas pictures; stretched alike, they stay aligned.
  for (const char* layer : {"Girl", "Hair_Use", "Eyeball_Overlay", "Lips_Overlay"})
    EXPECT_EQ(node(layer).boundingBox(), (stage::Rect{0, 0, game->visibleSize().width,
                                                      game->visibleSize().height}))
        << layer;
}

INSTANTIATE_TEST_SUITE_P(Windows, DressUpLayoutTest,
                         ::testing::Values(stage::Size{768, 1024}, stage::Size{1152, 2048}));

// ---------------------------------------------------------------------------------------------
// The makeup from the studio

TEST_F(DressUpTest, FreshStartShowsEyesAndBrowsOneAndNoOtherMakeup) {
  openWardrobe();
  for (const char* drawn : {"Eyeball_Overlay", "Eyebrow_Overlay"})
    EXPECT_GT(sprite(drawn).texture()->trimWidth, 0) << drawn << " should show";
  // Number 0 of these families exists and is fully transparent: nothing of it is drawn.
  for (const char* none : {"Lips_Overlay", "Eyeshadow_Overlay", "Eyeliner_Overlay",
                           "Blush_Overlay"}) {
    const stage::Texture* t = sprite(none).texture();
    EXPECT_TRUE(t->valid()) << none;
    EXPECT_EQ(t->trimWidth * t->trimHeight, 0) << none << " should show no makeup";
  }
}

TEST_F(DressUpTest, StudioChoicesReachThisAndLaterVisits) {
  // What the studio writes when the player picks options; a different number for every kind
  // so that a mixed-up family shows.
  Next_eyecolor = 4;
  Next_eyebrow = 9;
  Next_lips = 7;
  Next_eyeshadow = 2;
  Next_eyelinear = 5;
  Next_blusher = 10;
  auto expectFace = [&](int lips) {
    EXPECT_EQ(sprite("Eyeball_Overlay").pictureFile(), "Dress_Eyeball_4.png");
    EXPECT_EQ(sprite("Eyebrow_Overlay").pictureFile(), "Dress_Eyebro_9.png");
    EXPECT_EQ(sprite("Lips_Overlay").pictureFile(), stage::numbered("Dress_Lips_%d.png", lips));
    EXPECT_EQ(sprite("Eyeshadow_Overlay").pictureFile(), "Dress_Eyeshadow_2.png");
    EXPECT_EQ(sprite("Eyeliner_Overlay").pictureFile(), "Dress_Eyeliner_5.png");
    EXPECT_EQ(sprite("Blush_Overlay").pictureFile(), "Dress_Blush_10.png");
    for (const char* o : {"Eyeball_Overlay", "Eyebrow_Overlay", "Lips_Overlay",
                          "Eyeshadow_Overlay", "Eyeliner_Overlay", "Blush_Overlay"}) {
      EXPECT_GT(sprite(o).texture()->trimWidth, 0) << o << " draws nothing";
      EXPECT_TRUE(shown(o)) << o;
      EXPECT_EQ(node(o).position(), canvas(384, 512)) << o;
    }
  };
  openWardrobe();
  expectFace(7);

  tapAndSettle("Menu_Button");
  game->wait(1.0);
  tapAndSettle("Dressup_Button");
  expectFace(7);

  // A new pick in the studio shows on the next visit; the wardrobe itself writes nothing.
  Next_lips = 3;
  tapAndSettle("Menu_Button");
  game->wait(1.0);
  tapAndSettle("Dressup_Button");
  expectFace(3);
  EXPECT_EQ(Next_lips, 3);
  EXPECT_EQ(Next_eyecolor, 4);
  EXPECT_EQ(Next_blusher, 10);
}

// ---------------------------------------------------------------------------------------------
// Option panel and pages

TEST_F(DressUpTest, TouchesBeforeAnyToolIsOpenChangeNothing) {
  openWardrobe();
  std::vector<std::string> before = outfit();
  game->clearEvents();
  // The page buttons, the option panel and the first slots of every list, all still hidden;
  // then a drag over empty background.
  for (Point p : {Point{695, 765}, Point{695, 42}, Point{683, 377}, Point{697, 652},
                  Point{687, 632}, Point{701, 677}, Point{697, 126}})
    tapAt(p.x, p.y);
  game->drag(canvas(450, 300), canvas(500, 350), 3);

  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_TRUE(game->eventsOf("scene").empty());
  EXPECT_EQ(game->eventsOf("log").size(), 3u) << "one debug line per move";
  for (auto& e : game->eventsOf("log")) EXPECT_EQ(e.text.rfind("POSX ===", 0), 0u) << e.text;
  EXPECT_TRUE(sparkles().empty());
  EXPECT_EQ(outfit(), before);
  for (const char* n : {"Option_Panel", "Up_Button", "Down_Button"}) EXPECT_TRUE(hidden(n)) << n;
  for (const OptionFamily& f : kOptionOrder) EXPECT_EQ(pattern(f.list), "0000000000") << f.list;
}

// Each tool opened in turn, the one before it left on its second page: only the new tool's
// first page shows, with the click and the tool's own sound.
TEST_F(DressUpTest, OpeningAToolShowsItsFirstPageAndHidesEveryOtherTool) {
  struct Case {
    const char* icon;
    const char* options;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"Hair_Icon", "Hair_Options", {"Bottoms.mp3"}},
      {"Necklace_Icon", "Necklace_Options", {"Bottoms.mp3"}},
      {"Dress_Icon", "Dress_Options", {"Bottoms.mp3", "Dres up (2).mp3"}},
      {"Glasses_Icon", "Glasses_Options", {"Bottoms.mp3"}},
      {"Shoes_Icon", "Shoes_Options", {"Bottoms.mp3", "Shoes (2).mp3"}},
      {"Purse_Icon", "Purse_Options", {"Bottoms.mp3"}},
      {"Earrings_Icon", "Earrings_Options", {"Bottoms.mp3", "Earings (4).mp3"}},
      {"Hair_Icon", "Hair_Options", {"Bottoms.mp3"}},
  };
  openWardrobe();
  std::vector<std::string> before = outfit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    game->clearEvents();
    tapOn(c.icon);
    EXPECT_EQ(effectsPlayed(), c.sounds);
    for (const char* n : {"Option_Panel", "Up_Button", "Down_Button"}) EXPECT_TRUE(shown(n)) << n;
    EXPECT_EQ(node("Up_Button").opacity(), 100);
    EXPECT_EQ(node("Down_Button").opacity(), 255);
    for (const OptionFamily& f : kOptionOrder)
      EXPECT_EQ(pattern(f.list), f.list == std::string(c.options) ? "1111100000" : "0000000000")
          << f.list;

    tapOn("Down_Button");
    EXPECT_EQ(pattern(c.options), "0000011111");
  }
  // Opening a tool chooses nothing.
  EXPECT_EQ(outfit(), before);
  EXPECT_TRUE(sparkles().empty());
}

TEST_F(DressUpTest, PageButtonsFlipBetweenTheTwoPagesSilently) {
  openWardrobe();
  tapOn("Shoes_Icon");
  game->clearEvents();
  struct Step {
    const char* button;
    const char* options;
    int up, down;  // opacities after the tap
  };
  const Step steps[] = {
      {"Up_Button", "1111100000", 100, 255},    // dimmed: nothing happens
      {"Down_Button", "0000011111", 255, 100},
      {"Down_Button", "0000011111", 255, 100},  // dimmed
      {"Up_Button", "1111100000", 100, 255},
      {"Down_Button", "0000011111", 255, 100},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.button << " -> " << s.options);
    // The buttons are touched where they are, not where they were built.
    tapOn(s.button);
    EXPECT_EQ(pattern("Shoes_Options"), s.options);
    EXPECT_EQ(node("Up_Button").opacity(), s.up);
    EXPECT_EQ(node("Down_Button").opacity(), s.down);
    EXPECT_TRUE(shown("Option_Panel"));
  }
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_TRUE(sparkles().empty());
}

// Re-opening the open tool while its second page shows brings back its first page alone,
// matching the page buttons, and clicks again.
TEST_F(DressUpTest, ReopeningTheOpenToolOnItsSecondPageShowsTheFirstPageOnly) {
  openWardrobe();
  tapOn("Hair_Icon");
  tapOn("Down_Button");
  ASSERT_EQ(pattern("Hair_Options"), "0000011111");
  game->clearEvents();

  tapOn("Hair_Icon");
  EXPECT_EQ(pattern("Hair_Options"), "1111100000");
  EXPECT_EQ(node("Up_Button").opacity(), 100);
  EXPECT_EQ(node("Down_Button").opacity(), 255);
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Bottoms.mp3"});

  // The slot of option 1 now chooses option 1 alone.
  tapOn("Hair_Options[1]");
  EXPECT_EQ(sprite("Hair_Use").pictureFile(), "Hair_Use_1.png");
  EXPECT_EQ(sparkles().size(), 1u);

  tapOn("Down_Button");
  EXPECT_EQ(pattern("Hair_Options"), "0000011111");
}

// ---------------------------------------------------------------------------------------------
// Choosing items

struct Choice {
  const char* icon;
  const char* options;
  int k;
  bool sparkle;
  Point sparkleAt;
  std::vector<std::string> sounds;
  const char* worn;
  const char* picture;
};

class DressUpChoiceTest : public DressUpTest, public ::testing::WithParamInterface<stage::Size> {};

TEST_P(DressUpChoiceTest, EachToolPutsItsItemOnTheGirl) {
  const Choice choices[] = {
      // Dress 2's slot overlaps the hidden dress 7: only 2 is chosen.
      {"Dress_Icon", "Dress_Options", 2, true, {433, 616}, {"Dres up (1).mp3", "Dress.mp3"},
       "Dress_Use", "Dress_Use_2.png"},
      {"Necklace_Icon", "Necklace_Options", 8, true, {414, 735}, {"Hair.mp3"}, "Necklace_Use",
       "Nacklace_Use_8.png"},
      {"Glasses_Icon", "Glasses_Options", 3, true, {415, 828}, {"Shoes.mp3", "Sunglass.mp3"},
       "Glasses_Use", "Googles_Use_3.png"},
      {"Purse_Icon", "Purse_Options", 10, true, {538, 478}, {"Purse.mp3"}, "Purse_Use",
       "Purse_Use_10.png"},
      {"Hair_Icon", "Hair_Options", 4, true, {412, 888}, {"Hair.mp3"}, "Hair_Use",
       "Hair_Use_4.png"},
      {"Earrings_Icon", "Earrings_Options", 6, false, {0, 0}, {"Earings.mp3"}, "Earrings_Use",
       "Earing_Use_6.png"},
      {"Shoes_Icon", "Shoes_Options", 1, true, {422, 104}, {"Purse.mp3", "Shoes.mp3"},
       "Shoes_Use", "Shoes_Use_1.png"},
      {"Dress_Icon", "Dress_Options", 7, true, {433, 616}, {"Dres up (1).mp3", "Dress.mp3"},
       "Dress_Use", "Dress_Use_7.png"},
  };
  start(GetParam());
  openWardrobe();
  for (const Choice& c : choices) {
    SCOPED_TRACE(testing::Message() << c.options << "[" << c.k << "]");
    tapOn(c.icon);
    if (c.k > 5) tapOn("Down_Button");
    std::vector<std::string> before = outfit();
    size_t sparklesBefore = sparkles().size();
    game->clearEvents();

    tapOn(stage::format("%s[%d]", c.options, c.k));

    EXPECT_EQ(effectsPlayed(), c.sounds);
    ASSERT_EQ(sparkles().size(), sparklesBefore + (c.sparkle ? 1 : 0));
    if (c.sparkle) {
      // The newest sparkle draws above everything and is the one the screen keeps.
      stage::Node* last = game->screenLayer()->children().back().get();
      EXPECT_EQ(last, sparkles().back());
      EXPECT_EQ(last->name(), "Star_Particle");
      EXPECT_EQ(sparkles().back()->file(), "star_1.plist");
      EXPECT_FLOAT_EQ(last->position().x, c.sparkleAt.x * sx());
      EXPECT_FLOAT_EQ(last->position().y, c.sparkleAt.y * sy());
      EXPECT_EQ(last->scaleX(), sx());
      EXPECT_EQ(last->scaleY(), sy());
      EXPECT_EQ(last->localZOrder(), 0);
    }
    EXPECT_TRUE(shown(c.worn));
    EXPECT_EQ(sprite(c.worn).pictureFile(), c.picture);
    EXPECT_EQ(node(c.worn).position(), canvas(384, 512));
    // Only this tool's item changed.
    std::vector<std::string> after = outfit();
    for (size_t i = 0; i < after.size(); ++i)
      if (std::string(kKinds[i].worn) != c.worn) {
        EXPECT_EQ(after[i], before[i]);
      }
  }
  // Earlier sparkles are left to play out: every one is still on the layer.
  EXPECT_EQ(sparkles().size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Windows, DressUpChoiceTest,
                         ::testing::Values(stage::Size{768, 1024}, stage::Size{1152, 2048}));

// Each tool's own order of sparkle, sounds, show and picture, seen from its sounds: a sparkle
// made before them counts already, a worn item shown or re-pictured after them does not yet.
TEST_F(DressUpTest, EachToolSparklesSoundsShowsAndPicturesInItsOwnOrder) {
  struct Case {
    const char* icon;
    const char* option;
    const char* worn;
    std::vector<std::string> heard;  // on touching the option
  };
  const Case cases[] = {
      {"Hair_Icon", "Hair_Options[4]", "Hair_Use",
       {"Hair.mp3: 1 sparkles, Hair_Use shown Dressup_Towel.png"}},
      {"Dress_Icon", "Dress_Options[2]", "Dress_Use",
       {"Dres up (1).mp3: 2 sparkles, Dress_Use hidden Dress_Use_1.png",
        "Dress.mp3: 2 sparkles, Dress_Use hidden Dress_Use_1.png"}},
      {"Necklace_Icon", "Necklace_Options[3]", "Necklace_Use",
       {"Hair.mp3: 3 sparkles, Necklace_Use hidden Nacklace_Use_1.png"}},
      {"Glasses_Icon", "Glasses_Options[3]", "Glasses_Use",
       {"Shoes.mp3: 4 sparkles, Glasses_Use hidden Googles_Use_1.png",
        "Sunglass.mp3: 4 sparkles, Glasses_Use hidden Googles_Use_1.png"}},
      {"Purse_Icon", "Purse_Options[5]", "Purse_Use",
       {"Purse.mp3: 4 sparkles, Purse_Use hidden Purse_Use_1.png"}},
      {"Earrings_Icon", "Earrings_Options[2]", "Earrings_Use",
       {"Earings.mp3: 5 sparkles, Earrings_Use hidden Earing_Use_1.png"}},
      {"Shoes_Icon", "Shoes_Options[3]", "Shoes_Use",
       {"Purse.mp3: 6 sparkles, Shoes_Use hidden Shoes_Use_1.png",
        "Shoes.mp3: 6 sparkles, Shoes_Use hidden Shoes_Use_1.png"}},
  };
  openWardrobe();
  const char* worn = "";
  Ear ear(*game, [&] {
    return stage::format("%d sparkles, %s %s %s", static_cast<int>(sparkles().size()), worn,
                         shown(worn) ? "shown" : hidden(worn) ? "hidden" : "?",
                         sprite(worn).pictureFile().c_str());
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    worn = c.worn;
    tapOn(c.icon);
    ear.heard.clear();
    tapOn(c.option);
    EXPECT_EQ(ear.heard, c.heard);
    EXPECT_TRUE(shown(c.worn));
  }
}

// Opening a tool clicks before anything changes: the tool open before still shows its second
// page and the page buttons are still in the second-page state.
TEST_F(DressUpTest, OpeningAToolSoundsBeforeItChangesThePanel) {
  openWardrobe();
  tapOn("Hair_Icon");
  tapOn("Down_Button");
  Ear ear(*game, [&] {
    return stage::format("hair %s, up %d, down %d", pattern("Hair_Options").c_str(),
                         node("Up_Button").opacity(), node("Down_Button").opacity());
  });
  tapOn("Dress_Icon");
  EXPECT_EQ(ear.heard, (std::vector<std::string>{"Bottoms.mp3: hair 0000011111, up 255, down 100",
                                                 "Dres up (2).mp3: hair 0000011111, up 255, down 100"}));
  EXPECT_EQ(pattern("Hair_Options"), "0000000000");
}

// Where shown options overlap, every one under the finger is chosen, lowest number first, so
// the highest stays worn. The art has no overlaps, so dress 4 is moved onto dress 2.
TEST_F(DressUpTest, OverlappingOptionsAreAllChosenInAscendingOrder) {
  openWardrobe();
  tapOn("Dress_Icon");
  node("Dress_Options[4]").setPosition(node("Dress_Options[2]").position());
  game->clearEvents();

  tapOn("Dress_Options[2]");
  EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{"Dres up (1).mp3", "Dress.mp3",
                                                        "Dres up (1).mp3", "Dress.mp3"}));
  EXPECT_EQ(sparkles().size(), 2u);
  EXPECT_EQ(sprite("Dress_Use").pictureFile(), "Dress_Use_4.png");

  // The same choice again: sparkles and sounds again, the same dress.
  game->clearEvents();
  tapOn("Dress_Options[2]");
  EXPECT_EQ(effectsPlayed().size(), 4u);
  EXPECT_EQ(sparkles().size(), 4u);
  EXPECT_EQ(sprite("Dress_Use").pictureFile(), "Dress_Use_4.png");
}

// ---------------------------------------------------------------------------------------------
// Sound off, leaving, coming back

TEST_F(DressUpTest, WithSoundOffEverythingWorksSilently) {
  tapAndSettle("Play_Button");
  game->wait(1.0);
  tapOn("Sound_Button");
  ASSERT_EQ(MUSIC, 0);
  tapAndSettle("Dressup_Button");
  game->clearEvents();

  tapOn("Dress_Icon");
  tapOn("Dress_Options[1]");
  tapOn("Down_Button");
  tapOn("Dress_Options[6]");
  tapOn("Earrings_Icon");
  tapOn("Earrings_Options[3]");
  tapOn("Shoes_Icon");
  tapOn("Shoes_Options[2]");
  EXPECT_EQ(sprite("Dress_Use").pictureFile(), "Dress_Use_6.png");
  EXPECT_EQ(sprite("Earrings_Use").pictureFile(), "Earing_Use_3.png");
  EXPECT_EQ(sprite("Shoes_Use").pictureFile(), "Shoes_Use_2.png");
  EXPECT_EQ(sparkles().size(), 3u);

  tapAndSettle("Previous_Button");
  EXPECT_EQ(game->screen(), "MakeUp_View");
  EXPECT_TRUE(game->eventsOf("effect").empty());
}

TEST_F(DressUpTest, MenuAndPreviousLeaveThroughAOneSecondFade) {
  struct Case {
    const char* button;
    const char* to;
  };
  for (const Case& c : {Case{"Menu_Button", "Level_Screen"}, Case{"Previous_Button", "MakeUp_View"}}) {
    SCOPED_TRACE(c.button);
    start({768, 1024});
    openWardrobe();
    game->clearEvents();
    tapOn(c.button);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Button_sound.mp3"});
    auto scenes = game->eventsOf("scene", "replace");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].to, c.to);
    game->wait(0.9);
    EXPECT_NE(game->dumpJson().find("\"transition\": true"), std::string::npos);
    game->wait(0.2);
    EXPECT_NE(game->dumpJson().find("\"transition\": false"), std::string::npos);
    EXPECT_EQ(game->screen(), c.to);
  }
}

// The page buttons are as large as they can be for a child's finger without meeting any other
// box the same touch could reach: the buttons, the icons and every shown option of any kind.
class DressUpTargetTest : public DressUpTest,
                          public ::testing::WithParamInterface<stage::Size> {};

TEST_P(DressUpTargetTest, PageButtonsAreLargeAndMeetNoOtherTarget) {
  start(GetParam());
  openWardrobe();
  const std::vector<std::string> targets = {"Menu_Button", "Previous_Button", "Up_Button",
                                            "Down_Button"};
  for (const Kind& k : kKinds) {
    tapOn(k.icon);
    for (int page = 1; page <= 2; ++page) {
      SCOPED_TRACE(std::string(k.options) + " page " + std::to_string(page));
      for (const char* button : {"Up_Button", "Down_Button"}) {
        std::vector<std::string> others = targets;
        others.push_back(k.options);
        for (const Kind& icon : kKinds) others.push_back(icon.icon);
        EXPECT_EQ(shownBoxesMeeting(button, others), std::vector<std::string>{}) << button;
      }
      if (page == 1) tapOn("Down_Button");
    }
  }
  EXPECT_NEAR(designSize("Up_Button").width, 102, 0.01);
  EXPECT_NEAR(designSize("Up_Button").height, 84, 0.01);
  EXPECT_NEAR(designSize("Down_Button").width, 102, 0.01);
  EXPECT_NEAR(designSize("Down_Button").height, 66, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DressUpTargetTest,
                         ::testing::Values(stage::Size{768, 1024}, stage::Size{1082, 1443}),
                         salon_test::sizeName);

TEST_F(DressUpTest, ANewVisitStartsFromTheTowel) {
  openWardrobe();
  std::vector<std::string> fresh = outfit();
  tapOn("Hair_Icon");
  tapOn("Hair_Options[3]");
  tapOn("Dress_Icon");
  tapOn("Dress_Options[2]");
  tapOn("Shoes_Icon");
  tapOn("Down_Button");
  tapOn("Shoes_Options[9]");
  ASSERT_NE(outfit(), fresh);

  tapAndSettle("Menu_Button");
  game->wait(1.0);
  tapAndSettle("Dressup_Button");
  EXPECT_EQ(outfit(), fresh);
  EXPECT_EQ(sprite("Hair_Use").pictureFile(), "Dressup_Towel.png");
  EXPECT_TRUE(shown("Hair_Use"));
  EXPECT_TRUE(sparkles().empty());
  for (const char* n : {"Option_Panel", "Up_Button", "Down_Button"}) EXPECT_TRUE(hidden(n)) << n;

  // No tool is open: the shoe slot of the last visit chooses nothing.
  game->clearEvents();
  tapAt(687, 289);
  EXPECT_TRUE(effectsPlayed().empty());
  EXPECT_EQ(outfit(), fresh);
}

}  // namespace
