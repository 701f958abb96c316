// Which frames a front end draws: only those that change what is on show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/action.h"
#include "engine/redraw.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "support/game_fixture.h"

namespace {

using stage::DrawList;
using stage::RedrawCheck;
using stage::SceneManager;

constexpr int kWidth = 768, kHeight = 1024;

// The game in the headless runner, with a front end's rule on top: each frame is drawn only when
// the check asks for it. A page drawn is waited for and counts as uploaded then, as the GL
// renderer does it.
class RedrawGame : public salon_test::GameTest {
 protected:
  void TearDown() override {
    for (const stage::TexturePage* p : stage::TextureCache::instance().residentPages()) p->rendererHandle = 0;
    GameTest::TearDown();
  }
  bool frameDrawn() {
    game->frame();
    const DrawList& list = SceneManager::instance().drawList();
    stage::Size world = SceneManager::instance().getVisibleSize();
    if (!check.needed({&list}, world, kWidth, kHeight)) return false;
    for (const stage::DrawBatch& b : list.batches())
      if (b.page && !b.page->rendererHandle && !stage::TextureCache::instance().pixels(b.page).empty())
        b.page->rendererHandle = ++textures;
    check.drawn({&list}, world, kWidth, kHeight);
    return true;
  }
  // Of the next `frames` frames, how many draw.
  int drawnOf(int frames) {
    int n = 0;
    for (int i = 0; i < frames; ++i) n += frameDrawn() ? 1 : 0;
    return n;
  }
  RedrawCheck check;
  uint32_t textures = 0;
};

TEST_F(RedrawGame, StillScreensStopDrawingAndATouchStartsThemAgain) {
  struct Case {
    const char* button;  // on the menu, "" for the menu itself
    const char* screen;
    const char* touch;   // something on the screen that changes it
  };
  const Case cases[] = {
      {"", "Level_Screen", "Sound_Button"},
      {"Makeup_Button", "MakeUp_View", "Lipstick_Icon"},
      {"Dressup_Button", "DressUp_View", "Dress_Icon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    start({768, 1024});
    if (*c.button) {
      openActivity(c.button, c.screen);
    } else {
      tapAndSettle("Play_Button");
      ASSERT_EQ(game->screen(), c.screen);
    }
    game->wait(3);  // buttons slide in, panels settle
    drawnOf(1);     // the first frame the check sees is drawn
    EXPECT_EQ(drawnOf(180), 0) << "three seconds at rest";
    tapOn(c.touch);
    EXPECT_TRUE(frameDrawn()) << "the frame after the touch";
    game->wait(3);
    drawnOf(1);
    EXPECT_EQ(drawnOf(60), 0) << "at rest again";
  }
}

TEST_F(RedrawGame, WhatMovesDrawsEveryFrame) {
  // The home screen's title pulses and its play button spins.
  game->wait(1.5);
  drawnOf(1);
  EXPECT_EQ(drawnOf(60), 60);
  // A fade draws each of its frames.
  tapOn("Play_Button");
  EXPECT_EQ(drawnOf(50), 50);
  // The spa's hand points at the soap, on and on.
  start({768, 1024});
  openActivity("Spa_Button", "SPA_View");
  game->wait(3);
  drawnOf(1);
  EXPECT_EQ(drawnOf(60), 60);
}

TEST_F(RedrawGame, AnActionThatEndsDrawsUntilItsLastFrame) {
  tapAndSettle("Play_Button");
  game->wait(3);
  drawnOf(1);
  ASSERT_EQ(drawnOf(30), 0);
  stage::Node& button = node("Spa_Button");
  button.runAction(stage::moveBy(0.5f, {10, 0}));
  EXPECT_EQ(drawnOf(30), 30) << "half a second of moving";
  EXPECT_LE(drawnOf(30), 1) << "the move is over";
  button.setOpacity(button.opacity());
  EXPECT_FALSE(frameDrawn()) << "a property set to what it was changes nothing";
  button.setOpacity(100);
  EXPECT_TRUE(frameDrawn());
  EXPECT_FALSE(frameDrawn());
}

// What lies beside the list: the viewport, the world, the pages behind it, the lists on top.
TEST(RedrawCheck, EverythingAFrameDrawsFromCounts) {
  stage::TexturePage page;
  page.width = page.height = 64;
  page.state.store(stage::TexturePage::State::Ready);
  page.rendererHandle = 7;
  stage::Texture picture;
  picture.page = &page;
  DrawList list, overlay;
  stage::QuadVertex q[4] = {{0, 0, 0, 1, {}}, {10, 0, 1, 1, {}}, {0, 10, 0, 0, {}}, {10, 10, 1, 0, {}}};
  list.addQuad(&picture, &page, stage::BlendMode::Normal, q);
  stage::Size world{768, 1024};
  RedrawCheck check;
  EXPECT_TRUE(check.needed({&list, &overlay}, world, 768, 1024)) << "nothing drawn yet";
  check.drawn({&list, &overlay}, world, 768, 1024);
  EXPECT_FALSE(check.needed({&list, &overlay}, world, 768, 1024));

  EXPECT_TRUE(check.needed({&list, &overlay}, world, 1536, 2048)) << "another viewport";
  EXPECT_TRUE(check.needed({&list, &overlay}, {800, 1024}, 768, 1024)) << "another world";
  EXPECT_TRUE(check.needed({&list}, world, 768, 1024)) << "one list fewer";

  ++page.generation;
  EXPECT_TRUE(check.needed({&list, &overlay}, world, 768, 1024)) << "the page's pixels changed";
  check.drawn({&list, &overlay}, world, 768, 1024);

  overlay.addVeil({0, 0, 0, 128}, world);
  EXPECT_TRUE(check.needed({&list, &overlay}, world, 768, 1024)) << "a veil over it";
  check.drawn({&list, &overlay}, world, 768, 1024);
  overlay.clear();
  overlay.addVeil({0, 0, 0, 129}, world);
  EXPECT_TRUE(check.needed({&list, &overlay}, world, 768, 1024)) << "the veil darker";
  check.drawn({&list, &overlay}, world, 768, 1024);

  DrawList moved;
  q[3].x = 11;
  moved.addQuad(&picture, &page, stage::BlendMode::Normal, q);
  EXPECT_TRUE(check.needed({&moved, &overlay}, world, 768, 1024)) << "one corner moved";
  DrawList blended;
  q[3].x = 10;
  blended.addQuad(&picture, &page, stage::BlendMode::Additive, q);
  EXPECT_TRUE(check.needed({&blended, &overlay}, world, 768, 1024)) << "another blend";

  // A page the frame had to leave out (no texture then) asks until it is drawn.
  page.rendererHandle = 0;
  check.drawn({&list, &overlay}, world, 768, 1024);
  EXPECT_TRUE(check.needed({&list, &overlay}, world, 768, 1024)) << "decoded, not drawn yet";
  page.state.store(stage::TexturePage::State::Failed);
  EXPECT_FALSE(check.needed({&list, &overlay}, world, 768, 1024)) << "it will never come";

  check.forget();
  EXPECT_TRUE(check.needed({&list, &overlay}, world, 768, 1024)) << "forgotten";
}

}  // namespace
