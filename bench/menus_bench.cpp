// Building the home screen and the activity menu with a warm texture cache, and one frame of each.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "screens/menus/home_screen.h"
#include "screens/menus/level_screen.h"

namespace {

using salon_bench::BuildScreen;

BENCHMARK_TEMPLATE(BuildScreen, Home_Screen);
BENCHMARK_TEMPLATE(BuildScreen, Level_Screen);

template <class Screen>
void OneFrame(benchmark::State& state) {
  auto game = salon_bench::newGame();
  stage::SceneManager::instance().replaceScene(Screen::createScene());
  for (auto _ : state) {
    game->frame();
    benchmark::DoNotOptimize(stage::SceneManager::instance().drawList().quadCount());
  }
  state.counters["draw_calls"] =
      static_cast<double>(stage::SceneManager::instance().drawList().batches().size());
}
BENCHMARK_TEMPLATE(OneFrame, Home_Screen);
BENCHMARK_TEMPLATE(OneFrame, Level_Screen);

}  // namespace
