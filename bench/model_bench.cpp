// The flight model: the whole step, the bare inflow chain beside it (their
// ratio is the step's overhead), and each component on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/flights.h"
#include "bench/inflow_chain.h"

namespace rcheli::bench {
namespace {

// Steps flown before the benchmarks start, and the length of the flight
// the step benchmark repeats (the records go back to its start after it),
// so that every step is flown in the named condition: 256 steps = 14 s.
constexpr int kSettleSteps = 20;
constexpr int kFlightSteps = 256;

class HoldsGuard {
 public:
  HoldsGuard() : saved_(model_constants) {}
  ~HoldsGuard() { model_constants = saved_; }

 private:
  ModelConstants saved_;
};

void BM_model_step(benchmark::State& state, Condition condition) {
  HoldsGuard guard;
  const Records start = flown_into(condition, kSettleSteps);
  Records r = start;
  for (int i = 0; i < kFlightSteps; ++i) r.step();
  if (!all_finite(r)) {
    state.SkipWithError("the flight does not stay finite");
    return;
  }
  r = start;
  int steps = 0;
  for (auto _ : state) {
    r.step();
    if (++steps == kFlightSteps) {
      r = start;  // a 2 kB copy every 256 steps
      steps = 0;
    }
  }
  benchmark::DoNotOptimize(r.exchange.state[0]);
}

// The same 35 passes on the same numbers; each call starts from the
// induced velocities the call before left, as each step does.
void BM_inflow_chain(benchmark::State& state, Condition condition) {
  HoldsGuard guard;
  const Records before = flown_into(condition, kSettleSteps);
  Records after = before;
  after.step();
  const ChainInputs in = chain_inputs(before, after);
  ChainResult out =
      inflow_chain(in, before.main.induced_velocity, before.tail_rotor.induced_velocity);
  if (out.main.thrust != after.main.thrust ||
      out.main.induced_velocity != after.main.induced_velocity ||
      out.tail.thrust != after.tail_rotor.thrust ||
      out.tail.induced_velocity != after.tail_rotor.induced_velocity) {
    state.SkipWithError("the bare chain does not give the model's bits");
    return;
  }
  for (auto _ : state) {
    out = inflow_chain(in, out.main.induced_velocity, out.tail.induced_velocity);
  }
  benchmark::DoNotOptimize(out);
}

// The ratio itself: flights of kFlightSteps steps and as many calls of the
// bare chain, in turns, each timed on its own, so that both see the same
// state of the machine (clock speed, neighbours). Counters: step_ns and
// chain_ns per step, and step_over_chain, the ratio of the two.
void BM_step_over_chain(benchmark::State& state, Condition condition) {
  using Clock = std::chrono::steady_clock;
  HoldsGuard guard;
  const Records start = flown_into(condition, kSettleSteps);
  Records after = start;
  after.step();
  const ChainInputs in = chain_inputs(start, after);
  ChainResult out{};
  out.main.induced_velocity = start.main.induced_velocity;
  out.tail.induced_velocity = start.tail_rotor.induced_velocity;
  Clock::duration step_time{}, chain_time{};
  for (auto _ : state) {
    Records r = start;
    const auto t0 = Clock::now();
    for (int i = 0; i < kFlightSteps; ++i) r.step();
    const auto t1 = Clock::now();
    for (int i = 0; i < kFlightSteps; ++i) {
      out = inflow_chain(in, out.main.induced_velocity, out.tail.induced_velocity);
    }
    const auto t2 = Clock::now();
    step_time += t1 - t0;
    chain_time += t2 - t1;
    benchmark::DoNotOptimize(r.exchange.state[0]);
  }
  benchmark::DoNotOptimize(out);
  const double steps = static_cast<double>(state.iterations()) * kFlightSteps;
  const double step_ns = std::chrono::duration<double, std::nano>(step_time).count() / steps;
  const double chain_ns = std::chrono::duration<double, std::nano>(chain_time).count() / steps;
  state.counters["step_ns"] = step_ns;
  state.counters["chain_ns"] = chain_ns;
  state.counters["step_over_chain"] = step_ns / chain_ns;
}

// With repetitions, the fastest run is the one least disturbed by the rest
// of the machine: report it beside the mean and median.
double fastest(const std::vector<double>& runs) {
  return *std::min_element(runs.begin(), runs.end());
}

BENCHMARK_CAPTURE(BM_model_step, hover, Condition::kHover)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_inflow_chain, hover, Condition::kHover)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_model_step, forward_flight, Condition::kForward)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_model_step, hover_in_wind, Condition::kHoverInWind)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_inflow_chain, forward_flight, Condition::kForward)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_step_over_chain, hover, Condition::kHover)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_step_over_chain, forward_flight, Condition::kForward)
    ->ComputeStatistics("min", fastest);

// Components in forward flight, each called again and again on the same
// body motion (the motion through the air of the last step flown). The rotors carry their induced
// velocity (and the main rotor its flapping) from call to call, as in flight; the rest keep
// nothing.
template <class Call>
void run_component(benchmark::State& state, Call call) {
  HoldsGuard guard;
  Records r = flown_into(Condition::kForward, kSettleSteps);
  for (auto _ : state) {
    call(r);
    benchmark::ClobberMemory();
  }
  if (!all_finite(r)) state.SkipWithError("the component went non-finite");
}

void BM_main_rotor_inflow(benchmark::State& state) {
  run_component(state,
                [](Records& r) { main_rotor_inflow(&r.heli, r.heli.air, &r.main, &r.controls); });
}
void BM_fuselage_forces(benchmark::State& state) {
  run_component(state, [](Records& r) { fuselage_forces(r.heli.air, &r.main, &r.body); });
}
void BM_main_rotor_forces(benchmark::State& state) {
  run_component(state, [](Records& r) {
    main_rotor_forces(&r.heli, r.heli.air, &r.main, &r.body, &r.controls);
  });
}
void BM_tail_rotor_forces(benchmark::State& state) {
  run_component(state, [](Records& r) {
    tail_rotor_forces(&r.heli, r.heli.air, &r.main, &r.tail_rotor, &r.controls);
  });
}
void BM_horizontal_tail_forces(benchmark::State& state) {
  run_component(state,
                [](Records& r) { horizontal_tail_forces(&r.heli, r.heli.air, &r.main, &r.tail); });
}
void BM_wing_forces(benchmark::State& state) {
  run_component(state, [](Records& r) { wing_forces(r.heli.air, &r.main, &r.wing); });
}
void BM_vertical_fin_forces(benchmark::State& state) {
  run_component(state, [](Records& r) {
    vertical_fin_forces(&r.heli, r.heli.air, &r.main, &r.fin, &r.tail_rotor);
  });
}
void BM_rigid_body_derivatives(benchmark::State& state) {
  run_component(state, [](Records& r) { rigid_body_derivatives(&r.heli); });
}

BENCHMARK(BM_main_rotor_inflow);
BENCHMARK(BM_fuselage_forces);
BENCHMARK(BM_main_rotor_forces);
BENCHMARK(BM_tail_rotor_forces);
BENCHMARK(BM_horizontal_tail_forces);
BENCHMARK(BM_wing_forces);
BENCHMARK(BM_vertical_fin_forces);
BENCHMARK(BM_rigid_body_derivatives);

}  // namespace
}  // namespace rcheli::bench
