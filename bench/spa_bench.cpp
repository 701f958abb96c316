// The spa parlour: building the screen, and a frame with the shower spraying over three shine
// bursts.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "engine/node.h"
#include "engine/particles.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"
#include "screens/spa/spa_view.h"

namespace {

using salon_bench::BuildScreen;

using salon_bench::centreOf;

// The whole build step: 64 sprites and the shower's emitter.
BENCHMARK_TEMPLATE(BuildScreen, SPA_View);

// One 1/60 s frame (actions, emitters, draw list) with the shower held on the face after the
// soap, spraying for a second already, and three shine bursts at the wash's place. A wash makes
// one burst and a burst lasts under a second, so the three are made here as the towel makes
// them, and replaced by young ones every 20 frames, outside the timing.
void BM_SpaFrameShowerAndThreeShines(benchmark::State& state) {
  headless::HeadlessGame game({768, 1024}, SALON_BENCH_ASSETS_DIR);
  game.launch();
  game.tap(centreOf(game, "Play_Button"));
  game.wait(2.2);
  game.tap(centreOf(game, "Spa_Button"));
  game.wait(1.1);
  game.down(centreOf(game, "Soap_Icon"));
  for (int i = 0; i < 83; ++i) game.move({i % 2 ? 300.0f : 430.0f, 400});
  game.up({430, 400});
  game.down(centreOf(game, "Shower_Icon"));
  game.move({400, 410});  // the tip on the face
  game.wait(1.0);
  stage::Node* layer = game.screenLayer();
  game.clearEvents();

  std::vector<stage::Node*> shines;
  auto freshShines = [&] {
    for (stage::Node* n : shines) layer->removeChild(n);
    shines.clear();
    for (int i = 0; i < 3; ++i) {
      stage::Ref<stage::ParticleEmitter> shine =
          stage::ParticleEmitter::create("Car_Clean_Shinnig_Particle.plist");
      shine->setPosition(375, 512);
      shines.push_back(shine.get());
      layer->addChild(shine, 10);
    }
  };

  salon_bench::TimeFramesWithParticles(state, game, layer, 20, freshShines);
}
BENCHMARK(BM_SpaFrameShowerAndThreeShines);

}  // namespace
