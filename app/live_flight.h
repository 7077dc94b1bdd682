// The live free-flight window: the newest transmitter frame read without
// waiting (or the window's keys as sticks), the model advanced one step per
// 55 ms of (slowed) real time, the recording of every tick, the aids, the
// wind, the gusts, the lesson and the view switched by keys, each attempt
// at a lesson kept in the pilot's progress, and the HUD.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/flight_screen.h"
#include "link/frame_reader.h"
#include "link/serial_port.h"
#include "record/lesson_progress.h"
#include "record/live_recorder.h"
#include "render/view.h"
#include "sim/free_flight.h"
#include "sim/keyboard_sticks.h"
#include "sim/pilot_spot.h"

namespace rcheli {

// How the window starts, beside the flight's own options.
struct LiveOptions {
  int slow_motion = 1;           // 1, 2 or 4: model time runs 1/slow_motion of real time
  bool keyboard_sticks = false;  // the window's keys move the sticks; no port is read
  ViewOptions view = free_flight_view();
  PilotSpot pilot;  // where the pilot stands and looks from
  // The lesson progress file each attempt is added to (lesson_progress.h);
  // none: progress is not kept.
  std::optional<std::filesystem::path> progress;
};

// The beginner preset flies at half speed.
inline constexpr int kBeginnerSlowMotion = 2;

// No frame for this long is NO SIGNAL: the simulation pauses. Seconds.
inline constexpr double kNoSignalAfter = 0.5;

class LiveFlight final : public FlightScreen {
 public:
  // Starts the flight (holds, set-up). `com` is the number the port was
  // opened as; with keyboard sticks `port` is -1 and never read. Every tick
  // goes to `recorder` (started by the caller, or not at all): paused and
  // no-signal ticks too, one per 55 ms of (slowed) time the model stands.
  LiveFlight(const FreeFlightOptions& options, const LiveOptions& live, PortHandle port, int com,
             LiveRecorder* recorder);

  bool running(Clock::time_point now) const override;
  StepSpeed speed() const override { return {slow_motion(), 1}; }
  bool in_lesson() const override { return options_.lesson.has_value(); }
  HudView hud(Clock::time_point now, const RenderPose& drawn, int width, int height) const override;
  const ViewOptions& view() const override { return view_; }
  void act(const KeyCommand& command, Clock::time_point now) override;
  void release(Key key, Clock::time_point now) override;

  const FreeFlightState& flight() const { return flight_; }
  // The options flown now: the air, the lesson and the aids as changed in flight.
  const FreeFlightOptions& options() const { return options_; }
  bool paused() const { return paused_; }
  // 1, 2 or 4: the slow motion chosen, or 1 in a lesson that flies at full speed.
  int slow_motion() const;
  // The progress as kept so far (in a lesson with a progress file).
  const std::optional<ProgressFile>& progress() const { return progress_; }
  // The last thing a key could not do, to show the pilot (e.g. there is
  // no lesson after the last); empty when none.
  const std::string& notice() const { return notice_; }
  // The window is left: the attempt flying is added to the progress.
  void finish_lesson();
  // The sticks flown now (keyboard sticks: as of the last wake or key).
  StickFrame sticks() const;

 private:
  void wake(Clock::time_point now) override;
  void step() override;
  void stand(Clock::time_point now, double seconds) override;

  bool waiting() const;  // no frame has come yet
  bool no_signal(Clock::time_point now) const;
  std::uint8_t standing_flags(Clock::time_point now) const;
  void move_keys(Clock::time_point now);  // keyboard sticks on to `now`
  void centre_keyboard_collective(Clock::time_point now);
  void record(const StickFrame& frame, std::uint8_t flags);
  void restart(Clock::time_point now);
  void show_flight();
  void ask_reset(Clock::time_point now);  // the reset key, or a lesson's retry
  void change(const TickChanges& changes, Clock::time_point now);
  void next_lesson(Clock::time_point now);
  // After a tick or a restart: an attempt that ended (passed, crashed, or
  // left by a reset) goes into the progress, once.
  void settle_attempt(std::uint32_t attempts_before, const LessonScore& before);
  void save_attempt(const LessonScore& score);

  FreeFlightOptions options_;
  FreeFlightState flight_;
  NewestFrameReader reader_;
  int com_;
  LiveRecorder* recorder_;
  KeyboardSticks keys_;
  bool keys_started_ = false;
  Clock::time_point keys_moved_{};  // when the keyboard sticks were last moved on
  StickFrame frame_{};              // the sticks of this wake
  StickFrame flown_;                // the last step's sticks as flown, the instructor's in them
  StepClock standing_;              // time the model stood, owed to the recording
  bool paused_ = false;
  int slow_motion_;
  bool reset_key_ = false;
  ViewOptions view_;
  PilotSpot pilot_;
  std::uint8_t changed_ = 0;  // kChange* bits changed since the last record
  std::optional<ProgressFile> progress_;
  bool attempt_saved_ = false;  // the attempt flying now is in the progress
  std::string notice_;
};

// Opens the window and flies until it is closed or q is pressed; finishes
// the recording and returns the exit status.
int run_live_flight(int argc, char** argv, const FreeFlightOptions& options,
                    const LiveOptions& live_options, PortHandle port, int com,
                    LiveRecorder* recorder);

}  // namespace rcheli
