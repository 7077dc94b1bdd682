// The pure tick, as the simulator runs it from its own frame: sticks to
// controls, one model step, the pose and the ground rule, on the global
// records at rest on the ground with the built-in holds.
#include <benchmark/benchmark.h>

#include "model/model.h"
#include "sim/exact_tick.h"
#include "sim/pose.h"

namespace rcheli::bench {
namespace {

void BM_tick_step(benchmark::State& state) {
  model_setup();
  // Sticks moving about neutral (550, 500, 450, 500), no reset.
  const StickFrame frames[4] = {
      {{550, 500, 450, 500}, 0},
      {{600, 480, 520, 470}, 0},
      {{510, 530, 600, 540}, 0},
      {{570, 460, 380, 520}, 0},
  };
  unsigned i = 0;
  for (auto _ : state) {
    tick_step(frames[i++ & 3]);
  }
  benchmark::DoNotOptimize(render_pose);
}

BENCHMARK(BM_tick_step);

}  // namespace
}  // namespace rcheli::bench
