// A child's afternoon in fast motion: a seeded storm of touches over every screen with the
// dump checked after every step, and many visits that must not make the game grow.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "engine/texture_cache.h"
#include "screens/frame/game_state.h"
#include "tests/support/game_fixture.h"
#include "tests/support/storm.h"

#if defined(__SANITIZE_ADDRESS__)
#define SALON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SALON_ASAN 1
#endif
#endif
#ifdef SALON_ASAN
// The sanitizer's count of live heap bytes (its malloc keeps no mallinfo figures).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using salon_test::GameTest;

const std::set<std::string> kScreens = {"Home_Screen", "Level_Screen", "SPA_View", "MakeUp_View",
                                        "DressUp_View"};

// The whole number after each `"key": ` in the text (the first character must start one).
std::vector<std::string> valuesOf(const std::string& json, const std::string& key) {
  std::vector<std::string> out;
  std::string k = "\"" + key + "\": ";
  for (auto at = json.find(k); at != std::string::npos; at = json.find(k, at)) {
    at += k.size();
    auto end = json.find_first_of(",]}", at);
    out.push_back(json.substr(at, end - at));
  }
  return out;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What every dump must show, whatever was touched: one of the five screens, finite numbers,
// opacities in 0…255. Returns the number of nodes listed.
size_t checkDump(const std::string& dump, int step) {
  auto screens = valuesOf(dump, "screen");
  EXPECT_EQ(screens.size(), 1u) << "step " << step;
  if (screens.size() == 1) {
    std::string screen = screens[0].substr(1, screens[0].size() - 2);
    EXPECT_TRUE(kScreens.count(screen)) << "step " << step << ": screen " << screens[0];
  }
  for (const char* key : {"x", "y", "scaleX", "scaleY", "rotation", "t"})
    for (auto& v : valuesOf(dump, key)) {
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      EXPECT_TRUE(end != v.c_str() && *end == '\0' && std::isfinite(d))
          << "step " << step << ": " << key << " is " << v;
    }
  // A NaN or infinity anywhere (boxes, volumes, …) is written as null; only pictures may be.
  EXPECT_EQ(count(dump, "null"), count(dump, "\"picture\": null")) << "step " << step;
  EXPECT_EQ(count(dump, "not finite"), 0u) << "step " << step << ": the dump met a NaN or infinity";
  for (auto& v : valuesOf(dump, "opacity")) {
    int o = std::atoi(v.c_str());
    EXPECT_TRUE(o >= 0 && o <= 255 && v == std::to_string(o)) << "step " << step << ": opacity " << v;
  }
  return count(dump, "{\"name\": ");
}

class Storm : public GameTest {};

TEST_F(Storm, ATouchStormOverEveryScreenKeepsEveryDumpSane) {
  // The design size, and a phone's, where every scale factor is fractional.
  struct Case {
    stage::Size size;
    uint32_t seed;
    int steps;
  } cases[] = {{{768, 1024}, 20261224, 3000}, {{1082, 1443}, 7, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height);
    start(c.size);
    salon_test::TouchStorm storm(c.seed);
    std::map<std::string, size_t> most, visits, arrival;
    std::string previous;
    for (int step = 0; step < c.steps && !HasFailure(); ++step) {
      storm.step(*game);
      std::string dump = game->dumpJson();
      size_t nodes = checkDump(dump, step);
      std::string screen = game->screen();
      if (screen != previous) {
        // Each visit builds its screen anew: it starts with as many nodes as the first one did,
        // whatever the visits before left behind.
        if (++visits[screen] == 1) arrival[screen] = nodes;
        EXPECT_EQ(nodes, arrival[screen]) << "step " << step << ": visit " << visits[screen]
                                          << " of " << screen;
      }
      previous = screen;
      most[screen] = std::max(most[screen], nodes);
    }
    for (auto& s : kScreens) {
      EXPECT_GE(visits[s], 2u) << s << " visited and revisited by the storm";
      // A screen's nodes are its layout plus the few probes, targets and sparkles its touches
      // make; they must not pile up over a visit however long it lasts.
      EXPECT_LE(most[s], 250u) << s;
    }
  }
}

// Bytes the program has allocated and not freed.
size_t liveHeapBytes() {
#ifdef SALON_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// One round of the game: every screen once, left by its own buttons, with a dump at the end
// (what a script driving the runner does; the dump takes the events it prints).
void visitAll(headless::HeadlessGame& game) {
  auto tapSettle = [&](const char* name) {
    stage::Vec2 c;
    ASSERT_TRUE(game.centreOf(name, c)) << name << " on " << game.screen();
    game.tap(c);
    game.wait(1.2);
  };
  tapSettle("Play_Button");
  game.wait(1.0);  // the menu's buttons slide in
  tapSettle("Spa_Button");
  tapSettle("Next_Button");   // to the studio
  tapSettle("Next_Button");   // to the wardrobe
  tapSettle("Menu_Button");
  game.wait(1.0);
  tapSettle("Home_Button");
  game.dumpJson();
}

class Memory : public GameTest {};

TEST_F(Memory, ManyVisitsDoNotGrowTheHeap) {
  for (int i = 0; i < 20; ++i) visitAll(*game);  // every picture and particle file read
  ASSERT_EQ(game->screen(), "Home_Screen");
  // Measured with no page being decoded on the loader threads (their buffers come and go).
  stage::TextureCache::instance().finishLoading();
  size_t before = liveHeapBytes();
  // 300 screen visits: each decodes its screen's pages again, and a leak of even 200 bytes a
  // visit would already pass the slack below.
  constexpr int kRounds = 60;
  for (int i = 0; i < kRounds && !HasFatalFailure(); ++i) visitAll(*game);
  stage::TextureCache::instance().finishLoading();
  size_t after = liveHeapBytes();
  long grown = static_cast<long>(after) - static_cast<long>(before);
  // A few kB of slack for the allocator's own bookkeeping; growth per visit is what counts.
  EXPECT_LT(grown, 32 * 1024) << "grew " << grown << " bytes over " << kRounds * 5
                              << " screen visits (" << grown / (kRounds * 5) << " a visit)";
}

}  // namespace
