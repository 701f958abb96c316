// What the benchmarks share: a fresh game, a named node's centre, the build-step benchmark and
// the loop that times frames full of particles.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/node.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"
#include "screens/frame/game_state.h"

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

// Times one frame an iteration on the running screen, whose layer is `layer`. Every
// `framesPerSet` frames `freshSet` replaces the particles by young ones, outside the timing, so
// that the frames measured are those of young particles. Counters: the particles alive and the
// quads drawn, on average over the frames.
template <class FreshSet>
void TimeFramesWithParticles(benchmark::State& state, headless::HeadlessGame& game,
                             stage::Node* layer, int framesPerSet, FreshSet freshSet) {
  int frame = 0;
  double aliveSum = 0, quadSum = 0;
  freshSet();
  for (auto _ : state) {
    if (frame == framesPerSet) {
      state.PauseTiming();
      freshSet();
      frame = 0;
      state.ResumeTiming();
    }
    game.frame();
    ++frame;
    state.PauseTiming();
    for (auto& child : layer->children())
      if (auto* e = dynamic_cast<stage::ParticleEmitter*>(child.get())) aliveSum += e->aliveCount();
    quadSum += static_cast<double>(stage::SceneManager::instance().drawList().quadCount());
    state.ResumeTiming();
  }
  double frames = static_cast<double>(state.iterations());
  state.counters["particles"] = aliveSum / frames;
  state.counters["quads"] = quadSum / frames;
}

}  // namespace salon_bench
