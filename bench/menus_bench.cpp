// Building the home screen and the activity menu with a warm texture cache, and one frame of each.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/game_state.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "platform/headless/headless_platform.h"
#include "screens/menus/home_screen.h"
#include "screens/menus/level_screen.h"

namespace {

headless::HeadlessGame& warmGame() {
  static std::unique_ptr<headless::HeadlessGame> game;
  if (!game) {
    salon::resetSharedState();
    game = std::make_unique<headless::HeadlessGame>(stage::Size{768, 1024}, SALON_BENCH_ASSETS_DIR);
    game->launch();
    Level_Screen::createScene();  // loads the menu's pictures once
  }
  game->clearEvents();
  return *game;
}

template <class Screen>
void BuildScreen(benchmark::State& state) {
  warmGame();
  for (auto _ : state) {
    stage::Ref<stage::Scene> scene = Screen::createScene();
    benchmark::DoNotOptimize(scene.get());
  }
}
BENCHMARK_TEMPLATE(BuildScreen, Home_Screen);
BENCHMARK_TEMPLATE(BuildScreen, Level_Screen);

template <class Screen>
void OneFrame(benchmark::State& state) {
  auto& game = warmGame();
  stage::SceneManager::instance().replaceScene(Screen::createScene());
  for (auto _ : state) {
    game.frame();
    benchmark::DoNotOptimize(stage::SceneManager::instance().drawList().quadCount());
  }
  state.counters["draw_calls"] =
      static_cast<double>(stage::SceneManager::instance().drawList().batches().size());
}
BENCHMARK_TEMPLATE(OneFrame, Home_Screen);
BENCHMARK_TEMPLATE(OneFrame, Level_Screen);

}  // namespace
