// rcheli --replay FILE: a flight recording shown again in the window with
// the live flight's view and HUD (the recorded sticks on it), flown tick by
// tick by the same code that flew it live. Pause, slow motion, fast
// forward, single steps and jumps back (app/replay_timeline.h: from the
// nearest snapshot, never from the start).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/flight_screen.h"
#include "app/replay_timeline.h"

namespace rcheli {

class ReplayScreen final : public FlightScreen {
 public:
  // The recording's mode and ticks; `note` is shown when it ends early.
  // Plays from the start, or starts paused after `paused_at` ticks.
  ReplayScreen(const RecordedMode& mode, std::vector<RecordedTick> records, std::string note,
               std::optional<std::size_t> paused_at);

  bool running(Clock::time_point now) const override;
  StepSpeed speed() const override { return speed_; }
  HudView hud(Clock::time_point now, const RenderPose& drawn, int width, int height) const override;
  const ViewOptions& view() const override { return view_; }
  void act(const KeyCommand& command, Clock::time_point now) override;
  void release(Key, Clock::time_point) override {}

  const ReplayTimeline& timeline() const { return timeline_; }
  // The options the record shown flies: the air and the lesson as changed
  // in flight up to it.
  const FreeFlightOptions& options() const { return timeline_.driver().mode().free; }
  bool paused() const { return paused_; }

 private:
  void wake(Clock::time_point) override {}
  void step() override;
  void stand(Clock::time_point, double) override {}

  void seek(std::size_t ticks);
  void show_record();  // the poses and the field of the record shown, from its pilot's spot
  void step_by(long ticks);
  std::string status_line() const;

  ReplayTimeline timeline_;
  std::string note_;
  bool paused_ = false;
  StepSpeed speed_;
  ViewOptions view_ = free_flight_view();  // as the live window draws free flight
};

// Opens the window on the recording at `path` and runs until it is closed;
// returns the exit status (1 for a file that is no recording it can fly).
// A damaged or cut recording is shown up to the damage, saying where.
// For tests, RCHELI_REPLAY_START_AT=N starts paused after N ticks.
int run_replay(int argc, char** argv, const std::string& path);

}  // namespace rcheli
