// The makeup studio, played through the headless front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "screens/frame/game_state.h"
#include "tests/support/ear.h"
#include "tests/support/game_fixture.h"

namespace {

using salon_test::Ear;
using salon_test::GameTest;
using stage::Vec2;

struct Target {
  const char* name;  // null: none
  float X, Y;        // design canvas
};

// The six categories as the player meets them, with what each is expected to do.
struct Kind {
  const char* icon;
  const char* tool;      // null: no tool
  const char* options;
  const char* overlays;  // null: no overlay
  int* look;
  const char* iconSound;
  const char* chooseSound;   // "" when choosing is silent
  const char* releaseSound;  // "" when letting go is silent
  Target targets[2];
  float dx, dy;  // probe offset
};

const Kind kKinds[] = {
    {"Eyelash_Icon", "Eyeliner_Tool", "Eyeliner_Option", "Eyeliner_Use", &Next_eyelinear,
     "Eyelash (1).mp3", "", "Eyelash.mp3",
     {{"Face_Target1", 306, 583}, {"Face_Target2", 480, 583}}, 60, 40},
    {"Blush_Icon", "Blush_Tool", "Blush_Option", "Blush_Use", &Next_blusher, "Blush (1).mp3", "",
     "Blush.mp3", {{"Face_Target1", 499, 436}, {"Face_Target2", 284, 436}}, 50, 30},
    {"Eyebrow_Icon", "Eyebrow_Tool", "Eyebrow_Option", "Eyebrow_Use", &Next_eyebrow,
     "Bottoms.mp3", "", "", {{"Face_Target1", 297, 620}, {"Face_Target2", 482, 620}}, 80, 60},
    {"Eyeshadow_Icon", "Eyeshadow_Tool", "Eyeshadow_Option", "Eyeshadow_Use", &Next_eyeshadow,
     "Eyeshadow (1).mp3", "", "Eyeshadow.mp3",
     {{"Face_Target3", 306, 583}, {"Face_Target4", 480, 583}}, 50, 30},
    {"Lipstick_Icon", "Lipstick_Tool", "Lips_Option", "Lips_Use", &Next_lips, "Lipstick (2).mp3",
     "Lips.mp3", "", {{"Face_Target3", 394, 417}, {nullptr, 0, 0}}, 50, 30},
    {"Eyelens_Icon", nullptr, "Eyeball_Option", nullptr, &Next_eyecolor, "Bottoms.mp3",
     "Eyen lens.mp3", "", {{nullptr, 0, 0}, {nullptr, 0, 0}}, 0, 0},
};
const Kind& kEyeliner = kKinds[0];
const Kind& kBlush = kKinds[1];
const Kind& kEyebrow = kKinds[2];
const Kind& kEyeshadow = kKinds[3];
const Kind& kLips = kKinds[4];
const Kind& kLens = kKinds[5];

std::string item(const char* list, int n) { return stage::format("%s[%d]", list, n); }

class Studio : public GameTest {
 protected:

  // Home -> activity menu -> studio, through the real buttons; events start afresh.
  void openStudio() {
    openActivity("Makeup_Button", "MakeUp_View");
    game->clearEvents();
  }

  int opacity(const std::string& name) { return node(name).opacity(); }
  // "1111100000": which of options 1-10 of a list are shown ('?' for anything else).
  std::string pattern(const char* list) {
    std::string out;
    for (int n = 1; n <= 10; ++n)
      out += shown(item(list, n)) ? '1' : hidden(item(list, n)) ? '0' : '?';
    return out;
  }
  // Opacities of a family's ten overlays, as text for readable failures.
  std::string opacities(const char* list) {
    std::string out;
    for (int n = 1; n <= 10; ++n) out += std::to_string(opacity(item(list, n))) + " ";
    return out;
  }

  // Where the finger must be for the probe of that kind to stand on the point.
  Vec2 fingerFor(const Kind& k, Vec2 probe) const {
    Vec2 v{game->visibleSize().width, game->visibleSize().height};
    return {probe.x + v.x / 1024 * k.dx, probe.y - v.y / 768 * k.dy};
  }
  Vec2 fingerOn(const Kind& k, int target) {
    return fingerFor(k, centre(k.targets[target].name));
  }

