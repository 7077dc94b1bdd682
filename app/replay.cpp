/*
 * Plays a recording in the flight window. run_replay reads the file, takes the mode from its
 * header and hands mode and records to a ReplayScreen, which the window loop then runs. The
 * timeline holds the position in the recording: playing flies the next record, the jump and step
 * keys seek, and both end in show_record, which passes on the poses and, in free flight, the
 * field. Seeking also clears the step clock.
 */
#include "app/replay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/flight_field.h"
#include "app/flight_window.h"
#include "app/hud_view.h"
#include "model/model.h"
#include "record/printable.h"
#include "record/recording_file.h"

namespace rcheli {
ReplayScreen::ReplayScreen(const RecordedMode& mode, std::vector<RecordedTick> records,
                           std::string note, std::optional<std::size_t> paused_at)
    : FlightScreen(WindowKind::replay, false),
      timeline_(mode, std::move(records)),
      note_(std::move(note)),
      paused_(paused_at.has_value()) {
  // The view is placed at the mode's pilot spot before the first record is shown. A paused_at of 0
  // still starts paused.
  see_from(mode.pilot);
  seek(paused_at.value_or(0));
}

bool ReplayScreen::running(Clock::time_point) const {
  return !paused_ && !timeline_.at_end();
}

void ReplayScreen::step() {
  timeline_.fly_next();
  if (timeline_.at_end()) clock_.clear();
  show_record();
}

void ReplayScreen::show_record() {
  // A lesson taken up in flight moved the pilot, and so the view.
  if (timeline_.driver().mode().pilot != field().pilot) see_from(timeline_.driver().mode().pilot);
  show(timeline_.pose(), timeline_.next_pose());
  if (timeline_.driver().mode().free_flight) {
    show_field(flown_options(options()), timeline_.driver().free_state());
  }
}

// Held at `ticks`, drawn exactly there.
void ReplayScreen::seek(std::size_t ticks) {
  timeline_.seek(ticks);
  clock_.clear();
  show_record();
}

void ReplayScreen::step_by(long ticks) {
  paused_ = true;
  // Signed, so that a step back from position 0 gives -1 and is held at 0 instead of wrapping to a
  // huge count.
  const long target = static_cast<long>(timeline_.position()) + ticks;
  seek(target < 0 ? 0 : static_cast<std::size_t>(target));
}

void ReplayScreen::act(const KeyCommand& command, Clock::time_point) {
  switch (command.action) {
    case KeyAction::pause:
      if (timeline_.at_end()) {
        seek(0);  // play again from the start
        // Set, not toggled: after playing to the end paused_ is still false, and toggling would
        // hold the replay at the start.
        paused_ = false;
      } else {
        paused_ = !paused_;
      }
      break;
    case KeyAction::slow_motion:
      // Each speed key puts the other factor back to 1, so slow motion and fast forward are never
      // both on. From x1/4, the faster key gives x2 and then doubles up to kMaxFastForward.
      speed_ = {command.value, 1};
      break;
    case KeyAction::faster:
      speed_ = {1, std::min(speed_.fast_forward * 2, kMaxFastForward)};
      break;
    case KeyAction::step:
      step_by(1);
      break;
    case KeyAction::step_back:
      step_by(-1);
      break;
    case KeyAction::jump_back: {
      // Rounded up to whole ticks, so the jump is not cut short: 5 s at a 0.055 s step would be
      // 90.9, so 91 ticks. paused_ is left alone, so a jump from the end of a played recording
      // runs on at once.
      const auto back = static_cast<std::size_t>(std::ceil(kJumpBackSeconds / model_constants.dt));
      const std::size_t n = timeline_.position();
      seek(n > back ? n - back : 0);
      break;
    }
    case KeyAction::to_start:
      seek(0);
      break;
    default:
      break;  // the loop's, or the live window's
  }
}

std::string ReplayScreen::status_line() const {
  char line[200];
  const std::size_t n = timeline_.position();
  // A replay stepped to its last record is both paused and at the end; END is shown.
  const char* state = timeline_.at_end() ? "  END" : paused_ ? "  PAUSED" : "";
  char rate[16] = "";
  if (speed_.fast_forward > 1) std::snprintf(rate, sizeof rate, "  x%d", speed_.fast_forward);
  if (speed_.slow_motion > 1) std::snprintf(rate, sizeof rate, "  x1/%d", speed_.slow_motion);
  const char* flown = "";
  if (const RecordedTick* last = timeline_.last()) {
    if (last->flags & kTickPaused) flown = "  (paused in flight)";
    // Tested second, so no signal wins when a record has both flags.
    if (last->flags & kTickNoSignal) flown = "  (no signal in flight)";
  }
  // snprintf cuts the line at 199 characters, so an overlong note loses its tail.
  std::snprintf(line, sizeof line, "REPLAY tick %zu/%zu  %.1f s%s%s%s%s%s", n, timeline_.size(),
                timeline_.driver().time(), rate, state, flown, note_.empty() ? "" : "  ",
                note_.c_str());
  return line;
}

HudView ReplayScreen::hud(Clock::time_point, const RenderPose& drawn, int width, int height) const {
  const ReplayDriver& driver = timeline_.driver();
  const RecordedMode& mode = driver.mode();
  const FreeFlightOptions flown = flown_options(options());
  // The exact mode has no free-flight state to show: it passes null here and takes its flight time
  // from the driver below.
  HudView v = flight_hud_view(drawn, mode.free_flight ? &driver.free_state() : nullptr, flown.aids,
                              view_, camera(drawn, width, height), width, height);
  if (mode.free_flight) {
    show_free_flight(flown, driver.free_state(), mode.pilot, timeline_.at_end(), &v);
  }
  if (!mode.free_flight) v.flight_time = driver.time();
  // The recorded frames are the sticks as flown, the instructor's in them.
  if (const RecordedTick* last = timeline_.last()) show_sticks(last->frame, &v);
  v.keys_hint = keys_hint(driver.time());
  v.slow_motion = speed_.slow_motion;
  v.replay = true;
  v.replay_status = status_line();
  return v;
}

int run_replay(int argc, char** argv, const std::string& path) {
  // Messages quote the file's bytes: escaped, so that none reaches the terminal raw.
  const auto say = [](const std::string& message) {
    std::fprintf(stderr, "rcheli: %s\n", printable(message, 4096).c_str());
  };
  RecordingContents contents = read_recording(path);
  if (!contents.header_ok) {
    say(contents.error);
    return 1;
  }
  std::string why;
  const auto mode = recorded_mode(contents.header, &why);
  if (!mode) {
    say(path + ": " + why);
    return 1;
  }
  // The window names the file shown (the desktop's replay has no terminal).
  std::string note = printable(std::filesystem::path(path).filename().string(), 48);
  // kEnd is a recording read to its end and kTick one with more ticks than were loaded. With any
  // other status the records read before the fault are still shown.
  if (contents.end != RecordingReader::Status::kEnd &&
      contents.end != RecordingReader::Status::kTick) {
    say(contents.error + "; shown up to there");
    note += " (recording ends early)";
  } else if (contents.end == RecordingReader::Status::kTick) {
    say(path + ": only the first " + std::to_string(contents.records.size()) + " ticks are shown");
  }
  if (contents.records.empty()) {
    say(path + " holds no ticks");
    return 1;
  }
  std::optional<std::size_t> start;
  if (const char* at = std::getenv("RCHELI_REPLAY_START_AT"); at != nullptr && *at != '\0') {
    // Text that is no number reads as 0 and so starts paused before the first tick, while an unset
    // or empty variable plays.
    start = std::strtoull(at, nullptr, 10);
  }
  ReplayScreen screen(*mode, std::move(contents.records), std::move(note), start);
  return run_flight_window(argc, argv, &screen);
}

}  // namespace rcheli
