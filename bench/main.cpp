// salon_bench: Google Benchmark's main, answering -h and a wrong argument as every program of
// the game does (usage on stdout and status 0; the argument and the usage on stderr, status 2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {
constexpr const char* kUsage =
    "usage: salon_bench [--benchmark_filter=REGEX] [--benchmark_list_tests] [OPTION=VALUE ...]\n"
    "Times building each screen, frames, particles and the touch storm (Google Benchmark).\n"
    "  --benchmark_filter=REGEX  only the benchmarks whose names match\n"
    "  --benchmark_list_tests    list them instead of running them\n"
    "  -h, --help                this text, then every option of Google Benchmark\n";
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      benchmark::PrintDefaultHelp();
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  // What Google Benchmark took out is its own; whatever is left is no option of ours either.
  if (argc > 1) {
    std::fprintf(stderr, "salon_bench: unexpected argument \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