  // Selects a kind and touches one of its options (turning to page 2 for 6-10).
  void choose(const Kind& k, int n) {
    tapOn(k.icon);
    if (n > 5) tapOn("Page_Next_Arrow");
    tapOn(item(k.options, n));
  }
  // A touch that begins and is then cancelled: the began rules run, the end rule does not.
  void press(Vec2 p) {
    game->down(p);
    game->cancel(p);
  }
  // Picks the tool up and moves it to each point in turn; the finger stays down.
  void rub(const Kind& k, const std::vector<Vec2>& points) {
    game->down(centre(k.tool));
    for (Vec2 p : points) game->move(p);
  }
};

TEST_F(Studio, OpensOnTheBareFaceWithEverythingPutAway) {
  Next_eyecolor = 3;
  Next_lips = 4;  // choices of an earlier visit are not shown
  openStudio();
  EXPECT_EQ(sprite("MakeUp_EyeBall").pictureFile(), "MakeUp_DefultEyeBall.png");
  EXPECT_EQ(sprite("MakeUp_EyeBrow").pictureFile(), "MakeUp_DefultEyeBrow.png");
  for (const char* name : {"Option_Panel", "Page_Next_Arrow", "Page_Previous_Arrow",
                           "MakeUp_CloseEye", "Eyeliner_Tool", "Blush_Tool", "Eyebrow_Tool",
                           "Eyeshadow_Tool", "Lipstick_Tool"})
    EXPECT_TRUE(hidden(name)) << name;
  for (const char* name : {"MakeUp_Character", "MakeUp_White_Eye", "MakeUp_EyeBall",
                           "MakeUp_EyeBrow", "MakeUp_Lips", "MakeUp_Towel", "MakeUp_Panel",
                           "Menu_Button", "Next_Button", "Previous_Button", "Eyelash_Icon",
                           "Blush_Icon", "Eyebrow_Icon", "Eyeshadow_Icon", "Lipstick_Icon",
                           "Eyelens_Icon"})
    EXPECT_TRUE(shown(name) && opacity(name) == 255) << name;
  EXPECT_EQ(opacity("Page_Next_Arrow"), 255);
  EXPECT_EQ(opacity("Page_Previous_Arrow"), 255);
  for (const Kind& k : kKinds) {
    EXPECT_EQ(pattern(k.options), "0000000000") << k.options;
    if (k.overlays) {
      EXPECT_EQ(pattern(k.overlays), "1111111111") << k.overlays;
      EXPECT_EQ(opacities(k.overlays), "0 0 0 0 0 0 0 0 0 0 ") << k.overlays;
    }
  }
  for (const char* t : {"Face_Target1", "Face_Target2", "Face_Target3", "Face_Target4"})
    EXPECT_EQ(game->find(t), nullptr) << t;
  EXPECT_EQ(Next_eyecolor, 3);
  EXPECT_EQ(Next_lips, 4);
  game->wait(1);
  EXPECT_TRUE(game->eventsOf("effect").empty());
  EXPECT_TRUE(game->eventsOf("music").empty()) << "the studio leaves the music alone";
  for (auto& n : game->screenLayer()->children())
    EXPECT_EQ(n->numberOfRunningActions(), 0u) << n->name();
}

// Positions and scales follow the two factors separately; the probe alone is placed raw.
TEST_F(Studio, LayoutFollowsTheScaleFactorsOnAnyAspect) {
  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1152, 2048}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    start(size);
    openStudio();
    EXPECT_EQ(node("MakeUp_BG").position(), (Vec2{size.width / 2, size.height / 2}));
    EXPECT_EQ(node("Menu_Button").position(), canvas(70, 883));
    EXPECT_EQ(node("Lipstick_Tool").position(), canvas(694, 379));
    EXPECT_EQ(node("Lips_Use[7]").position(), canvas(396, 411));
    EXPECT_TRUE(shown("MakeUp_Character"));
    // Option n and n + 5 share a slot.
    const float slots[5] = {154, 268, 386, 499, 611};
    for (int n = 1; n <= 5; ++n) {
      EXPECT_EQ(node(item("Blush_Option", n)).position(), canvas(slots[n - 1], 202));
      EXPECT_EQ(node(item("Blush_Option", n + 5)).position(), canvas(slots[n - 1], 202));
    }
    stage::Node& tip = node("Tool_Tip");
    EXPECT_EQ(tip.position(), (Vec2{100000, 100000}));
    EXPECT_FLOAT_EQ(tip.scaleX(), 0.2f * sx());
    EXPECT_FLOAT_EQ(tip.scaleY(), 0.2f * sy());
    EXPECT_EQ(tip.opacity(), 0);
  }
}

