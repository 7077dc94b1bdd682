// The live simulator's side of the flight recorder: a recording of every
// tick (to --record FILE, or in free flight to the flights folder) and, for
// tests, the state log: RCHELI_STATE_LOG=FILE gets one CSV row of the
// state per tick, the very rows rcheli-fly writes for the recording.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "record/recording_file.h"
#include "record/replay_driver.h"
#include "record/state_row.h"

namespace rcheli {

// Where a live flight is recorded.
struct RecordChoice {
  std::optional<std::filesystem::path> file;  // --record FILE
  bool force = false;           // --force: FILE may be replaced even if it is no recording
  bool flights_folder = false;  // else the flights folder (free flight by default)
};

class LiveRecorder {
 public:
  LiveRecorder() = default;
  LiveRecorder(const LiveRecorder&) = delete;
  LiveRecorder& operator=(const LiveRecorder&) = delete;
  ~LiveRecorder() { finish(); }

  // Gets the recording and the state log ready; nothing is created or
  // replaced until the first tick flies, so a start that fails leaves
  // nothing behind. --record FILE is checked and, when it exists, held
  // (locked) from here on. False, with the reason on `err`, when FILE or
  // the state log cannot be used: the simulator should not start. From
  // here on SIGINT, SIGTERM and SIGHUP finish the recording (every tick
  // and the end mark on the disk) before they end the program.
  bool start(const RecordedMode& mode, const RecordChoice& choice, std::FILE* out, std::FILE* err);

  // One tick: the frame it flew, its kTick* flags and aids and what was
  // changed in flight before it (`changes`), then the state it
  // left (the model's records, the drawn pose's height `render_z` in ft and
  // the model time in s) into the state log. The first tick creates the
  // recording and says on `out` where it goes (a flights folder that cannot
  // be used is said on `err`, and the flight goes on unrecorded). Never
  // waits for the disk but on that first tick; a recording that fails is
  // reported once and stops while the flight goes on.
  void tick(const StickFrame& frame, std::uint8_t flags, std::uint8_t aids, double render_z,
            double time, const TickChanges& changes = {});

  // Writes the rest and the end mark, closes, keeps the newest flights in
  // the flights folder, and says on `out` where the flight was saved and
  // how to watch it again. False when something was not written (already
  // reported).
  bool finish();

  bool recording() const { return writer_ != nullptr; }

 private:
  void begin();          // the first tick's: creates the recording
  bool finish_locked();  // finish() under mutex_

  std::mutex mutex_;  // the ticks against an ending signal's finish
  RecordedMode mode_;
  std::FILE* out_ = stdout;
  std::FILE* err_ = stderr;
  std::unique_ptr<RecordingTarget> target_;      // --record FILE, until the first tick
  std::optional<std::filesystem::path> folder_;  // the flights folder, when recording there
  bool began_ = false;
  std::unique_ptr<RecordingWriter> writer_;
  std::FILE* state_log_ = nullptr;
  bool state_log_failed_ = false;
  std::uint64_t ticks_ = 0;
  RowWriter row_;
};

}  // namespace rcheli
