// The touch storm of the storm test as fast as it goes: touch and lifecycle events per second,
// with a dump after every step (as the test checks) and without.
#include "bench/bench_support.h"
#include "tests/support/storm.h"

namespace {

void Storm(benchmark::State& state) {
  auto game = salon_bench::newGame();
  bool dumpEveryStep = state.range(0) != 0;
  salon_test::TouchStorm storm(20261224);
  int64_t events = 0, steps = 0;
  for (auto _ : state) {
    events += storm.step(*game);
    ++steps;
    if (dumpEveryStep) {
      benchmark::DoNotOptimize(game->dumpJson());
    } else if (steps % 100 == 0) {
      game->clearEvents();  // the record is the test bed's, not what is measured
    }
  }
  state.SetItemsProcessed(events);
  state.counters["events_per_step"] = static_cast<double>(events) / static_cast<double>(steps);
}
BENCHMARK(Storm)->Arg(0)->Arg(1)->ArgName("dump")->Unit(benchmark::kMicrosecond);

}  // namespace