// Every sprite of the built studio in drawing order (z first, then the order of creation), with
// its picture, place, z, scale and opacity; on a 3:4 window and on a wider one.
TEST_F(Studio, BuildsEverySpriteInItsPlaceAndDrawingOrder) {
  struct Row {
    const char* name;
    const char* picture;
    float X, Y;  // design canvas; the background's centre is (384, 512)
    int z;
    float scale;  // of (sx, sy): 1 shown, 0 hidden
    int opacity;
  };
  const Row rows[] = {
      {"MakeUp_BG", "MakeUp_BG.png", 384, 512, 0, 1, 255},
      {"Menu_Button", "Menu.png", 70, 883, 20, 1, 255},
      {"Next_Button", "Next.png", 686, 883, 20, 1, 255},
      {"Previous_Button", "Previous.png", 686, 749, 20, 1, 255},
      {"MakeUp_Character", "MakeUp_Character.png", 383, 497, 0, 1, 255},
      {"MakeUp_White_Eye", "MakeUp_White_Eye.png", 383, 497, 5, 1, 255},
      {"MakeUp_EyeBall", "MakeUp_DefultEyeBall.png", 383, 497, 10, 1, 255},
      {"MakeUp_EyeBrow", "MakeUp_DefultEyeBrow.png", 383, 497, 5, 1, 255},
      {"MakeUp_CloseEye", "MakeUp_CloseEye.png", 383, 497, 10, 0, 255},
      {"MakeUp_Lips", "MakeUp_Lips.png", 383, 497, 0, 1, 255},
      {"MakeUp_Towel", "MakeUp_Towel.png", 383, 497, 10, 1, 255},
      {"MakeUp_Panel", "MakeUp_Panel.png", 383, 77, 10, 1, 255},
      {"Option_Panel", "MAkeUp_Option_panel.png", 383, 221, 10, 0, 255},
      {"Page_Next_Arrow", "bottomnext.png", 713, 202, 10, 0, 255},
      {"Page_Previous_Arrow", "bottomprevious.png", 40, 202, 10, 0, 255},
      {"Eyelash_Icon", "MakeUp_Panal_Obj_EyeLash.png", 60, 64, 10, 1, 255},
      {"Eyeliner_Tool", "MakeUp_Use_Tool_EyeLiner.png", 694, 379, 30, 0, 255},
      {"Blush_Icon", "MakeUp_Panal_Obj_Blush.png", 181, 64, 10, 1, 255},
      {"Blush_Tool", "MakeUp_Use_Tool_Blush.png", 694, 379, 30, 0, 255},
      {"Eyebrow_Icon", "MakeUp_Panal_Obj_EyeBrow.png", 306, 64, 10, 1, 255},
      {"Eyebrow_Tool", "MakeUp_Use_Tool_EyeBrow.png", 694, 379, 30, 0, 255},
      {"Eyeshadow_Icon", "MakeUp_Panal_Obj_EyeShadow.png", 428, 64, 10, 1, 255},
      {"Eyeshadow_Tool", "MakeUp_Use_Tool_Eyeshadow.png", 694, 379, 30, 0, 255},
      {"Lipstick_Icon", "MakeUp_Panal_Obj_Lipstick.png", 558, 64, 10, 1, 255},
      {"Lipstick_Tool", "MakeUp_Use_Tool_lipstick.png", 694, 379, 30, 0, 255},
      {"Eyelens_Icon", "MakeUp_Panal_Obj_Eyelens.png", 686, 64, 10, 1, 255},
  };
  // Options stand hidden in their slot; overlays are shown and transparent on the face.
  struct Family {
    const char* list;
    const char* picture;
    float X, Y;  // overlays only
    int z;
    bool option;
  };
  const Family families[] = {
      {"Eyeliner_Option", "MakeUp_Option_Eyeliner_%d.png", 0, 0, 10, true},
      {"Eyeliner_Use", "MakeUp_Use_EyeLiner_%d.png", 385, 564, 11, false},
      {"Blush_Option", "MakeUp_Option_Blush_%d.png", 0, 0, 10, true},
      {"Blush_Use", "MakeUp_Use_Bluse_%d.png", 397, 440, 11, false},
      {"Eyebrow_Option", "MakeUp_Option_Eye_Bro_%d.png", 0, 0, 10, true},
      {"Eyebrow_Use", "MakeUp_Use_EyeBro_%d.png", 385, 611, 15, false},
      {"Eyeshadow_Option", "MakeUp_Option_Eye_Shadow_%d.png", 0, 0, 10, true},
      {"Eyeshadow_Use", "MakeUp_Use_EyeShadow_%d.png", 391, 576, 15, false},
      {"Lips_Option", "MakeUp_Option_Lips_%d.png", 0, 0, 10, true},
      {"Lips_Use", "MakeUp_Use_Lips_%d.png", 396, 411, 15, false},
      {"Eyeball_Option", "MakeUp_Option_Eye_Ball_%d.png", 0, 0, 10, true},
  };
  const float slotX[5] = {154, 268, 386, 499, 611};

  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1536, 1024}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    start(size);
    openStudio();
    struct Expected {
      std::string name, picture;
      Vec2 at;
      int z;
      float scaleX, scaleY;
      int opacity;
    };
    std::vector<Expected> made;
    for (const Row& r : rows)
      made.push_back({r.name, r.picture, canvas(r.X, r.Y), r.z, r.scale * sx(), r.scale * sy(),
                      r.opacity});
    for (int n = 1; n <= 10; ++n)
      for (const Family& f : families)
        made.push_back({item(f.list, n), stage::numbered(f.picture, n),
                        f.option ? canvas(slotX[(n - 1) % 5], 202) : canvas(f.X, f.Y), f.z,
                        f.option ? 0 : sx(), f.option ? 0 : sy(), f.option ? 255 : 0});
    made.push_back({"Tool_Tip", "backsprt.png", {100000, 100000}, 10, 0.2f * sx(), 0.2f * sy(),
                    0});
    std::stable_sort(made.begin(), made.end(),
                     [](const Expected& a, const Expected& b) { return a.z < b.z; });

    auto& children = game->screenLayer()->children();
    ASSERT_EQ(children.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(made[i].name);
      auto* s = dynamic_cast<stage::Sprite*>(children[i].get());
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->name(), made[i].name) << "at draw position " << i;
      EXPECT_EQ(s->pictureFile(), made[i].picture);
      EXPECT_FLOAT_EQ(s->position().x, made[i].at.x);
      EXPECT_FLOAT_EQ(s->position().y, made[i].at.y);
      EXPECT_EQ(s->localZOrder(), made[i].z);
      EXPECT_FLOAT_EQ(s->scaleX(), made[i].scaleX);
      EXPECT_FLOAT_EQ(s->scaleY(), made[i].scaleY);
      EXPECT_EQ(s->opacity(), made[i].opacity);
      EXPECT_TRUE(s->isVisible()) << "the studio never uses the visibility flag";
    }
  }
}

// Draw order decides what covers what on the face.
TEST_F(Studio, MakeupDrawsOverTheFaceAndToolsOverEverything) {
  openStudio();
  std::vector<std::string> order;
  for (auto& n : game->screenLayer()->children()) order.push_back(n->name());
  auto index = [&](const std::string& name) {
    auto it = std::find(order.begin(), order.end(), name);
    EXPECT_NE(it, order.end()) << name;
    return it - order.begin();
  };
  for (int n = 1; n <= 10; ++n) {
    for (const char* below : {"MakeUp_EyeBall", "MakeUp_Towel", "MakeUp_Lips", "MakeUp_EyeBrow"})
      for (const Kind& k : kKinds)
        if (k.overlays) {
          EXPECT_LT(index(below), index(item(k.overlays, n))) << k.overlays << n;
        }
    EXPECT_LT(index(item("Eyeliner_Use", n)), index(item("Eyeshadow_Use", 1)));
    if (n > 1) {
      EXPECT_LT(index(item("Lips_Use", n - 1)), index(item("Lips_Use", n)));
    }
    EXPECT_LT(index(item("Eyeball_Option", n)), index("Eyeliner_Tool"));
  }
  EXPECT_LT(index("Next_Button"), index("Blush_Tool"));
}

