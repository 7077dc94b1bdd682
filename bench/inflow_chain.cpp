#include "bench/inflow_chain.h"

#include <cmath>

namespace rcheli::bench {

ChainInputs chain_inputs(const Records& before, const Records& after) {
  ChainInputs in;
  const MainRotor& m = after.main;
  const TailRotor& t = after.tail_rotor;
  in.main_blade_velocity = m.blade_velocity;
  in.main_axial_velocity = m.axial_velocity;
  in.main_lift_slope = m.lift_slope;
  in.main_blade_count = m.blade_count;
  in.main_chord = m.chord;
  in.main_omega = m.omega;
  in.main_radius = m.radius;
  in.tail_blade_velocity = t.blade_velocity;
  in.tail_axial_velocity = t.axial_velocity;
  in.tail_chord = t.chord;
  in.tail_lift_slope = t.lift_slope;
  in.tail_blade_count = t.blade_count;
  in.tail_radius = t.radius;
  in.tail_omega = t.omega;
  in.tail_arm_x = t.arm_x;
  in.u = before.heli.u;
  in.v = before.heli.v;
  in.w = before.heli.w;
  in.q = before.heli.q;
  in.rho = model_constants.air_density;
  in.pi = model_constants.pi;
  return in;
}

ChainResult inflow_chain(const ChainInputs& in, double main_vi, double tail_vi) {
  ChainResult out{};
  const double rho = in.rho;
  const double pi = in.pi;

  double vi = main_vi;
  for (int pass = 0; pass < 5; ++pass) {
    const double radius = in.main_radius;
    out.main_thrust = (in.main_blade_velocity - vi) * in.main_lift_slope * in.main_blade_count *
                      in.main_chord * in.main_omega * radius * radius * rho * 0.25;
    const double speed_squared =
        (in.main_axial_velocity - 2.0 * vi) * in.main_axial_velocity + in.u * in.u + in.v * in.v;
    const double hover_term = out.main_thrust * 0.5 / (radius * radius * pi * rho);
    const double half_speed = speed_squared * 0.5;
    const double root = std::sqrt(hover_term * hover_term + half_speed * half_speed) - half_speed;
    vi = std::sqrt(std::fabs(root));
  }
  out.main_induced_velocity = vi;

  vi = tail_vi;
  const double radius_squared = in.tail_radius * in.tail_radius;
  for (int pass = 0; pass < 30; ++pass) {
    const double radius = in.tail_radius;
    out.tail_thrust = (in.tail_blade_velocity - vi) * in.tail_chord * in.tail_lift_slope *
                      in.tail_blade_count * radius * radius * in.tail_omega * rho * 0.25;
    const double normal = in.tail_arm_x * in.q + in.w;
    const double speed_squared = normal * normal + in.u * in.u +
                                 (in.tail_axial_velocity - 2.0 * vi) * in.tail_axial_velocity;
    const double half_speed = speed_squared * 0.5;
    const double hover_term = out.tail_thrust * 0.5 / (radius_squared * pi * rho);
    const double root = std::sqrt(hover_term * hover_term + half_speed * half_speed) - half_speed;
    vi = std::sqrt(std::fabs(root));
  }
  out.tail_induced_velocity = vi;
  return out;
}

}  // namespace rcheli::bench
