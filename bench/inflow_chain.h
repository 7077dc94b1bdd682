// The bare inflow chain of one model step: the main rotor's five and the
// tail rotor's thirty thrust and induced-velocity passes, written exactly as
// the model writes them (same operations, same order, so the same bits),
// with nothing else around them. It is the floor under model_step: every
// pass needs the induced velocity of the pass before, and the written order
// of the multiplications, divisions and square roots may not be changed.
#pragma once

#include "bench/flights.h"

namespace rcheli::bench {

// What the passes read, fixed for the step.
struct ChainInputs {
  // Main rotor.
  double main_blade_velocity, main_axial_velocity;  // ft/s
  double main_lift_slope, main_blade_count, main_chord, main_omega, main_radius;
  // Tail rotor.
  double tail_blade_velocity, tail_axial_velocity;  // ft/s
  double tail_chord, tail_lift_slope, tail_blade_count, tail_radius, tail_omega, tail_arm_x;
  // Body motion at entry and the air.
  double u, v, w, q;  // ft/s, rad/s
  double rho, pi;     // slug/ft^3, the model's pi
};

struct ChainResult {
  double main_thrust, main_induced_velocity;  // lb, ft/s
  double tail_thrust, tail_induced_velocity;  // lb, ft/s
};

// The inputs of the step that took `before` to `after`.
ChainInputs chain_inputs(const Records& before, const Records& after);

// 5 main-rotor passes from main_vi, then 30 tail-rotor passes from tail_vi.
ChainResult inflow_chain(const ChainInputs& in, double main_vi, double tail_vi);

}  // namespace rcheli::bench