// Selecting: the icon's sound, page 1 of its options, its tool at rest, its face targets; every
// other category put away.
TEST_F(Studio, EachIconOpensItsCategoryAndPutsTheOthersAway) {
  start({1152, 2048});  // targets keep scale 1 where the layout does not
  openStudio();
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.icon);
    game->clearEvents();
    tapOn(k.icon);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{k.iconSound});
    EXPECT_TRUE(shown("Option_Panel") && shown("Page_Next_Arrow") && shown("Page_Previous_Arrow"));
    EXPECT_EQ(opacity("Page_Next_Arrow"), 255);
    EXPECT_EQ(opacity("Page_Previous_Arrow"), 100);
    for (const Kind& other : kKinds) {
      EXPECT_EQ(pattern(other.options), &other == &k ? "1111100000" : "0000000000")
          << other.options;
      if (other.tool) {
        EXPECT_EQ(shown(other.tool), &other == &k) << other.tool;
      }
    }
    if (k.tool) {
      EXPECT_EQ(node(k.tool).position(), canvas(694, 379));
    }
    for (const Target& t : k.targets) {
      if (!t.name) continue;
      stage::Sprite& target = sprite(t.name);
      EXPECT_EQ(target.pictureFile(), "CloseSelected.png");
      EXPECT_EQ(target.position(), canvas(t.X, t.Y)) << t.name;
      EXPECT_EQ(target.scaleX(), 1);
      EXPECT_EQ(target.scaleY(), 1);
      EXPECT_EQ(target.opacity(), 0);
      EXPECT_EQ(target.localZOrder(), 0);
    }
  }
  // Targets of earlier choices stay on the layer: two per category, one for the lips.
  int made = 0;
  for (auto& n : game->screenLayer()->children())
    if (n->name().rfind("Face_Target", 0) == 0) ++made;
  EXPECT_EQ(made, 2 + 2 + 2 + 2 + 1);
}

TEST_F(Studio, PageArrowsFlipBetweenTheTwoHalves) {
  openStudio();
  // Before any category, the arrows are hidden and cannot be touched.
  game->tap(canvas(713, 202));
  EXPECT_TRUE(hidden("Page_Next_Arrow"));
  EXPECT_EQ(opacity("Page_Next_Arrow"), 255);

  tapOn(kBlush.icon);
  game->clearEvents();
  std::vector<Vec2> before;
  for (int n = 1; n <= 10; ++n) before.push_back(node(item(kBlush.options, n)).position());
  struct Step {
    const char* arrow;
    const char* pattern;
    int next, previous;
  };
  const Step steps[] = {
      {"Page_Previous_Arrow", "1111100000", 255, 100},  // dimmed: nothing
      {"Page_Next_Arrow", "0000011111", 100, 255},
      {"Page_Next_Arrow", "0000011111", 100, 255},      // dimmed now
      {"Page_Previous_Arrow", "1111100000", 255, 100},
      {"Page_Next_Arrow", "0000011111", 100, 255},
  };
  for (const Step& s : steps) {
    tapOn(s.arrow);
    EXPECT_EQ(pattern(kBlush.options), s.pattern) << s.arrow;
    EXPECT_EQ(opacity("Page_Next_Arrow"), s.next);
    EXPECT_EQ(opacity("Page_Previous_Arrow"), s.previous);
  }
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(node(item(kBlush.options, n)).position(), before[n - 1]) << "nothing moves";
  EXPECT_TRUE(effectsPlayed().empty()) << "the arrows are silent";

  // Another category, chosen from page 2, opens on page 1 and puts every blush option away.
  tapOn(kLens.icon);
  EXPECT_EQ(pattern(kBlush.options), "0000000000");
  EXPECT_EQ(pattern(kLens.options), "1111100000");
  EXPECT_EQ(opacity("Page_Next_Arrow"), 255);
  EXPECT_EQ(opacity("Page_Previous_Arrow"), 100);
}

TEST_F(Studio, AnArrowRespondsOnlyAtFullOpacity) {
  openStudio();
  tapOn(kLips.icon);
  for (int o : {254, 100, 0}) {
    node("Page_Next_Arrow").setOpacity(static_cast<uint8_t>(o));
    tapOn("Page_Next_Arrow");
    EXPECT_EQ(pattern(kLips.options), "1111100000") << o;
    EXPECT_EQ(opacity("Page_Next_Arrow"), o);
    EXPECT_EQ(opacity("Page_Previous_Arrow"), 100);
  }
  node("Page_Next_Arrow").setOpacity(255);
  tapOn("Page_Next_Arrow");
  EXPECT_EQ(pattern(kLips.options), "0000011111");
  node("Page_Previous_Arrow").setOpacity(200);
  tapOn("Page_Previous_Arrow");
  EXPECT_EQ(pattern(kLips.options), "0000011111");
  EXPECT_EQ(opacity("Page_Next_Arrow"), 100);
}

