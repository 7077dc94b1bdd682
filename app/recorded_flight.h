// A recorded flight flown again: the mode and its options as a recording's
// header holds them, and one recorded tick at a time flown exactly as the
// live simulator flew it. Shared by rcheli-fly (headless) and rcheli
// --replay (in the window), so both give the live flight's state bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/flight_options.h"
#include "app/free_flight.h"
#include "app/pose.h"
#include "app/recording.h"

namespace rcheli {

// Which tick flew a flight, with what.
struct RecordedMode {
  bool free_flight = false;
  Holds holds = kBuiltInHolds;  // the exact mode's (free flight keeps its own in `free`)
  FreeFlightOptions free;       // free flight only
};

// The header a live flight in `mode` records: the options text ("mode=exact
// holds=w,r", "mode=free-flight holds=none crash_...") and the model's dt.
RecordingHeader recording_header(const RecordedMode& mode);

// The mode a header records. Empty with *error saying why for a mode this
// program does not fly, an option that does not read, or a time step that
// is not this model's (the flight would not be the same).
std::optional<RecordedMode> recorded_mode(const RecordingHeader& header, std::string* error);

// The aids byte of a free-flight tick flown with `aids`, and the aids a
// record's byte gives (kept as they are when the byte holds none).
std::uint8_t recorded_aids(const AidOptions& aids);
void apply_recorded_aids(std::uint8_t bits, AidOptions* aids);

class RecordedFlight {
 public:
  explicit RecordedFlight(const RecordedMode& mode) : mode_(mode) {}

  // The live simulator's start: holds, the set-up sequence, a clear state.
  void begin();
  // One recorded tick, as the live tick did it: a stepped tick flies the
  // frame (resetting first on the reset flag); a paused or no-signal tick
  // does not step, and with the reset flag it starts again at once.
  void fly(const TickRecord& record);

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
