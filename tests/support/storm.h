// Test support: a seeded storm of touches, drags, cancels, background/foreground and waits,
// the way a small child plays for hours. The same seed gives the same storm, so a failure
// repeats; the storm test checks every dump, the benchmark counts its events per second.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"
#include "platform/headless/headless_platform.h"

namespace salon_test {

class TouchStorm {
 public:
  explicit TouchStorm(uint32_t seed) : rng_(seed) {}

  // One random step on the running game; returns how many touch and lifecycle events it gave.
  int step(headless::HeadlessGame& game) {
    using P = headless::HeadlessGame::Phase;
    stage::Size size = game.visibleSize();
    int events = 0;
    auto touch = [&](P phase, stage::Vec2 p) {
      game.touch(phase, p);
      ++events;
    };
    // Away, the child mostly comes back soon; touches meanwhile are what a device drops.
    if (background_ && chance(0.3)) {
      game.foreground();
      background_ = false;
      return 1;
    }
    double what = uniform(0, 1);
    if (what < 0.35) {  // a tap on something on the screen: buttons, icons, options, tools
      stage::Vec2 p = onSomething(game);
      touch(P::Down, p);
      touch(P::Up, p);
    } else if (what < 0.47) {  // a tap anywhere, now and then beside the screen
      stage::Vec2 p = anywhere(size);
      touch(P::Down, p);
      touch(P::Up, p);
    } else if (what < 0.67) {  // a drag from something to anywhere
      stage::Vec2 from = onSomething(game), to = anywhere(size);
      int moves = static_cast<int>(uniform(1, 25));
      touch(P::Down, from);
      for (int i = 1; i <= moves; ++i)
        touch(P::Move, from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
      touch(P::Up, to);
    } else if (what < 0.75) {  // a drag the system cuts off
      stage::Vec2 from = onSomething(game), p = from;
      touch(P::Down, from);
      for (int i = 0, n = static_cast<int>(uniform(0, 8)); i < n; ++i) {
        p = anywhere(size);
        touch(P::Move, p);
      }
      touch(P::Cancel, p);
    } else if (what < 0.79) {  // a finger put down and forgotten; the next touch replaces it
      touch(P::Down, onSomething(game));
    } else if (what < 0.84) {
      game.background();
      background_ = true;
      ++events;
    } else {  // a pause, often in the middle of a fade or a tool's animation
      game.wait(uniform(0, 1.5));
    }
    return events;
  }

  bool inBackground() const { return background_; }

 private:
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }
  bool chance(double p) { return uniform(0, 1) < p; }

  stage::Vec2 anywhere(stage::Size size) {
    float margin = chance(0.1) ? 100.0f : 0.0f;
    return {static_cast<float>(uniform(-margin, size.width + margin)),
            static_cast<float>(uniform(-margin, size.height + margin))};
  }

  // The centre of a random child of the running screen's layer, a little off now and then.
  stage::Vec2 onSomething(headless::HeadlessGame& game) {
    stage::Node* layer = game.screenLayer();
    if (!layer || layer->children().empty()) return anywhere(game.visibleSize());
    auto& kids = layer->children();
    stage::Node* n = kids[static_cast<size_t>(uniform(0, static_cast<double>(kids.size()))) %
                          kids.size()]
                         .get();
    stage::Vec2 c;
    if (!game.centreOf(n->name(), c)) return anywhere(game.visibleSize());
    if (chance(0.3))
      c = c + stage::Vec2{static_cast<float>(uniform(-30, 30)), static_cast<float>(uniform(-30, 30))};
    return c;
  }

  std::mt19937 rng_;
  bool background_ = false;
};

}  // namespace salon_test
