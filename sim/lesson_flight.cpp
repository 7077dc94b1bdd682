/*
 * Fits a lesson around one free-flight tick: options are narrowed, the instructor's channels in
 * the frame are overwritten, and the state that results is scored. Instructor and score share the
 * state's LessonState, so a reset clears both before that tick is counted.
 */
#include "sim/lesson_flight.h"

#include "model/records.h"
#include "sim/stick_range.h"

namespace rcheli {

FreeFlightOptions lesson_free_flight(const Lesson& lesson, FreeFlightOptions chosen) {
  AidOptions& aids = chosen.aids;
  if (!lesson.allows.self_level) aids.self_level = false;
  if (!lesson.allows.altitude_hold) aids.altitude_hold = false;
  // Only heading mode is lowered; another mode stays as chosen.
  if (!lesson.allows.heading_hold && aids.gyro == GyroMode::heading) aids.gyro = GyroMode::rate;
  // A lesson with no wind speed leaves the pilot's chosen wind as it is rather than forcing calm.
  if (lesson.wind.speed_20ft > 0.0) chosen.air.wind = lesson.wind;  // a lesson in a breeze
  return chosen;
}

void lesson_sticks(const Lesson& lesson, const AidOptions& aids, FreeFlightState& state,
                   StickFrame* sticks) {
  if (state.phase == FlightPhase::crashed) {
    // Nothing to fly in a wreck (whose state need not even be a number).
    for (int c = 0; c < kFrameChannels; ++c) {
      if (has_channel(lesson.instructor, c)) sticks->channel[c] = kChannelSpans[c].centre;
    }
    return;
  }
  instructor_sticks(lesson.target, lesson.instructor, aids, heli_state, model_constants.dt,
                    &state.lesson.instructor, sticks);
}

void score_lesson_tick(const Lesson& lesson, bool reset, FreeFlightState* state) {
  LessonState& mine = state->lesson;
  if (reset) {
    mine.instructor.reset();
    mine.score = LessonScore{};
    ++mine.attempts;
  }
  score_tick(lesson, heli_state, state->phase, model_constants.dt, &mine.score);
}

}  // namespace rcheli
