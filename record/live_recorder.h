// The live simulator's side of the flight recorder: a recording of every
// tick (to --record FILE, or in free flight to the flights folder) and, for
// tests, the state log: RCHELI_STATE_LOG=FILE gets one CSV row of the
// state per tick, the very rows rcheli-fly writes for the recording.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "record/recording_file.h"
#include "record/replay_driver.h"
#include "record/state_row.h"

namespace rcheli {

// Where a live flight is recorded.
struct RecordChoice {
  std::optional<std::filesystem::path> file;  // --record FILE (replaced if it exists)
  bool flights_folder = false;                // else the flights folder (free flight by default)
};

class LiveRecorder {
 public:
  LiveRecorder() = default;
  LiveRecorder(const LiveRecorder&) = delete;
  LiveRecorder& operator=(const LiveRecorder&) = delete;
  ~LiveRecorder() { finish(); }

  // Starts the recording and the state log. False, with the reason on
  // `err`, when --record FILE or the state log cannot be created: the
  // simulator should not start. A flights folder that cannot be used is
  // reported on `err` and the flight goes on unrecorded. Says on `out`
  // where the flight goes.
  bool start(const RecordedMode& mode, const RecordChoice& choice, std::FILE* out, std::FILE* err);

  // One tick: the frame it flew and its kTick* flags, then the state it
  // left (the model's records, the drawn pose's height `render_z` in ft and
  // the model time in s) into the state log. Never waits for the disk; a
  // recording that fails is reported once and stops while the flight goes on.
  void tick(const StickFrame& frame, std::uint8_t flags, std::uint8_t aids, double render_z,
            double time);

  // Writes the rest and closes. False when something was not written
  // (already reported).
  bool finish();

  bool recording() const { return writer_ != nullptr; }

 private:
  RecordedMode mode_;
  std::unique_ptr<RecordingWriter> writer_;
  std::FILE* state_log_ = nullptr;
  bool state_log_failed_ = false;
  std::uint64_t ticks_ = 0;
  RowWriter row_;
};

}  // namespace rcheli
