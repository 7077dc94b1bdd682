#include "sim/free_flight.h"

#include <cmath>

#include "model/model.h"
#include "model/record_set.h"
#include "sim/air.h"
#include "sim/exact_tick.h"
#include "sim/ground_rules.h"
#include "sim/lesson_flight.h"

namespace rcheli {
namespace {

bool state_finite(const HeliState& s) {
  for (double v : {s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi, s.x_dot,
                   s.y_dot, s.z_dot}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

void crash(FreeFlightState* state, const Crash& crash) {
  state->phase = FlightPhase::crashed;
  state->crash = crash;
}

// What follows the model step, on the state it left: a state no longer
// finite ends the flight, a touchdown crashes or the ground holds the skids,
// then the phase and the pose. The tick and the next step's pose share it.
void after_step(const FreeFlightOptions& options, bool was_airborne, HeliState& s,
                FreeFlightState* state) {
  if (!state_finite(s)) {
    crash(state, {CrashCause::non_finite, 0.0, 0.0});
    return;  // the last finite pose stays
  }
  if (s.z >= 0.0) {
    const Crash touchdown = was_airborne ? touchdown_crash(options.crash, s) : Crash{};
    if (touchdown.cause != CrashCause::none) {
      crash(state, touchdown);
      RenderPose wreck = pose_of(s);
      wreck.z = 0.0;  // on the ground, never under it
      state->current = wreck;
      return;
    }
    apply_free_ground_rule(s);
    state->phase = s.w < 0.0 ? FlightPhase::airborne : FlightPhase::on_ground;
  } else {
    state->phase = FlightPhase::airborne;
  }
  state->current = pose_of(s);
}

}  // namespace

void free_flight_begin(const FreeFlightOptions& options, FreeFlightState* state) {
  apply_holds(options.holds);
  model_setup();
  *state = FreeFlightState{};
  state->gusts = gust_start(options.air.seed);
  state->current = pose_of(heli_state);
}

namespace {

// The tick on the sticks as flown: everything but the lesson's stages.
FlownTick fly_sticks(const FreeFlightOptions& options, const StickFrame& frame, bool reset_key,
                     FreeFlightState* state) {
  FlownTick flown{frame, reset_key || (frame.switches & 1) != 0};
  ++state->ticks;
  if (state->phase == FlightPhase::crashed && !flown.reset) return flown;  // wreck stands still

  map_sticks(frame);
  // The aids see the state after the last step and rewrite the mapped
  // control angles; the state stays the model's.
  apply_aids(options.aids, frame.channel, heli_state, model_constants, state->aids,
             sim_exchange.controls);
  if (flown.reset) {
    // As in the exact tick: a reset step flies on the initial controls, and
    // the aids start again from the new state.
    model_setup();
    state->aids.reset();
    state->phase = FlightPhase::on_ground;
    state->crash = Crash{};
  }
  const bool was_airborne = state->phase == FlightPhase::airborne;
  // The air at the height the last step left; still air is +0.0 exactly,
  // in which the model computes the bits it computes without wind.
  air_for_tick(options.air.wind, options.air.gusts, &state->gusts, -heli_state.z,
               sim_exchange.air_velocity);
  model_step(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
             &tail_rotor, &control_inputs, &sim_exchange);

  after_step(options, was_airborne, heli_state, state);
  if (state->phase == FlightPhase::airborne) ++state->airborne_ticks;
  return flown;
}

}  // namespace

FlownTick free_flight_tick(const FreeFlightOptions& options, const StickFrame& frame,
                           bool reset_key, FreeFlightState* state) {
  if (!options.lesson) return fly_sticks(options, frame, reset_key, state);
  const Lesson& lesson = *options.lesson;
  const FreeFlightOptions allowed = lesson_free_flight(lesson, options);
  StickFrame sticks = frame;
  lesson_sticks(lesson, allowed.aids, *state, &sticks);
  const FlownTick flown = fly_sticks(allowed, sticks, reset_key, state);
  score_lesson_tick(lesson, flown.reset, state);
  return flown;
}

void free_flight_restart(const FreeFlightOptions& options, FreeFlightState* state) {
  // The count, the air and the lesson's attempts go on, as over a reset tick.
  const std::uint64_t ticks = state->ticks;
  const std::uint64_t airborne_ticks = state->airborne_ticks;
  const GustState gusts = state->gusts;
  const std::uint32_t attempts = state->lesson.attempts;
  free_flight_begin(options, state);
  state->ticks = ticks;
  state->airborne_ticks = airborne_ticks;
  state->gusts = gusts;
  state->lesson.attempts = attempts + 1;
}

double model_time(std::uint64_t ticks) {
  return static_cast<double>(ticks) * model_constants.dt;
}

RenderPose free_flight_next_pose(const FreeFlightOptions& options, const FreeFlightState& state) {
  if (state.phase == FlightPhase::crashed) return state.current;
  // The next step flown on a copy of the records: its sticks move only the
  // velocities, which the pose takes up a step later.
  RecordSet next = RecordSet::of_globals();
  next.step();
  FreeFlightState after = state;
  after_step(options, state.phase == FlightPhase::airborne, next.heli, &after);
  return after.current;
}

}  // namespace rcheli
