#include "app/free_flight.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/recording.h"
#include "app/tick.h"
#include "model/model.h"
#include "model/numerics.h"

namespace rcheli {
namespace {

RenderPose pose_of(const HeliState& s) {
  return RenderPose{s.phi, s.theta, s.psi, s.x, s.y, s.z};
}

bool state_finite(const HeliState& s) {
  for (double v : {s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi, s.x_dot,
                   s.y_dot, s.z_dot}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

void crash(FreeFlightState* state, CrashCause cause, double value, double limit) {
  state->phase = FlightPhase::crashed;
  state->cause = cause;
  state->crash_value = value;
  state->crash_limit = limit;
}

// The touchdown of an airborne helicopter against the limits; the first
// limit broken is the cause.
void check_touchdown(const CrashLimits& limits, const HeliState& s, FreeFlightState* state) {
  const double sink = s.z_dot;  // the velocity that carried it to the ground, ft/s down
  // Angle between the rotor shaft and the vertical: the same after whole
  // turns of roll or pitch, which the model never wraps.
  const double tilt = std::acos(std::fmin(1.0, std::fabs(std::cos(s.phi) * std::cos(s.theta))));
  const bool upside_down = std::cos(s.phi) * std::cos(s.theta) < 0.0;
  const double speed = std::hypot(s.x_dot, s.y_dot);
  if (sink > limits.sink_rate) {
    crash(state, CrashCause::sink_rate, sink, limits.sink_rate);
  } else if (upside_down || tilt > limits.tilt) {
    crash(state, CrashCause::tilt, upside_down ? std::numbers::pi - tilt : tilt, limits.tilt);
  } else if (speed > limits.ground_speed) {
    crash(state, CrashCause::ground_speed, speed, limits.ground_speed);
  }
}

// On its skids the helicopter rests level: it neither sinks into the
// ground nor slides, rolls, pitches or turns. Only an upward velocity is
// kept, so that it leaves on the step whose thrust first exceeds its weight.
void rest_on_ground(HeliState& s) {
  s.z = 0.0;
  s.phi = 0.0;
  s.theta = 0.0;
  s.u = 0.0;
  s.v = 0.0;
  if (s.w > 0.0) s.w = 0.0;
  s.p = 0.0;
  s.q = 0.0;
  s.r = 0.0;
  s.u_dot = 0.0;
  s.v_dot = 0.0;
  s.p_dot = 0.0;
  s.q_dot = 0.0;
  s.r_dot = 0.0;
  s.x_dot = 0.0;
  s.y_dot = 0.0;
  s.z_dot = s.w;  // level: the body's z axis is the earth's
}

}  // namespace

FreeFlightOptions chosen_free_flight(const FlightCommandLine& line) {
  FreeFlightOptions options;
  options.holds = chosen_holds(line).value_or(Holds{});
  options.aids = line.aids;
  return options;
}

void free_flight_begin(const FreeFlightOptions& options, FreeFlightState* state) {
  apply_holds(options.holds);
  model_setup();
  *state = FreeFlightState{};
  state->current = pose_of(heli_state);
  state->previous = state->current;
}

FlownTick free_flight_tick(const FreeFlightOptions& options, const StickFrame& frame,
                           bool reset_key, FreeFlightState* state) {
  FlownTick flown{frame, reset_key || (frame.switches & 1) != 0};
  ++state->ticks;
  state->previous = state->current;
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
    state->cause = CrashCause::none;
    state->crash_value = 0.0;
    state->crash_limit = 0.0;
  }
  const bool was_airborne = state->phase == FlightPhase::airborne;
  model_step(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
             &tail_rotor, &control_inputs, &sim_exchange);

  HeliState& s = heli_state;
  if (!state_finite(s)) {
    crash(state, CrashCause::non_finite, 0.0, 0.0);
    return flown;  // the last finite pose stays
  }
  if (s.z >= 0.0) {
    if (was_airborne) check_touchdown(options.crash, s, state);
    if (state->phase == FlightPhase::crashed) {
      RenderPose wreck = pose_of(s);
      wreck.z = 0.0;  // on the ground, never under it
      state->current = wreck;
      return flown;
    }
    rest_on_ground(s);
    state->phase = s.w < 0.0 ? FlightPhase::airborne : FlightPhase::on_ground;
  } else {
    state->phase = FlightPhase::airborne;
  }
  state->current = pose_of(s);
  if (flown.reset) state->previous = state->current;  // a reset jumps, it does not glide
  return flown;
}

void free_flight_restart(const FreeFlightOptions& options, FreeFlightState* state) {
  const std::uint64_t ticks = state->ticks;
  free_flight_begin(options, state);
  state->ticks = ticks;
}

namespace {

void put_number(std::string* text, const char* key, double value) {
  char number[32];
  const auto end = std::to_chars(number, number + sizeof number, value).ptr;
  *text += ' ';
  *text += key;
  *text += '=';
  text->append(number, end);
}

bool get_number(std::string_view text, const char* key, double* value, std::string* error) {
  const auto found = find_option(text, key);
  if (!found) return true;
  const auto [end, status] = std::from_chars(found->data(), found->data() + found->size(), *value);
  if (status != std::errc() || end != found->data() + found->size() || !std::isfinite(*value)) {
    *error = std::string(key) + "=" + std::string(*found) + " is not a finite number";
    return false;
  }
  return true;
}

bool get_flag(std::string_view text, const char* key, bool* value, std::string* error) {
  const auto found = find_option(text, key);
  if (!found) return true;
  if (*found != "0" && *found != "1") {
    *error = std::string(key) + "=" + std::string(*found) + " is not 0 or 1";
    return false;
  }
  *value = *found == "1";
  return true;
}

}  // namespace

std::string free_flight_options_text(const FreeFlightOptions& options) {
  std::string text = "holds=" + format_holds(options.holds);
  put_number(&text, "crash_sink_rate", options.crash.sink_rate);
  put_number(&text, "crash_tilt", options.crash.tilt);
  put_number(&text, "crash_ground_speed", options.crash.ground_speed);
  const AidOptions& aids = options.aids;
  text += std::string(" gyro=") + gyro_mode_name(aids.gyro);
  put_number(&text, "gyro_gain", aids.gyro_gain);
  text += aids.self_level ? " self_level=1" : " self_level=0";
  text += aids.altitude_hold ? " altitude_hold=1" : " altitude_hold=0";
  put_number(&text, "aid_max_angle", aids.max_angle_deg);
  put_number(&text, "aid_max_yaw_rate", aids.max_yaw_rate_deg);
  put_number(&text, "aid_max_climb", aids.max_climb);
  return text;
}

bool read_free_flight_options_text(std::string_view text, FreeFlightOptions* options,
                                   std::string* error) {
  if (const auto holds = find_option(text, "holds")) {
    const auto parsed = parse_holds(*holds);
    if (!parsed) {
      *error = "holds=" + std::string(*holds) + " is not 'none' or a list of u,v,w,p,q,r";
      return false;
    }
    options->holds = *parsed;
  }
  AidOptions& aids = options->aids;
  if (const auto gyro = find_option(text, "gyro")) {
    const auto mode = parse_gyro_mode(*gyro);
    if (!mode) {
      *error = "gyro=" + std::string(*gyro) + " is not off, rate or heading";
      return false;
    }
    aids.gyro = *mode;
  }
  return get_flag(text, "self_level", &aids.self_level, error) &&
         get_flag(text, "altitude_hold", &aids.altitude_hold, error) &&
         get_number(text, "crash_sink_rate", &options->crash.sink_rate, error) &&
         get_number(text, "crash_tilt", &options->crash.tilt, error) &&
         get_number(text, "crash_ground_speed", &options->crash.ground_speed, error) &&
         get_number(text, "gyro_gain", &aids.gyro_gain, error) &&
         get_number(text, "aid_max_angle", &aids.max_angle_deg, error) &&
         get_number(text, "aid_max_yaw_rate", &aids.max_yaw_rate_deg, error) &&
         get_number(text, "aid_max_climb", &aids.max_climb, error);
}

double model_time(std::uint64_t ticks) {
  return static_cast<double>(ticks) * model_constants.dt;
}

std::string crash_reason(const FreeFlightState& state) {
  char text[96];
  switch (state.cause) {
    case CrashCause::none:
      return {};
    case CrashCause::sink_rate:
      std::snprintf(text, sizeof text, "touched down at %.1f ft/s (limit %.1f)", state.crash_value,
                    state.crash_limit);
      break;
    case CrashCause::tilt:
      std::snprintf(text, sizeof text, "touched down tilted %.0f deg (limit %.0f)",
                    rad_to_deg(state.crash_value), rad_to_deg(state.crash_limit));
      break;
    case CrashCause::ground_speed:
      std::snprintf(text, sizeof text, "touched down moving %.1f ft/s (limit %.1f)",
                    state.crash_value, state.crash_limit);
      break;
    case CrashCause::non_finite:
      return "the flight model's state is no longer a number";
  }
  return text;
}

RenderPose interpolated_pose(const FreeFlightState& state, double alpha) {
  if (!(alpha > 0.0)) alpha = 0.0;  // NaN too
  if (alpha > 1.0) alpha = 1.0;
  const RenderPose& a = state.previous;
  const RenderPose& b = state.current;
  // psi is never wrapped, so the straight blend is the short way round.
  return RenderPose{a.phi + (b.phi - a.phi) * alpha, a.theta + (b.theta - a.theta) * alpha,
                    a.psi + (b.psi - a.psi) * alpha, a.x + (b.x - a.x) * alpha,
                    a.y + (b.y - a.y) * alpha,       a.z + (b.z - a.z) * alpha};
}

}  // namespace rcheli