// The last option touched is the look choice; only lips and lenses are heard, only lenses seen.
TEST_F(Studio, OptionsWriteTheLookChoices) {
  openStudio();
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.options);
    tapOn(k.icon);
    game->clearEvents();
    for (int n : {3, 5}) {
      tapOn(item(k.options, n));
      EXPECT_EQ(*k.look, n);
    }
    tapOn("Page_Next_Arrow");
    tapOn(item(k.options, 7));
    EXPECT_EQ(*k.look, 7);
    std::vector<std::string> heard = effectsPlayed();
    if (*k.chooseSound)
      EXPECT_EQ(heard, (std::vector<std::string>(3, k.chooseSound)));
    else
      EXPECT_TRUE(heard.empty());
    for (const Kind& any : kKinds)
      if (any.overlays) {
        EXPECT_EQ(opacities(any.overlays), "0 0 0 0 0 0 0 0 0 0 ");
      }
    if (k.tool) {
      EXPECT_EQ(node(k.tool).position(), canvas(694, 379));
    }
  }
  EXPECT_EQ(sprite("MakeUp_EyeBall").pictureFile(), "MakeUp_Use_EYEBall_7.png");
}

TEST_F(Studio, ALensChangesTheIrisesAtOnceInPlace) {
  start({1152, 2048});
  openStudio();
  Vec2 where = node("MakeUp_EyeBall").position();
  tapOn(kLens.icon);
  tapOn("Eyeball_Option[4]");
  stage::Sprite& eyes = sprite("MakeUp_EyeBall");
  EXPECT_EQ(eyes.pictureFile(), "MakeUp_Use_EYEBall_4.png");
  EXPECT_EQ(eyes.position(), where);
  EXPECT_EQ(eyes.scaleX(), sx());
  EXPECT_EQ(eyes.scaleY(), sy());
  EXPECT_EQ(Next_eyecolor, 4);
}

// Where options overlap, every one is tested and the highest number stays.
TEST_F(Studio, OverlappingOptionsLeaveTheHighestNumber) {
  openStudio();
  tapOn(kLips.icon);
  node("Lips_Option[8]").setScale(sx(), sy());  // shown over slot 3 as well
  game->clearEvents();
  tapOn("Lips_Option[3]");
  EXPECT_EQ(Next_lips, 8);
  EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{"Lips.mp3", "Lips.mp3"}));
}

TEST_F(Studio, HiddenOptionsAndToolsAreNotTouched) {
  openStudio();
  game->tap(canvas(268, 202));  // slot 2 before any category
  EXPECT_EQ(Next_eyelinear, 0);
  EXPECT_EQ(Next_eyecolor, 1);
  choose(kEyeliner, 1);
  tapOn(kLens.icon);            // the eyeliner, chosen, is put away
  game->tap(canvas(268, 202));  // lens 2 is shown there, eyeliner 2 hidden
  EXPECT_EQ(Next_eyelinear, 1);
  EXPECT_EQ(Next_eyecolor, 2);
  Vec2 finger = canvas(200, 700);
  game->down(canvas(694, 379));  // where the hidden eyeliner rests
  game->move(finger);
  game->up(finger);
  EXPECT_EQ(node("Eyeliner_Tool").position(), canvas(694, 379));
}

// A tool can be picked up only after an option of its category, and from then on at once,
// even after another category was open in between.
TEST_F(Studio, TheToolFollowsTheFingerOnlyAfterAChoice) {
  openStudio();
  tapOn(kEyebrow.icon);
  Vec2 finger = canvas(200, 800);
  rub(kEyebrow, {finger});
  game->up(finger);
  EXPECT_EQ(node("Eyebrow_Tool").position(), canvas(694, 379));
  EXPECT_EQ(node("Tool_Tip").position(), (Vec2{100000, 100000}));

  tapOn(item(kEyebrow.options, 2));
  rub(kEyebrow, {finger});
  EXPECT_EQ(node("Eyebrow_Tool").position(), finger);
  game->up(finger);

  tapOn(kBlush.icon);
  tapOn(kEyebrow.icon);
  rub(kEyebrow, {canvas(250, 750), finger});
  EXPECT_EQ(node("Eyebrow_Tool").position(), finger);
  game->up(finger);
}

// The probe stands off the finger by (dx, dy) scaled by width / 1024 and height / 768.
TEST_F(Studio, ProbeTrailsTheFingerByTheToolsOffset) {
  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1536, 1024}, stage::Size{720, 1280}}) {
    start(size);
    openStudio();
    for (const Kind& k : kKinds) {
      if (!k.tool) continue;
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << k.tool);
      choose(k, 1);
      Vec2 finger = canvas(150, 820);
      rub(k, {finger});
      EXPECT_EQ(node(k.tool).position(), finger);
      Vec2 tip = node("Tool_Tip").position();
      EXPECT_FLOAT_EQ(tip.x, finger.x - size.width / 1024 * k.dx);
      EXPECT_FLOAT_EQ(tip.y, finger.y + size.height / 768 * k.dy);
      EXPECT_TRUE(node(k.tool).boundingBox().containsPoint(tip)) << "the tip is on the tool";
      game->up(finger);
    }
  }
  // The figure players know: on 768 x 1024 the eyeliner's probe is 45 left, 53.3 up.
  start({768, 1024});
  openStudio();
  choose(kEyeliner, 1);
  rub(kEyeliner, {{400, 400}});
  EXPECT_FLOAT_EQ(node("Tool_Tip").position().x, 355);
  EXPECT_NEAR(node("Tool_Tip").position().y, 453.33, 0.01);
}

