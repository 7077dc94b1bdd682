// The bare inflow chain of one model step: the main rotor's five and the
// tail rotor's thirty thrust and induced-velocity passes, run by the
// model's own iteration functions on the rotors' values of one step, with
// nothing else around them. It is the floor under model_step: every pass
// needs the induced velocity of the pass before, and the written order of
// the multiplications, divisions and square roots may not be changed.
#pragma once

#include "bench/flights.h"

namespace rcheli::bench {

// What the passes read, fixed for the step: the rotors' records after the
// step (their disc velocities) and the terms from the state at its entry.
struct ChainInputs {
  MainRotor main;
  MainRotorPassTerms main_terms;
  TailRotor tail;
  TailRotorPassTerms tail_terms;
};

struct ChainResult {
  InflowPass main;  // the main rotor's last pass
  InflowPass tail;  // the tail rotor's last pass
};

// The inputs of the step that took `before` to `after`.
ChainInputs chain_inputs(const Records& before, const Records& after);

// 5 main-rotor passes from main_vi, then 30 tail-rotor passes from tail_vi.
ChainResult inflow_chain(const ChainInputs& in, double main_vi, double tail_vi);

}  // namespace rcheli::bench
