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

#include "app/aids.h"
#include "app/flight_options.h"
#include "app/pose.h"
#include "link/stick_frame.h"

namespace rcheli {

// What a real model of this size survives at touchdown. Beyond them the
// skids or the rotor strike and the flight ends.
struct CrashLimits {
  double sink_rate = 8.0;      // ft/s downward: a drop of about a foot (2.4 m/s)
  double tilt = 0.436332313;   // rad (25 degrees) of bank or pitch: the blades reach the ground
  double ground_speed = 10.0;  // ft/s sideways or along: a skid digs in and it rolls over
};

// Everything that shapes a free flight, filled from the command line by
// rcheli and rcheli-fly through add_flight_options.
struct FreeFlightOptions {
  Holds holds{};  // accelerations held at zero; none by default
  CrashLimits crash;
  AidOptions aids{};  // the heading-hold gyro on, the other aids off
  // The flight recorder keeps every field (free_flight_options_text).
};

// The free flight a command line chose: its holds (which must parse, see
// chosen_holds) and its training aids.
FreeFlightOptions chosen_free_flight(const FlightCommandLine& line);

// The options as a recording's key=value words (docs/recording.md), every
// option that changes how the ticks fly, e.g. "holds=none
// crash_sink_rate=8 crash_tilt=0.436332313 crash_ground_speed=10".
// Numbers in their shortest exact form, so they read back bit for bit.
std::string free_flight_options_text(const FreeFlightOptions& options);

// Reads the words free_flight_options_text writes from valid options text
// into *options; keys missing keep their defaults (a recording made before
// the option existed), unknown keys are ignored. False with *error naming
// the key for a value that does not read.
bool read_free_flight_options_text(std::string_view text, FreeFlightOptions* options,
                                   std::string* error);

enum class FlightPhase : std::uint8_t { on_ground, airborne, crashed };

enum class CrashCause : std::uint8_t { none, sink_rate, tilt, ground_speed, non_finite };

// The free flight's own state beside the model records.
struct FreeFlightState {
  FlightPhase phase = FlightPhase::on_ground;
  CrashCause cause = CrashCause::none;
  double crash_value = 0.0;  // what broke the limit: ft/s or rad
  double crash_limit = 0.0;  // the limit it broke, same unit
  std::uint64_t ticks = 0;   // model steps flown since the start (resets do not restart it)
  AidState aids;             // the training aids' references, cleared on every model reset
  // The poses of the last two steps, always finite: the live window draws
  // between them.
  RenderPose previous{};
  RenderPose current{};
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

// Model time after `ticks` steps, s.
double model_time(std::uint64_t ticks);

// One line on a crash, e.g. "touched down at 12.3 ft/s (limit 8.0)"; empty
// without one.
std::string crash_reason(const FreeFlightState& state);

// The pose a fraction `alpha` (0..1) of the way from the previous step to the
// current one; heading takes the shorter way round.
RenderPose interpolated_pose(const FreeFlightState& state, double alpha);

}  // namespace rcheli
