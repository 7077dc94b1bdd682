// Free flight: the model flown as a pilot flies it. The same stick mapping,
// reset switch and model step as the exact tick, with the training aids on
// the control angles, the moving air, ground contact that holds the
// helicopter up and a crash check in place of the exact ground rule, and in
// a lesson the instructor on the sticks the pilot does not fly and the
// score. One implementation, driven by the live simulator, the replay and
// the headless runner alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/stick_frame.h"
#include "sim/aids.h"
#include "sim/crash_rule.h"
#include "sim/gusts.h"
#include "sim/hold_set.h"
#include "sim/instructor.h"
#include "sim/lesson.h"
#include "sim/lesson_score.h"
#include "sim/pose.h"
#include "sim/wind.h"

namespace rcheli {

// The air the flight flies in: still by default.
struct AirOptions {
  SteadyWind wind{};                      // the steady wind and its ground profile
  GustLevel gusts = GustLevel::off;       // Dryden turbulence on top of it
  std::uint64_t seed = kDefaultGustSeed;  // the gusts' generator: the same seed, the same air

  bool operator==(const AirOptions&) const = default;
};

// Everything that shapes a free flight, filled from the command line by
// rcheli and rcheli-fly through add_flight_options.
struct FreeFlightOptions {
  Holds holds{};  // accelerations held at zero; none by default
  CrashLimits crash;
  AidOptions aids{};  // the heading-hold gyro on, the other aids off
  AirOptions air;
  // The hover lesson flown: a row of lessons() (which a recording names by
  // its number); none by default.
  std::optional<Lesson> lesson;
  // The flight recorder keeps every field (record/mode_codec.h).
};

// A lesson's own state: the instructor's memory and the attempt's score.
struct LessonState {
  InstructorState instructor;
  LessonScore score;           // of the attempt flying now
  std::uint32_t attempts = 1;  // begun: the first, and one more on every reset
};

// The free flight's own state beside the model records.
struct FreeFlightState {
  FlightPhase phase = FlightPhase::on_ground;
  Crash crash;              // why a crashed flight ended
  std::uint64_t ticks = 0;  // model steps flown since the start (resets do not restart it)
  AidState aids;            // the training aids' references, cleared on every model reset
  GustState gusts{};        // the gusts' filters and generator, advanced once a tick
  LessonState lesson;       // in a lesson
  RenderPose current{};     // the pose of the last step, always finite

  // Of the ticks, those that ended in the air: the time flown (resets do
  // not restart it either).
  std::uint64_t airborne_ticks = 0;
};

// What one tick flew: enough to fly it again (the recorder keeps these).
struct FlownTick {
  StickFrame frame{};
  bool reset = false;  // the reset switch or the reset key
};

// Applies the options' holds, runs the set-up sequence and clears *state.
void free_flight_begin(const FreeFlightOptions& options, FreeFlightState* state);

// One tick on `frame`; `reset_key` resets as the switch does. In a lesson
// the instructor's sticks first (the pilot's frame on the channels it
// flies), then stick mapping, the training aids (on the control angles
// only, those the lesson allows), reset, the air of this tick, model step,
// ground contact and crash check, and the lesson's score; after a crash the
// model stands still until a reset. Returns the frame as flown, the
// instructor's sticks in it.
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
