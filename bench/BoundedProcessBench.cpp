#include <benchmark/benchmark.h>

#include "TWExecution/BoundedProcess.hpp"

// One bounded round trip: spawn /bin/true in its own group, collect, reap.
static void BM_BoundedProcessTrue(benchmark::State& state) {
  for (auto _ : state) {
    auto result = tw::BoundedProcess::run({"/bin/true"}, std::nullopt, {}, 10.0, 0.25, 1.0);
    benchmark::DoNotOptimize(result.exitCode);
    if (result.exitCode != 0) state.SkipWithError("/bin/true failed");
  }
}
BENCHMARK(BM_BoundedProcessTrue)->Unit(benchmark::kMicrosecond);

// The same with output on both pipes.
static void BM_BoundedProcessEcho(benchmark::State& state) {
  for (auto _ : state) {
    auto result = tw::BoundedProcess::run({"/bin/sh", "-c", "echo out; echo err >&2"}, std::nullopt, {}, 10.0);
    benchmark::DoNotOptimize(result.stdoutData);
  }
}
BENCHMARK(BM_BoundedProcessEcho)->Unit(benchmark::kMicrosecond);