// Forty rubs take an overlay to 200, the forty-first to 255; on any target of the tool, on any
// aspect, and only the chosen number.
TEST_F(Studio, RubbingFadesTheChosenMakeupInStepByStep) {
  for (stage::Size size : {stage::Size{768, 1024}, stage::Size{1536, 1024}}) {
    start(size);
    openStudio();
    for (const Kind& k : kKinds) {
      if (!k.tool) continue;
      for (int t = 0; t < 2 && k.targets[t].name; ++t) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << k.tool
                                        << " on " << k.targets[t].name);
        int number = 2 + t * 5;  // a page-1 and a page-2 choice
        choose(k, number);
        std::string overlay = item(k.overlays, number);
        Vec2 on = fingerOn(k, t);
        game->down(centre(k.tool));
        game->move(canvas(150, 820));  // off the face: nothing
        EXPECT_EQ(opacity(overlay), 0);
        for (int i = 1; i <= 40; ++i) game->move(on + Vec2{float(i % 3), float(i % 2)});
        EXPECT_EQ(opacity(overlay), 200);
        game->move(on);
        EXPECT_EQ(opacity(overlay), 255);
        game->move(on);
        EXPECT_EQ(opacity(overlay), 255);
        game->up(on);
        for (int n = 1; n <= 10; ++n)
          if (n != 2 && n != 7) {
            EXPECT_EQ(opacity(item(k.overlays, n)), 0) << n;
          }
        // The categories still to come are untouched.
        for (const Kind* later = &k + 1; later != std::end(kKinds); ++later) {
          if (later->overlays) {
            EXPECT_EQ(opacities(later->overlays), "0 0 0 0 0 0 0 0 0 0 ") << later->overlays;
          }
        }
      }
    }
  }
}

TEST_F(Studio, MakeupBuildsUpOverSeveralDragsAndStaysWhenLeft) {
  openStudio();
  choose(kBlush, 4);
  Vec2 on = fingerOn(kBlush, 0);
  for (int drag = 0; drag < 3; ++drag) {
    rub(kBlush, std::vector<Vec2>(7, on));
    game->up(on);
  }
  EXPECT_EQ(opacity("Blush_Use[4]"), 105);
  tapOn(kEyeliner.icon);
  EXPECT_EQ(opacity("Blush_Use[4]"), 105);
  EXPECT_TRUE(hidden("Blush_Tool"));
}

// The probe, not the finger, must reach the target; and the lipstick knows only Face_Target3,
// even while an eyeshadow target is still on the layer.
TEST_F(Studio, OnlyTheProbeOnTheToolsOwnTargetsCounts) {
  openStudio();
  choose(kEyeliner, 1);
  rub(kEyeliner, std::vector<Vec2>(5, centre("Face_Target1")));
  EXPECT_EQ(opacity("Eyeliner_Use[1]"), 0) << "the finger on the target is not enough";
  game->up(centre("Face_Target1"));

  tapOn(kEyeshadow.icon);  // Face_Target4 at the right eye
  choose(kLips, 1);
  Vec2 rightEye = centre("Face_Target4");
  rub(kLips, std::vector<Vec2>(5, fingerFor(kLips, rightEye)));
  EXPECT_EQ(opacity("Lips_Use[1]"), 0);
  game->up(rightEye);
}

struct Release {
  const Kind* kind;
  std::vector<std::string> sounds;
};

TEST_F(Studio, LettingGoReturnsTheToolWithItsSound) {
  const Release releases[] = {{&kEyeliner, {"Eyelash.mp3"}}, {&kBlush, {"Blush.mp3"}},
                              {&kEyebrow, {}},
                              {&kEyeshadow, {"Eyeshadow.mp3"}},
                              {&kLips, {}}};
  start({1536, 1024});
  openStudio();
  for (const Release& r : releases) {
    const Kind& k = *r.kind;
    SCOPED_TRACE(k.tool);
    choose(k, 1);
    Vec2 on = fingerOn(k, 0);
    rub(k, {on, on});
    Vec2 tip = node("Tool_Tip").position();
    game->clearEvents();
    game->up(on);
    EXPECT_EQ(effectsPlayed(), r.sounds);
    EXPECT_EQ(node(k.tool).position(), canvas(694, 379));
    EXPECT_EQ(node("Tool_Tip").position(), tip) << "the probe stays where it was";
    EXPECT_EQ(opacity(item(k.overlays, 1)), 10);
    // Not in hand any more: a touch that does not start on the tool moves nothing.
    game->down(canvas(150, 820));
    game->move(on);
    game->up(on);
    EXPECT_EQ(node(k.tool).position(), canvas(694, 379));
    EXPECT_EQ(opacity(item(k.overlays, 1)), 10);
  }
  // A release is heard even when nothing was applied.
  choose(kEyeliner, 1);
  game->clearEvents();
  game->tap(centre(kEyeliner.tool));
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Eyelash.mp3"});
}

using Heard = std::vector<std::string>;

