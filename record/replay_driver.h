// A recorded flight flown again: the mode and its options as a recording's
// header holds them, and one recorded tick at a time flown exactly as the
// live simulator flew it. Shared by rcheli-fly (headless) and rcheli
// --replay (in the window), so both give the live flight's state bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "record/mode_codec.h"
#include "record/recording_file.h"
#include "sim/free_flight.h"
#include "sim/pose.h"

namespace rcheli {

class ReplayDriver {
 public:
  explicit ReplayDriver(const RecordedMode& mode) : mode_(mode) {}

  // The live simulator's start: holds, the set-up sequence, a clear state.
  void begin();
  // begin(), then the helicopter put at height `z` (ft, negative is up)
  // before the first tick (rcheli-fly --start-z); a reset still starts it
  // on the ground.
  void begin_at(double z);
  // One recorded tick, as the live tick did it: first what was changed in
  // flight before it (the air, the lesson: apply_tick_changes), then a
  // stepped tick flies the frame (resetting first on the reset flag); a
  // paused or no-signal tick does not step, and with the reset flag it
  // starts again at once.
  void fly(const RecordedTick& record);

  // The mode as the ticks flown so far left it: the air, the lesson and
  // the pilot's spot as changed in flight, the aids of the last tick.
  const RecordedMode& mode() const { return mode_; }
  // The pose the window draws after the last tick (free flight: its
  // current pose, the exact mode: render_pose).
  RenderPose pose() const;
  // Model steps flown so far (free flight: its own count, which crashed
  // ticks also advance); model time is this times dt.
  std::uint64_t model_ticks() const;
  double time() const { return model_time(model_ticks()); }
  const FreeFlightState& free_state() const { return free_state_; }
  std::uint64_t records() const { return records_; }  // records flown since begin()

 private:
  RecordedMode mode_;
  FreeFlightState free_state_;
  std::uint64_t records_ = 0;
  std::uint64_t exact_ticks_ = 0;
};

}  // namespace rcheli
