// Particle emitters: a frame's update and draw-list generation with 1,000 live particles, and
// what emitters that have finished still cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/particles.h"
#include "engine/render/draw_list.h"
#include "engine/texture_cache.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Always full: 1,000 alive, each frame about 17 die and as many are born. Every particle
// moves, turns, resizes and changes colour, so no shortcut is taken.
stage::EmitterDef thousand() {
  stage::EmitterDef d;
  d.texture = "particle_glint.png";
  d.additiveBlend = true;
  d.maxParticles = 1000;
  d.emissionRate = 1100;
  d.duration = -1;
  d.lifespan = 1;
  d.lifespanVariance = 0.2f;
  d.angleVariance = 180;
  d.speed = 120;
  d.speedVariance = 40;
  d.gravity = {0, -200};
  d.radialAccel = 20;
  d.tangentialAccel = 10;
  d.startSize = 24;
  d.startSizeVariance = 8;
  d.endSize = 6;
  d.startColorVariance = {0.2f, 0.2f, 0.2f, 0};
  d.rotationVariance = 180;
  d.spin = 90;
  d.spinVariance = 45;
  d.positionVariance = {40, 40};
  return d;
}

// The wardrobe's kind of particle: a tinted star with its white core over it, from one page.
stage::EmitterDef thousandWithCores() {
  stage::EmitterDef d = thousand();
  d.texture = "particle_star.png";
  d.coreTexture = "particle_star_core.png";
  d.additiveBlend = false;
  return d;
}

struct Bed {
  explicit Bed(const stage::EmitterDef& def = thousand()) {
    stage::TextureCache::instance().setAssetsRoot(SALON_BENCH_ASSETS_DIR);
    layer = stage::Node::create();
    emitter = stage::ParticleEmitter::create(def, "");
    emitter->setPosition(384, 512);
    emitter->setScale(0.9f, 1.1f);
    layer->addChild(emitter);
    for (int i = 0; i < 120; ++i) layer->tick(kFrame);  // 2 s: full and in steady state
  }
  stage::Ref<stage::Node> layer;
  stage::Ref<stage::ParticleEmitter> emitter;
  stage::DrawList list;
};

void BM_Particles1000Update(benchmark::State& state) {
  Bed bed;
  for (auto _ : state) {
    bed.emitter->update(kFrame);
    benchmark::DoNotOptimize(bed.emitter->aliveCount());
  }
  state.counters["alive"] = bed.emitter->aliveCount();
  state.SetItemsProcessed(state.iterations() * bed.emitter->aliveCount());
}
BENCHMARK(BM_Particles1000Update);

// Building the draw list of the bed's layer, again and again.
void measureDrawList(benchmark::State& state, Bed& bed) {
  for (auto _ : state) {
    bed.list.clear();
    bed.layer->visit(bed.list, stage::Affine{});
    benchmark::DoNotOptimize(bed.list.vertices().data());
  }
  state.counters["quads"] = static_cast<double>(bed.list.quadCount());
  state.counters["batches"] = static_cast<double>(bed.list.batches().size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bed.list.quadCount()));
}

void BM_Particles1000DrawList(benchmark::State& state) {
  Bed bed;
  measureDrawList(state, bed);
}
BENCHMARK(BM_Particles1000DrawList);

// The same with a core on each particle: twice the quads, still one batch.
void BM_Particles1000DrawListWithCores(benchmark::State& state) {
  Bed bed(thousandWithCores());
  measureDrawList(state, bed);
}
BENCHMARK(BM_Particles1000DrawListWithCores);

// The whole per-frame cost of one full emitter: the scene's tick, then the draw list.
void BM_Particles1000Frame(benchmark::State& state) {
  Bed bed;
  for (auto _ : state) {
    bed.layer->tick(kFrame);
    bed.list.clear();
    bed.layer->visit(bed.list, stage::Affine{});
    benchmark::DoNotOptimize(bed.list.vertices().data());
  }
  state.counters["alive"] = bed.emitter->aliveCount();
}
BENCHMARK(BM_Particles1000Frame);

// A wardrobe visit piles up finished sparkles; 100 of them cost a frame only the walk over
// the children.
void BM_Particles100FinishedFrame(benchmark::State& state) {
  stage::TextureCache::instance().setAssetsRoot(SALON_BENCH_ASSETS_DIR);
  stage::EmitterDef burst = thousand();
  burst.maxParticles = 20;
  burst.duration = 0.1f;
  burst.lifespan = 0.3f;
  burst.lifespanVariance = 0;
  stage::Ref<stage::Node> layer = stage::Node::create();
  std::vector<stage::ParticleEmitter*> emitters;
  for (int i = 0; i < 100; ++i) {
    stage::Ref<stage::ParticleEmitter> e = stage::ParticleEmitter::create(burst, "");
    emitters.push_back(e.get());
    layer->addChild(e);
  }
  for (int i = 0; i < 60; ++i) layer->tick(kFrame);
  int finished = 0;
  for (auto* e : emitters) finished += e->finished() ? 1 : 0;
  stage::DrawList list;
  for (auto _ : state) {
    layer->tick(kFrame);
    list.clear();
    layer->visit(list, stage::Affine{});
    benchmark::DoNotOptimize(list.quadCount());
  }
  state.counters["finished"] = finished;
  state.counters["quads"] = static_cast<double>(list.quadCount());
}
BENCHMARK(BM_Particles100FinishedFrame);

}  // namespace
