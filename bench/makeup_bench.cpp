// Building the makeup studio (about 140 sprites) with a warm texture cache, and one frame of it.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_support.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"
#include "screens/makeup/makeup_view.h"

namespace {

using salon_bench::BuildScreen;

// A game of its own for the length of one benchmark; the studio's pictures are decoded once
// before timing.
std::unique_ptr<headless::HeadlessGame> studioGame() {
  auto game = salon_bench::newGame();
  MakeUp_View::createScene();
  game->clearEvents();
  return game;
}

BENCHMARK_TEMPLATE(BuildScreen, MakeUp_View);

// One frame with a category open and some makeup on: everything the studio draws.
void MakeUpViewFrame(benchmark::State& state) {
  auto game = studioGame();
  auto& manager = stage::SceneManager::instance();
  manager.replaceScene(MakeUp_View::createScene());
  game->wait(1.1);  // past the fade
  stage::Node* layer = game->screenLayer();
  for (auto& child : layer->children())  // every overlay half on, as after some rubbing
    if (child->name().find("_Use[") != std::string::npos) child->setOpacity(128);
  stage::Vec2 icon;
  game->centreOf("Lipstick_Icon", icon);
  game->tap(icon);
  for (auto _ : state) {
    game->frame();
    benchmark::DoNotOptimize(manager.drawList().quadCount());
  }
  state.counters["quads"] = static_cast<double>(manager.drawList().quadCount());
  state.counters["draw_calls"] = static_cast<double>(manager.drawList().batches().size());
}
BENCHMARK(MakeUpViewFrame);

}  // namespace
