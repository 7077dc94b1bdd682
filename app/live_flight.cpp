#include "app/live_flight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/flight_field.h"
#include "app/flight_window.h"
#include "app/hud_view.h"
#include "app/run_stats.h"
#include "model/model.h"
#include "record/mode_codec.h"
#include "sim/stick_range.h"

namespace rcheli {
namespace {

using Seconds = std::chrono::duration<double>;

GyroMode next_gyro(GyroMode mode) {
  switch (mode) {
    case GyroMode::heading:
      return GyroMode::rate;
    case GyroMode::rate:
      return GyroMode::off;
    case GyroMode::off:
      break;
  }
  return GyroMode::heading;
}

GustLevel next_gusts(GustLevel level) {
  switch (level) {
    case GustLevel::off:
      return GustLevel::light;
    case GustLevel::light:
      return GustLevel::moderate;
    case GustLevel::moderate:
      return GustLevel::strong;
    case GustLevel::strong:
      break;
  }
  return GustLevel::off;
}

// The wind keys' steps: 1 mph of speed, 15 deg of direction. A value
// between steps (from the command line) goes to the step next to it first.
constexpr double kWindSpeedStepMph = 1.0;
constexpr double kWindFromStepDeg = 15.0;
constexpr double kOnStep = 1e-9;  // in steps: a value this close to one is on it

double next_step(double steps, int by) {
  return by > 0 ? std::floor(steps + kOnStep) + by : std::ceil(steps - kOnStep) + by;
}

// ft/s, 0 .. kMaxWindSpeed.
double stepped_wind_speed(double speed, int by) {
  const double mph = next_step(ft_s_to_mph(speed) / kWindSpeedStepMph, by) * kWindSpeedStepMph;
  return std::clamp(mph_to_ft_s(mph), 0.0, kMaxWindSpeed);
}

// deg, [0, 360).
double stepped_wind_from(double from, int by) {
  const double deg = std::fmod(next_step(from / kWindFromStepDeg, by) * kWindFromStepDeg, 360.0);
  return deg < 0.0 ? deg + 360.0 : deg + 0.0;  // + 0.0: never -0
}

// Every stick at its centre: what the instructor holds before its first step.
StickFrame centred_sticks() {
  StickFrame frame{};
  for (int c = 0; c < kFrameChannels; ++c) frame.channel[c] = kChannelSpans[c].centre;
  return frame;
}

}  // namespace

LiveFlight::LiveFlight(const FreeFlightOptions& options, const LiveOptions& live, PortHandle port,
                       int com, LiveRecorder* recorder)
    : FlightScreen(WindowKind::live, live.keyboard_sticks),
      options_(options),
      reader_(live.keyboard_sticks ? -1 : port),
      com_(com),
      recorder_(recorder),
      flown_(centred_sticks()),
      standing_(model_constants.dt),
      slow_motion_(live.slow_motion),
      view_(live.view),
      pilot_(live.pilot) {
  free_flight_begin(options_, &flight_);
  see_from(pilot_);
  show_flight();
  if (options_.lesson && live.progress) {
    std::string problem;
    progress_ = load_progress(*live.progress, &problem, std::chrono::system_clock::now());
    if (!problem.empty()) std::fprintf(stderr, "rcheli: %s\n", problem.c_str());
  }
}

bool LiveFlight::waiting() const {
  return !keyboard_sticks() && !reader_.has_frame();
}

bool LiveFlight::no_signal(Clock::time_point now) const {
  return !keyboard_sticks() && reader_.has_frame() &&
         Seconds(now - reader_.newest_arrival()).count() > kNoSignalAfter;
}

bool LiveFlight::running(Clock::time_point now) const {
  return !paused_ && !waiting() && !no_signal(now);
}

StickFrame LiveFlight::sticks() const {
  return keyboard_sticks() ? keys_.frame() : reader_.newest();
}

// Flags of a tick that does not step: paused wins over no signal.
std::uint8_t LiveFlight::standing_flags(Clock::time_point now) const {
  return paused_ ? kTickPaused : no_signal(now) ? kTickNoSignal : 0;
}

void LiveFlight::move_keys(Clock::time_point now) {
  if (!keys_started_) {
    keys_started_ = true;
    keys_moved_ = now;
  }
  keys_.advance(Seconds(now - keys_moved_).count());
  keys_moved_ = now;
}

// A tick of the recording and the state log, after the flight has done it.
void LiveFlight::record(const StickFrame& frame, std::uint8_t flags) {
  const TickChanges changes = recorded_changes(options_, changed_);
  changed_ = 0;  // the tick recorded takes them
  if (recorder_ == nullptr) return;
  recorder_->tick(frame, flags, recorded_aids(options_.aids), flight_.current.z,
                  model_time(flight_.ticks), changes);
}

void LiveFlight::show_flight() {
  show(flight_.current, free_flight_next_pose(options_, flight_));
  show_field(flown_options(options_), flight_);
}

void LiveFlight::restart(Clock::time_point now) {
  const std::uint32_t attempts = flight_.lesson.attempts;
  const LessonScore score = flight_.lesson.score;
  free_flight_restart(options_, &flight_);
  clock_.clear();
  show_flight();
  // Before the first frame the flight is at its start anyway: nothing to record.
  if (!waiting()) record(frame_, kTickReset | standing_flags(now));
  settle_attempt(attempts, score);
}

void LiveFlight::settle_attempt(std::uint32_t attempts_before, const LessonScore& before) {
  if (!options_.lesson) return;
  const LessonState& now = flight_.lesson;
  if (now.attempts != attempts_before) {
    if (!attempt_saved_) save_attempt(before);
    attempt_saved_ = false;
  }
  if (!attempt_saved_ && now.score.result != LessonResult::flying) save_attempt(now.score);
}

void LiveFlight::save_attempt(const LessonScore& score) {
  attempt_saved_ = true;
  if (!progress_ || !options_.lesson) return;
  // An attempt with no tick scored is none.
  if (!record_attempt(&progress_->progress, *options_.lesson, score, model_constants.dt,
                      std::chrono::system_clock::now())) {
    return;
  }
  std::string error;
  if (!save_progress(*progress_, &error)) std::fprintf(stderr, "rcheli: %s\n", error.c_str());
}

void LiveFlight::finish_lesson() {
  if (options_.lesson && !attempt_saved_) save_attempt(flight_.lesson.score);
}

// The keyboard's collective back to mid, the sticks first moved on to `now`.
void LiveFlight::centre_keyboard_collective(Clock::time_point now) {
  move_keys(now);
  keys_.centre_collective();
}

void LiveFlight::ask_reset(Clock::time_point now) {
  reset_key_ = true;
  // The keyboard's collective goes back to where it started, as the flight
  // does, instead of lifting off again at once.
  if (keyboard_sticks()) centre_keyboard_collective(now);
}

// Takes effect at once in the options; the next record carries it, so
// that the replay takes it before the same tick.
void LiveFlight::change(const TickChanges& changes, Clock::time_point now) {
  apply_tick_changes(changes, &options_, &pilot_, &flight_);
  changed_ |= changes.given;
  if ((changes.given & kChangeLesson) == 0) {
    show_field(flown_options(options_), flight_);  // the sock turns at once, paused too
    return;
  }
  // A new lesson starts on the pad, seen from its spot: no reset left to fly.
  reset_key_ = false;
  clock_.clear();
  see_from(pilot_);
  show_flight();
  if (keyboard_sticks()) centre_keyboard_collective(now);
}

void LiveFlight::next_lesson(Clock::time_point now) {
  if (!options_.lesson) return;
  const int number = options_.lesson->number;
  if (find_lesson(number + 1) == nullptr) {
    notice_ = "Lesson " + std::to_string(number) + " is the last lesson.";
    std::printf("%s\n", notice_.c_str());
    std::fflush(stdout);
    return;
  }
  notice_.clear();
  finish_lesson();
  TickChanges next;
  next.given = kChangeLesson;
  next.lesson = static_cast<std::uint16_t>(number + 1);
  change(next, now);
  attempt_saved_ = false;
}

void LiveFlight::wake(Clock::time_point now) {
  if (keyboard_sticks()) {
    move_keys(now);
  } else {
    reader_.drain(now);
  }
  frame_ = sticks();
  if (reset_key_ && !running(now)) {
    // Nothing is flying to carry the key: start again at once.
    restart(now);
    reset_key_ = false;
  }
  if (running(now)) standing_.clear();
}

void LiveFlight::step() {
  const std::uint32_t attempts = flight_.lesson.attempts;
  const LessonScore score = flight_.lesson.score;
  const FlownTick flown = free_flight_tick(options_, frame_, reset_key_, &flight_);
  flown_ = flown.frame;
  reset_key_ = false;
  record(flown.frame, flown.reset ? kTickReset : 0);
  run_stats_count_tick();
  show_flight();
  settle_attempt(attempts, score);
}

void LiveFlight::stand(Clock::time_point now, double seconds) {
  if (waiting()) return;
  // The model stands, and the recording keeps the time it stood, one
  // record per step's worth.
  for (int n = standing_.advance(seconds, speed()); n > 0; --n) record(frame_, standing_flags(now));
}

HudView LiveFlight::hud(Clock::time_point now, const RenderPose& drawn, int width,
                        int height) const {
  const FreeFlightOptions flown = flown_options(options());
  HudView v = flight_hud_view(drawn, &flight_, flown.aids, view_, camera(drawn, width, height),
                              width, height);
  show_free_flight(flown, flight_, field().pilot, false, &v);
  if (!waiting()) {
    // The pilot's sticks as held now, the instructor's as it flew them last.
    StickFrame shown = sticks();
    for (int c = 0; c < kFrameChannels; ++c) {
      if (v.instructor[c]) shown.channel[c] = flown_.channel[c];
    }
    show_sticks(shown, &v);
  }
  v.keys_hint = keys_hint(model_time(flight_.ticks));
  v.waiting = waiting();
  v.com = com_;
  v.no_signal = no_signal(now);
  v.paused = paused_;
  v.slow_motion = slow_motion();
  v.keyboard_sticks = keyboard_sticks();
  return v;
}

int LiveFlight::slow_motion() const {
  return options_.lesson && !options_.lesson->allows.slow_motion ? 1 : slow_motion_;
}

void LiveFlight::act(const KeyCommand& command, Clock::time_point now) {
  AidOptions& aids = options_.aids;
  switch (command.action) {
    case KeyAction::pause:
      paused_ = !paused_;
      break;
    case KeyAction::slow_motion:
      slow_motion_ = command.value;
      break;
    case KeyAction::reset:
      ask_reset(now);
      break;
    case KeyAction::retry:
      if (options_.lesson) ask_reset(now);  // a reset begins the lesson's next attempt
      break;
    case KeyAction::next_lesson:
      next_lesson(now);
      break;
    case KeyAction::wind_speed: {
      TickChanges c = recorded_changes(options_, kChangeWindSpeed);
      c.wind_speed = stepped_wind_speed(options_.air.wind.speed_20ft, command.value);
      change(c, now);
      break;
    }
    case KeyAction::wind_from: {
      TickChanges c = recorded_changes(options_, kChangeWindFrom);
      c.wind_from = stepped_wind_from(options_.air.wind.from_deg, command.value);
      change(c, now);
      break;
    }
    case KeyAction::gusts: {
      TickChanges c = recorded_changes(options_, kChangeGusts);
      c.gusts = static_cast<std::uint8_t>(next_gusts(options_.air.gusts));
      change(c, now);
      break;
    }
    case KeyAction::self_level:
      aids.self_level = !aids.self_level;
      break;
    case KeyAction::altitude_hold:
      aids.altitude_hold = !aids.altitude_hold;
      break;
    case KeyAction::gyro:
      aids.gyro = next_gyro(aids.gyro);
      break;
    case KeyAction::zoom:
      if (command.value > 0) {
        zoom_in(view_);
      } else {
        zoom_out(view_);
      }
      break;
    case KeyAction::zoom_one:
      view_.zoom = 1.0;
      break;
    case KeyAction::auto_zoom:
      view_.auto_zoom = !view_.auto_zoom;
      break;
    case KeyAction::inset:
      view_.inset = !view_.inset;
      break;
    case KeyAction::nose_marker:
      view_.nose_marker = !view_.nose_marker;
      break;
    case KeyAction::stick:
      // The sticks move on from the time up to now before the key changes them.
      move_keys(now);
      keys_.press(static_cast<StickKey>(command.value));
      break;
    case KeyAction::collective_mid:
      centre_keyboard_collective(now);
      break;
    default:
      break;  // the loop's, or the replay's
  }
}

void LiveFlight::release(Key key, Clock::time_point now) {
  if (!keyboard_sticks()) return;
  move_keys(now);
  release_key(key, &keys_);
}

int run_live_flight(int argc, char** argv, const FreeFlightOptions& options,
                    const LiveOptions& live_options, PortHandle port, int com,
                    LiveRecorder* recorder) {
  LiveFlight screen(options, live_options, port, com, recorder);
  int status = run_flight_window(argc, argv, &screen);
  screen.finish_lesson();
  if (!recorder->finish()) status = 1;
  return status;
}

}  // namespace rcheli
