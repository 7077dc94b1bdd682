#include "sim/lesson_flight.h"

#include "model/records.h"
#include "sim/stick_range.h"

namespace rcheli {

FreeFlightOptions lesson_free_flight(const Lesson& lesson, FreeFlightOptions chosen) {
  AidOptions& aids = chosen.aids;
  if (!lesson.allows.self_level) aids.self_level = false;
  if (!lesson.allows.altitude_hold) aids.altitude_hold = false;
  if (!lesson.allows.heading_hold && aids.gyro == GyroMode::heading) aids.gyro = GyroMode::rate;
  return chosen;
}

void lesson_flight_begin(const Lesson& lesson, const FreeFlightOptions& options,
                         LessonFlightState* state) {
  *state = LessonFlightState{};
  free_flight_begin(lesson_free_flight(lesson, options), &state->flight);
}

FlownTick lesson_flight_tick(const Lesson& lesson, const FreeFlightOptions& options,
                             const StickFrame& frame, bool reset_key, LessonFlightState* state) {
  const FreeFlightOptions flown_options = lesson_free_flight(lesson, options);
  StickFrame sticks = frame;
  if (state->flight.phase == FlightPhase::crashed) {
    // Nothing to fly in a wreck (whose state need not even be a number):
    // the instructor lets go of its sticks until the reset.
    for (int c = 0; c < kFrameChannels; ++c) {
      if (has_channel(lesson.instructor, c)) sticks.channel[c] = kChannelSpans[c].centre;
    }
  } else {
    instructor_sticks(lesson.target, lesson.instructor, flown_options.aids, heli_state,
                      model_constants.dt, &state->instructor, &sticks);
  }
  const FlownTick flown = free_flight_tick(flown_options, sticks, reset_key, &state->flight);
  if (flown.reset) {
    state->instructor.reset();
    state->score = LessonScore{};
    ++state->attempts;
  }
  score_tick(lesson, heli_state, state->flight.phase, model_constants.dt, &state->score);
  return flown;
}

}  // namespace rcheli
