#include "sim/exact_tick.h"

#include "model/model.h"
#include "model/record_set.h"
#include "sim/ground_rules.h"
#include "sim/pose.h"
#include "sim/stick_range.h"

namespace rcheli {
namespace {

// After the model step: the pose, taken before the ground rule levels the
// attitude, so the renderer shows this step's roll and pitch once; then
// the rule, and the ground's 0 on the ground.
RenderPose pose_then_ground_rule(HeliState& s) {
  RenderPose pose = pose_of(s);
  apply_exact_ground_rule(s);
  pose.z = s.z;
  return pose;
}

}  // namespace

int tick_period_ms() {
  return static_cast<int>(model_constants.dt * 1000.0);
}

void model_setup() {
  model_set_defaults(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
                     &tail_rotor, &control_inputs, &sim_exchange);
  model_reset(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
              &tail_rotor, &control_inputs, &sim_exchange);
  model_derive_constants(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail,
                         &vertical_fin, &tail_rotor, &control_inputs, &sim_exchange);
}

// Channel counts to control angles (radians), in the order the angles are
// formed; the tail takes 0.65 of the collective on top of its own stick.
void map_sticks(const StickFrame& frame) {
  const ModelConstants& k = model_constants;
  double* controls = sim_exchange.controls;
  const double c0 = frame.channel[0];
  const double c1 = frame.channel[1];
  const double c2 = frame.channel[2];
  const double c3 = frame.channel[3];
  controls[0] =
      deg_to_rad((c2 * k.collective_stick_gain + k.collective_stick_offset) + kCollectiveBias);
  controls[1] = deg_to_rad(c1 * k.longitudinal_stick_gain + k.longitudinal_stick_offset);
  controls[2] = deg_to_rad(c0 * k.lateral_stick_gain + k.lateral_stick_offset);
  controls[3] = k.tail_collective_mix * controls[0] +
                deg_to_rad(c3 * k.tail_stick_gain + k.tail_stick_offset);
}

void tick_step(const StickFrame& frame) {
  map_sticks(frame);
  // The reset switch: a reset tick flies on the initial controls.
  if (frame.switches & 1) model_setup();
  model_step(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
             &tail_rotor, &control_inputs, &sim_exchange);
  render_pose = pose_then_ground_rule(heli_state);
}

RenderPose exact_next_pose() {
  RecordSet next = RecordSet::of_globals();
  next.step();
  return pose_then_ground_rule(next.heli);
}

}  // namespace rcheli
