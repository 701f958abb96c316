// The wardrobe: building the screen, and a frame full of sparkles.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "engine/node.h"
#include "engine/particles.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"
#include "screens/dressup/dressup_view.h"

namespace {

using salon_bench::BuildScreen;

using salon_bench::centreOf;

// The whole build step: 28 layout sprites and 70 options.
BENCHMARK_TEMPLATE(BuildScreen, DressUp_View);

// One 1/60 s frame of the wardrobe (actions, emitters, draw list) with ten sparkles made by
// ten dress choices. Every half second the sparkles are replaced by ten new ones, outside the
// timing, so the frames measured are those of young sparkles.
void BM_DressUpFrameTenSparkles(benchmark::State& state) {
  headless::HeadlessGame game({768, 1024}, SALON_BENCH_ASSETS_DIR);
  game.launch();
  game.tap(centreOf(game, "Play_Button"));
  game.wait(2.2);
  game.tap(centreOf(game, "Dressup_Button"));
  game.wait(1.1);
  game.tap(centreOf(game, "Dress_Icon"));
  stage::Node* layer = game.screenLayer();
  const stage::Vec2 option = centreOf(game, "Dress_Options[3]");

  auto freshSparkles = [&] {
    std::vector<stage::Node*> old;
    for (auto& child : layer->children())
      if (dynamic_cast<stage::ParticleEmitter*>(child.get())) old.push_back(child.get());
    for (stage::Node* n : old) layer->removeChild(n);
    for (int i = 0; i < 10; ++i) game.tap(option);
    game.clearEvents();
  };

  salon_bench::TimeFramesWithParticles(state, game, layer, 30, freshSparkles);
}
BENCHMARK(BM_DressUpFrameTenSparkles);

}  // namespace