// Each rule plays its sound before it changes anything: an icon before the others are put away
// and the arrows reset, a lens or a lipstick before the choice is written (and the eyes
// re-pictured), a release before the tool goes back, a button before the scene is replaced.
TEST_F(Studio, SoundsComeBeforeWhatTheirRuleChanges) {
  openStudio();
  std::function<std::string()> look;
  Ear ear(*game, [&] { return look(); });
  auto heard = [&] {
    Heard h = ear.heard;
    ear.heard.clear();
    return h;
  };

  look = [&] {
    return stage::format("panel %s, blush %s, next arrow %d",
                         hidden("Option_Panel") ? "hidden" : "shown",
                         pattern(kBlush.options).c_str(), opacity("Page_Next_Arrow"));
  };
  tapOn(kBlush.icon);
  EXPECT_EQ(heard(), Heard{"Blush (1).mp3: panel hidden, blush 0000000000, next arrow 255"});
  tapOn("Page_Next_Arrow");
  tapOn(kEyeliner.icon);
  EXPECT_EQ(heard(), Heard{"Eyelash (1).mp3: panel shown, blush 0000011111, next arrow 100"});
  EXPECT_EQ(pattern(kBlush.options), "0000000000");

  look = [&] {
    return stage::format("eyes %s, lens %d, lips %d",
                         sprite("MakeUp_EyeBall").pictureFile().c_str(), Next_eyecolor,
                         Next_lips);
  };
  choose(kLens, 4);
  EXPECT_EQ(heard(), (Heard{"Bottoms.mp3: eyes MakeUp_DefultEyeBall.png, lens 1, lips 0",
                            "Eyen lens.mp3: eyes MakeUp_DefultEyeBall.png, lens 1, lips 0"}));
  choose(kLips, 3);
  EXPECT_EQ(heard(), (Heard{"Lipstick (2).mp3: eyes MakeUp_Use_EYEBall_4.png, lens 4, lips 0",
                            "Lips.mp3: eyes MakeUp_Use_EYEBall_4.png, lens 4, lips 0"}));
  EXPECT_EQ(Next_lips, 3);

  choose(kEyeliner, 2);
  rub(kEyeliner, {{200, 700}});
  heard();
  look = [&] {
    Vec2 at = node(kEyeliner.tool).position();
    return stage::format("eyeliner at %g,%g", static_cast<double>(at.x),
                         static_cast<double>(at.y));
  };
  game->up({200, 700});
  EXPECT_EQ(heard(), Heard{"Eyelash.mp3: eyeliner at 200,700"});
  EXPECT_EQ(node(kEyeliner.tool).position(), canvas(694, 379));

  look = [&] {
    return stage::format("%d scene changes",
                         static_cast<int>(game->eventsOf("scene", "replace").size()));
  };
  tapOn("Next_Button");
  EXPECT_EQ(heard(), Heard{"Button_sound.mp3: 0 scene changes"});
  EXPECT_EQ(game->screen(), "DressUp_View");
}

// A cancelled touch leaves the tool where it was and in hand; the next touch that moves drags
// it from wherever that touch is.
TEST_F(Studio, ACancelledDragLeavesTheToolWhereItWas) {
  openStudio();
  choose(kEyeliner, 3);
  Vec2 dropped = canvas(200, 700);
  rub(kEyeliner, {dropped});
  game->clearEvents();
  game->cancel(dropped);
  EXPECT_EQ(node("Eyeliner_Tool").position(), dropped);
  EXPECT_TRUE(effectsPlayed().empty());

  Vec2 on = fingerOn(kEyeliner, 1);
  game->down(canvas(150, 820));  // not on the tool
  game->move(on);
  EXPECT_EQ(node("Eyeliner_Tool").position(), on);
  EXPECT_EQ(opacity("Eyeliner_Use[3]"), 5);
  game->up(on);
  EXPECT_EQ(node("Eyeliner_Tool").position(), canvas(694, 379));
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Eyelash.mp3"});
}

// With two tools in hand (the first left there by a cancel), the move drags the blush but the
// lifted finger lets go of the eyebrow pencil first.
TEST_F(Studio, AToolLeftInHandByACancelGoesBackSilentlyWhenAnotherKindIsChosen) {
  openStudio();
  choose(kEyeliner, 1);
  Vec2 somewhere = canvas(200, 700);
  rub(kEyeliner, {somewhere});
  game->cancel(somewhere);

  // Within its own kind a cancelled tool stays in hand and follows the next finger.
  Vec2 elsewhere = canvas(220, 720);
  game->down(somewhere);
  game->move(elsewhere);
  EXPECT_EQ(node("Eyeliner_Tool").position(), elsewhere);
  game->cancel(elsewhere);

  // Another kind chosen by a touch that never ends: nothing but choosing may put the tool away.
  game->clearEvents();
  press(centre(kBlush.icon));
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kBlush.iconSound}) << "put back silently";
  EXPECT_EQ(node("Eyeliner_Tool").position(), canvas(694, 379));
  EXPECT_TRUE(hidden("Eyeliner_Tool"));

  tapOn(item(kBlush.options, 1));
  game->clearEvents();
  rub(kBlush, {fingerOn(kBlush, 0), fingerOn(kBlush, 0), fingerOn(kBlush, 1)});
  EXPECT_EQ(node("Eyeliner_Tool").position(), canvas(694, 379)) << "the hidden tool stays put";
  EXPECT_EQ(node("Blush_Tool").position(), fingerOn(kBlush, 1));
  game->up(fingerOn(kBlush, 1));
  EXPECT_EQ(opacities(kEyeliner.overlays), "0 0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(opacity(item(kBlush.overlays, 1)), 15);
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kBlush.releaseSound});
  EXPECT_EQ(node("Blush_Tool").position(), canvas(694, 379));
}

// The page arrows are as large as they can be for a child's finger without meeting any other
// box the same touch could reach: buttons, icons, the kind's tool and its shown options.
class StudioTargets : public Studio, public ::testing::WithParamInterface<stage::Size> {};

