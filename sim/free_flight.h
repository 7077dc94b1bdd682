// Free flight: the model flown as a pilot flies it. The same stick mapping,
// reset switch and model step as the exact tick, then ground contact that
// holds the helicopter up and a crash check in place of the exact ground
// rule. One implementation, driven by the live simulator and the headless
// runner alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/stick_frame.h"
#include "sim/aids.h"
#include "sim/crash_rule.h"
#include "sim/hold_set.h"
#include "sim/pose.h"

namespace rcheli {

// Everything that shapes a free flight, filled from the command line by
// rcheli and rcheli-fly through add_flight_options.
struct FreeFlightOptions {
  Holds holds{};  // accelerations held at zero; none by default
  CrashLimits crash;
  AidOptions aids{};  // the heading-hold gyro on, the other aids off
  // The flight recorder keeps every field (record/mode_codec.h).
};

enum class FlightPhase : std::uint8_t { on_ground, airborne, crashed };

// The free flight's own state beside the model records.
struct FreeFlightState {
  FlightPhase phase = FlightPhase::on_ground;
  Crash crash;              // why a crashed flight ended
  std::uint64_t ticks = 0;  // model steps flown since the start (resets do not restart it)
  AidState aids;            // the training aids' references, cleared on every model reset
  RenderPose current{};     // the pose of the last step, always finite
};

// What one tick flew: enough to fly it again (the recorder keeps these).
struct FlownTick {
  StickFrame frame{};
  bool reset = false;  // the reset switch or the reset key
};

// Applies the options' holds, runs the set-up sequence and clears *state.
void free_flight_begin(const FreeFlightOptions& options, FreeFlightState* state);

// One tick on `frame`; `reset_key` resets as the switch does. Stick
// mapping, the training aids (on the control angles only), reset, model
// step, ground contact and crash check; after a crash the model stands
// still until a reset.
FlownTick free_flight_tick(const FreeFlightOptions& options, const StickFrame& frame,
                           bool reset_key, FreeFlightState* state);

// Starts again at once, without a step (the reset key while nothing flies):
// the set-up sequence and a cleared state that keeps the tick count.
void free_flight_restart(const FreeFlightOptions& options, FreeFlightState* state);

// The pose the next tick will have, from the state the last one left (the
// model's records and *state), unless it resets: explicit Euler moves the
// pose by dt times rates taken from the state at the step's start, so the
// next pose does not depend on the sticks yet to come. On the ground it is
// the pose after the next step's contact: the skids held level at z = 0, or
// the wreck of a touchdown that crashes. A wreck stands still. Nothing of
// the model's records or *state changes.
RenderPose free_flight_next_pose(const FreeFlightOptions& options, const FreeFlightState& state);

// Model time after `ticks` steps, s.
double model_time(std::uint64_t ticks);

}  // namespace rcheli
