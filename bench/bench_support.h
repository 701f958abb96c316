// What the benchmarks share: a fresh game, a named node's centre, and the build-step benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "app/game_state.h"
#include "engine/scene.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"

namespace salon_bench {

// A new game on 768x1024 with the generated assets, on its home screen.
inline std::unique_ptr<headless::HeadlessGame> newGame() {
  salon::resetSharedState();
  auto game =
      std::make_unique<headless::HeadlessGame>(stage::Size{768, 1024}, SALON_BENCH_ASSETS_DIR);
  game->launch();
  return game;
}

// Centre of the named node's box on the running screen.
inline stage::Vec2 centreOf(const headless::HeadlessGame& game, const char* name) {
  stage::Vec2 c;
  game.centreOf(name, c);
  return c;
}

// Building a screen's scene (its whole build step, and its release when the next one replaces
// it) with the screen's pictures already decoded.
template <class Screen>
void BuildScreen(benchmark::State& state) {
  auto game = newGame();
  Screen::createScene();  // decodes the screen's pictures once, before timing
  size_t children = 0;
  for (auto _ : state) {
    stage::Ref<stage::Scene> scene = Screen::createScene();
    children = scene->children().empty() ? 0 : scene->children().front()->children().size();
    benchmark::DoNotOptimize(scene.get());
    game->clearEvents();  // the build logs two lines
  }
  state.counters["children"] = static_cast<double>(children);
  state.counters["pictures"] = static_cast<double>(stage::TextureCache::instance().size());
}

}  // namespace salon_bench