TEST_P(StudioTargets, PageArrowsAreLargeAndMeetNoOtherTarget) {
  start(GetParam());
  openStudio();
  for (const Kind& k : kKinds) {
    tapOn(k.icon);
    for (int page = 1; page <= 2; ++page) {
      SCOPED_TRACE(std::string(k.icon) + " page " + std::to_string(page));
      std::vector<std::string> others = {"Menu_Button", "Next_Button", "Previous_Button",
                                         "Page_Next_Arrow", "Page_Previous_Arrow", k.options};
      if (k.tool) others.push_back(k.tool);
      for (const Kind& icon : kKinds) others.push_back(icon.icon);
      for (const char* arrow : {"Page_Next_Arrow", "Page_Previous_Arrow"})
        EXPECT_EQ(shownBoxesMeeting(arrow, others), std::vector<std::string>{}) << arrow;
      if (page == 1) tapOn("Page_Next_Arrow");
    }
  }
  for (const char* arrow : {"Page_Next_Arrow", "Page_Previous_Arrow"}) {
    EXPECT_NEAR(designSize(arrow).width, 102, 0.01) << arrow;
    EXPECT_NEAR(designSize(arrow).height, 102, 0.01) << arrow;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, StudioTargets,
                         ::testing::Values(stage::Size{768, 1024}, stage::Size{1082, 1443}),
                         salon_test::sizeName);

TEST_F(Studio, EveryMoveIsLoggedAndAnEmptyHandMovesNothing) {
  openStudio();
  tapOn(kEyeliner.icon);
  game->clearEvents();
  game->down({200, 900});
  game->move({220, 880});
  game->up({220, 880});
  EXPECT_EQ(node("Eyeliner_Tool").position(), canvas(694, 379));
  EXPECT_EQ(node("Tool_Tip").position(), (Vec2{100000, 100000}));
  tapOn(item(kEyeliner.options, 1));
  game->down(centre(kEyeliner.tool));
  game->move({300, 400});
  game->up({300, 400});
  std::vector<std::string> lines;
  for (auto& e : game->eventsOf("log"))
    if (e.text.rfind("POSX", 0) == 0) lines.push_back(e.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"POSX ===220.000000,POSY====880.000000",
                                              "POSX ===300.000000,POSY====400.000000"}));
}

struct Exit {
  const char* button;
  const char* screen;
};

TEST_F(Studio, ButtonsLeaveWithAClick) {
  for (const Exit& e : {Exit{"Next_Button", "DressUp_View"}, Exit{"Previous_Button", "SPA_View"},
                        Exit{"Menu_Button", "Level_Screen"}}) {
    SCOPED_TRACE(e.button);
    start({768, 1024});
    openStudio();
    tapOn(e.button);
    EXPECT_EQ(game->screen(), e.screen);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Button_sound.mp3"});
    auto replaced = game->eventsOf("scene", "replace");
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].to, e.screen);
  }
}

TEST_F(Studio, ComingBackShowsTheBareFaceButKeepsTheChoices) {
  openStudio();
  choose(kLens, 4);
  choose(kLips, 6);
  Vec2 on = fingerOn(kLips, 0);
  rub(kLips, std::vector<Vec2>(10, on));
  game->up(on);
  ASSERT_EQ(opacity("Lips_Use[6]"), 50);
  tapAndSettle("Menu_Button");
  game->wait(1.0);
  tapAndSettle("Makeup_Button");
  ASSERT_EQ(game->screen(), "MakeUp_View");
  EXPECT_EQ(sprite("MakeUp_EyeBall").pictureFile(), "MakeUp_DefultEyeBall.png");
  EXPECT_EQ(opacities("Lips_Use"), "0 0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(Next_eyecolor, 4);
  EXPECT_EQ(Next_lips, 6);
  // The chosen flag went with the old screen: the lipstick cannot be picked up yet.
  tapOn(kLips.icon);
  rub(kLips, {on});
  EXPECT_EQ(node("Lipstick_Tool").position(), canvas(694, 379));
}

// Muted, everything works the same without a sound.
TEST_F(Studio, MutedEverythingWorksSilently) {
  tapAndSettle("Play_Button");
  game->wait(1.0);
  tapOn("Sound_Button");
  ASSERT_EQ(MUSIC, 0);
  game->wait(0.5);
  tapAndSettle("Makeup_Button");
  ASSERT_EQ(game->screen(), "MakeUp_View");
  game->clearEvents();
  for (const Kind& k : kKinds) {
    choose(k, 2);
    EXPECT_EQ(*k.look, 2);
    if (!k.tool) continue;
    Vec2 on = fingerOn(k, 0);
    rub(k, {on});
    game->up(on);
    EXPECT_EQ(opacity(item(k.overlays, 2)), 5);
  }
  EXPECT_EQ(sprite("MakeUp_EyeBall").pictureFile(), "MakeUp_Use_EYEBall_2.png");
  tapOn("Next_Button");
  EXPECT_EQ(game->screen(), "DressUp_View");
  EXPECT_TRUE(game->eventsOf("effect").empty());
}

// Touching the open category's icon again while page 2 is in view goes back to page 1 alone,
// so the slots agree with the arrows and a touch chooses what it shows.
TEST_F(Studio, ReopeningTheOpenCategoryOnPage2ShowsPage1Only) {
  openStudio();
  tapOn(kLips.icon);
  tapOn("Page_Next_Arrow");
  stage::Node* oldTarget = game->find("Face_Target3");
  game->clearEvents();
  tapOn(kLips.icon);
  EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"Lipstick (2).mp3"});
  EXPECT_EQ(pattern(kLips.options), "1111100000");
  EXPECT_EQ(opacity("Page_Next_Arrow"), 255);
  EXPECT_EQ(opacity("Page_Previous_Arrow"), 100);
  EXPECT_NE(game->find("Face_Target3"), oldTarget) << "its targets are made again";
  EXPECT_TRUE(shown("Lipstick_Tool"));
  tapOn("Lips_Option[3]");
  EXPECT_EQ(Next_lips, 3);
}

}  // namespace
