// Test support: a fresh game in the headless front end for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/sprite.h"
#include "platform/headless/headless_platform.h"

namespace salon_test {

// Starts the game like a new process (shared state reset, home screen running) on a visible
// area of the given size. Screens are reached through their real buttons.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { start({768, 1024}); }
  void TearDown() override { game.reset(); }

  // Restarts on another visible size (and another assets folder, when given).
  void start(stage::Size visible, const std::string& assets = SALON_TEST_ASSETS_DIR);

  // The node of that name on the running screen; fails the test if there is none.
  stage::Node& node(const std::string& name);
  stage::Sprite& sprite(const std::string& name);
  // Centre of a node's current box, in world points.
  stage::Vec2 centre(const std::string& name);
  void tapOn(const std::string& name) { game->tap(centre(name)); }
  // Taps and lets the one-second fade finish.
  void tapAndSettle(const std::string& name, double seconds = 1.1);
  // Home -> activity menu -> the activity behind `button`, through the real buttons; fails the
  // test unless `screen` is then running.
  void openActivity(const std::string& button, const std::string& screen);
  // A sprite shown at full size (sx, sy), or hidden by a scale of (0, 0).
  bool shown(const std::string& name);
  bool hidden(const std::string& name);

  // The scale factors of the running game, and a design-canvas point in screen units.
  float sx() const { return game->visibleSize().width / 768; }
  float sy() const { return game->visibleSize().height / 1024; }
  stage::Vec2 canvas(float X, float Y) const { return {X * sx(), Y * sy()}; }

  // A node's box in design units (its screen box divided by sx, sy).
  stage::Size designSize(const std::string& name);
  // Every node on the running screen whose name starts with one of the prefixes and whose box
  // is not empty (shown) and meets the named node's box, other than that node itself.
  std::vector<std::string> shownBoxesMeeting(const std::string& name,
                                             const std::vector<std::string>& prefixes);

  // Names of effect files played since the last clearEvents().
  std::vector<std::string> effectsPlayed() const;

  std::unique_ptr<headless::HeadlessGame> game;
};

// Names a case of a suite run on several visible sizes after its size: "1082x1443".
inline std::string sizeName(const ::testing::TestParamInfo<stage::Size>& info) {
  return std::to_string(static_cast<int>(info.param.width)) + "x" +
         std::to_string(static_cast<int>(info.param.height));
}

}  // namespace salon_test
