#include "app/live_flight.h"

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
      view_(live.view) {
  free_flight_begin(options_, &flight_);
  see_from(live.pilot);
  show_flight();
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
  if (recorder_ == nullptr) return;
  recorder_->tick(frame, flags, recorded_aids(options_.aids), flight_.current.z,
                  model_time(flight_.ticks));
}

void LiveFlight::show_flight() {
  show(flight_.current, free_flight_next_pose(options_, flight_));
  show_field(flown_options(options_), flight_);
}

void LiveFlight::restart(Clock::time_point now) {
  free_flight_restart(options_, &flight_);
  clock_.clear();
  show_flight();
  // Before the first frame the flight is at its start anyway: nothing to record.
  if (!waiting()) record(frame_, kTickReset | standing_flags(now));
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
  const FlownTick flown = free_flight_tick(options_, frame_, reset_key_, &flight_);
  flown_ = flown.frame;
  reset_key_ = false;
  record(flown.frame, flown.reset ? kTickReset : 0);
  run_stats_count_tick();
  show_flight();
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
  v.slow_motion = slow_motion_;
  v.keyboard_sticks = keyboard_sticks();
  return v;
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
      reset_key_ = true;
      if (keyboard_sticks()) {
        // The keyboard's collective goes back to where it started, as the
        // flight does, instead of lifting off again at once.
        move_keys(now);
        keys_.centre_collective();
      }
      break;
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
      move_keys(now);
      keys_.centre_collective();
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
  if (!recorder->finish()) status = 1;
  return status;
}

}  // namespace rcheli
