#include "tools/fly/flight.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/stick_frame.h"
#include "model/model.h"
#include "record/recording_file.h"
#include "record/replay_driver.h"
#include "record/state_row.h"
#include "sim/exact_tick.h"
#include "sim/pose.h"

namespace rcheli::fly {

namespace {

bool all_finite(const RowValues& values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Formats and writes the rows on a second thread while the model flies the
// next ticks: the shortest round-trip form of 30 doubles costs about as
// much as the tick that made them. Rows are handed over in blocks and go
// out in order; everything is written when the pipeline is destroyed.
class RowPipeline {
 public:
  explicit RowPipeline(std::FILE* out)
      : out_(out), blocks_(kBlocks), writer_([this] { write_blocks(); }) {}
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;
  ~RowPipeline() { finish(); }

  // Writes every row handed over and ends the writer; nothing may be added after.
  void finish() {
    if (!writer_.joinable()) return;
    hand_over();
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }

  // A row could not be written: the flight need not go on.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  int error() const { return error_; }

  void add(std::uint64_t tick, const RowValues& values) {
    if (filling_ == 0) {
      // Wait for the writer to be done with the block this one reuses.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return handed_ - written_ < kBlocks; });
    }
    Block& block = blocks_[handed_ % kBlocks];
    block.ticks[filling_] = tick;
    block.values[filling_] = values;
    block.rows = ++filling_;
    if (filling_ == kBlockRows) hand_over();
  }

 private:
  static constexpr std::size_t kBlockRows = 256;
  static constexpr std::uint64_t kBlocks = 4;
  struct Block {
    std::size_t rows = 0;
    std::array<std::uint64_t, kBlockRows> ticks;
    std::array<RowValues, kBlockRows> values;
  };

  void hand_over() {
    if (filling_ == 0) return;
    {
      const std::lock_guard lock(mutex_);
      ++handed_;
    }
    changed_.notify_all();
    filling_ = 0;
  }

  void write_blocks() {
    RowWriter row;
    for (;;) {
      std::uint64_t next;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return written_ < handed_ || closed_; });
        if (written_ == handed_) return;
        next = written_;
      }
      const Block& block = blocks_[next % kBlocks];
      for (std::size_t i = 0; i < block.rows && !failed(); ++i) {
        row.format(block.ticks[i], block.values[i]);
        if (!row.write(out_)) {
          error_ = errno;
          failed_.store(true, std::memory_order_relaxed);
        }
      }
      {
        const std::lock_guard lock(mutex_);
        ++written_;
      }
      changed_.notify_all();
    }
  }

  std::FILE* out_;
  std::vector<Block> blocks_;
  std::size_t filling_ = 0;  // rows in the block being filled (producer only)
  std::mutex mutex_;         // guards handed_, written_ and closed_
  std::condition_variable changed_;
  std::uint64_t handed_ = 0;   // blocks handed to the writer
  std::uint64_t written_ = 0;  // blocks the writer has written
  bool closed_ = false;        // no more blocks will come
  std::atomic<bool> failed_{false};
  int error_ = 0;       // errno of the failed write; read after failed_ is seen
  std::thread writer_;  // last: it starts on the members above
};

// Takes what the stream has now, up to `size` bytes, waiting only when it
// has nothing: fread would wait for a whole chunk, so a pipe kept open
// would hold back ticks that have already arrived. 0 at the end, or on an
// error, whose errno goes to *error.
std::size_t read_some(std::FILE* in, unsigned char* buffer, std::size_t size, int* error) {
  const int fd = fileno(in);
  if (fd < 0) {  // a stream without a descriptor (in memory) never waits
    const std::size_t got = std::fread(buffer, 1, size, in);
    if (got == 0 && std::ferror(in)) *error = errno;
    return got;
  }
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      *error = errno;
      return 0;
    }
  }
}

// read_some after the bytes already read, which come first.
class Input {
 public:
  Input(std::FILE* in, const std::vector<unsigned char>& already_read)
      : in_(in), prefix_(already_read) {}
  std::size_t read(unsigned char* buffer, std::size_t size, int* error) {
    if (!prefix_.empty()) {
      const std::size_t n = std::min(size, prefix_.size());
      std::copy(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(n), buffer);
      prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(n));
      return n;
    }
    return read_some(in_, buffer, size, error);
  }

 private:
  std::FILE* in_;
  std::vector<unsigned char> prefix_;
};

FlightResult fly_free(std::FILE* in, std::FILE* out, const FlightOptions& options) {
  const FreeFlightOptions& free = *options.free_flight;
  FreeFlightState state;
  free_flight_begin(free, &state);
  if (options.start_z) {
    heli_state.z = *options.start_z;
    if (*options.start_z < 0.0) state.phase = FlightPhase::airborne;
    state.current.z = *options.start_z;
  }
  render_pose = state.current;

  FlightResult result;
  RowWriter row;
  bool write_failed = false;
  if (!options.quiet) {
    if (!write_csv_header(out, true) || (options.as_it_arrives && std::fflush(out) != 0)) {
      result.write_error = errno;
      return result;
    }
  }
  StickFrameDecoder decoder;
  StickFrame frame{};
  Input input(in, options.already_read);
  unsigned char chunk[1 << 16];
  std::size_t got;
  while ((!options.ticks || result.ticks < *options.ticks) && !write_failed &&
         (got = input.read(chunk, sizeof chunk, &result.read_error)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      if (!decoder.feed(chunk[i], &frame)) continue;
      const std::uint64_t index = result.frames++;
      // Ticks are at least five frames apart, so a frame is due for one at most.
      if (index != frame_due(result.ticks + 1)) continue;
      const FlightPhase before = state.phase;
      free_flight_tick(free, frame, false, &state);
      ++result.ticks;
      render_pose = state.current;
      if (state.phase == FlightPhase::crashed && before != FlightPhase::crashed &&
          result.crashes.size() < kMaxCrashesKept) {
        result.crashes.push_back({result.ticks, crash_reason(state.crash)});
      }
      const RowValues values = row_values(render_pose.z);
      if (!result.first_non_finite_tick && !all_finite(values)) {
        result.first_non_finite_tick = result.ticks;
      }
      if (!options.quiet) {
        row.format(result.ticks, values, model_time(state.ticks));
        write_failed = !row.write(out) || (options.as_it_arrives && std::fflush(out) != 0);
        if (write_failed) {  // the reader has gone: stop flying for nobody
          result.write_error = errno;
          break;
        }
      }
      if (options.ticks && result.ticks == *options.ticks) break;
    }
  }
  if (options.quiet && result.ticks > 0) {
    row.format(result.ticks, row_values(render_pose.z), model_time(state.ticks));
    if (!row.write(out)) result.write_error = errno;
  }
  return result;
}

}  // namespace

std::uint64_t frame_due(std::uint64_t tick) {
  // Integer line time: tick k at k * 55 ms, frame i at i * 1000 / 96 ms.
  const auto tick_ms = static_cast<std::uint64_t>(tick_period_ms());
  return tick * tick_ms * kLineFrameRate / 1000;
}

FlightResult fly(std::FILE* in, std::FILE* out, const FlightOptions& options) {
  if (options.free_flight) return fly_free(in, out, options);
  apply_holds(options.holds);
  model_setup();
  render_pose = RenderPose{};
  if (options.start_z) heli_state.z = *options.start_z;

  FlightResult result;
  std::optional<RowPipeline> rows;
  if (!options.quiet) {
    if (!write_csv_header(out, false)) {
      result.write_error = errno;
      return result;
    }
    rows.emplace(out);
  }
  StickFrameDecoder decoder;
  StickFrame frame{};
  Input input(in, options.already_read);
  unsigned char chunk[1 << 16];
  std::size_t got;
  while ((!options.ticks || result.ticks < *options.ticks) && !(rows && rows->failed()) &&
         (got = input.read(chunk, sizeof chunk, &result.read_error)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      if (!decoder.feed(chunk[i], &frame)) continue;
      // The last of each tick's frames is flown.
      if (++result.frames % kFramesPerTick != 0) continue;
      tick_step(frame);
      ++result.ticks;
      const RowValues values = row_values(render_pose.z);
      if (!result.first_non_finite_tick && !all_finite(values)) {
        result.first_non_finite_tick = result.ticks;
      }
      if (rows) rows->add(result.ticks, values);
      if (options.ticks && result.ticks == *options.ticks) break;
    }
  }
  if (rows) {
    rows->finish();  // every row written
    if (rows->failed()) result.write_error = rows->error();
  }
  if (options.quiet && result.ticks > 0) {
    RowWriter last;
    last.format(result.ticks, row_values(render_pose.z));
    if (!last.write(out)) result.write_error = errno;
  }
  return result;
}

RecordingResult fly_recording(std::FILE* in, const std::string& name, std::FILE* out,
                              const FlightOptions& options) {
  RecordingResult outcome;
  FlightResult& result = outcome.flight;
  RecordingReader reader(in, name, options.already_read);
  if (!reader.read_header()) {
    outcome.refused = true;
    outcome.problem = reader.error();
    return outcome;
  }
  std::string why;
  const auto mode = recorded_mode(reader.header(), &why);
  if (!mode) {
    outcome.refused = true;
    outcome.problem = name + ": " + why;
    return outcome;
  }
  ReplayDriver flight(*mode);
  flight.begin();
  const bool free = mode->free_flight;
  if (!options.quiet && !write_csv_header(out, free)) {
    result.write_error = errno;
    return outcome;
  }
  RowWriter row;
  const auto format = [&] {
    const RowValues values = row_values(flight.pose().z);
    if (!result.first_non_finite_tick && !all_finite(values)) {
      result.first_non_finite_tick = result.ticks;
    }
    if (free) {
      row.format(result.ticks, values, flight.time());
    } else {
      row.format(result.ticks, values);
    }
  };
  RecordedTick record;
  RecordingReader::Status status = RecordingReader::Status::kTick;
  while ((!options.ticks || result.ticks < *options.ticks) &&
         (status = reader.next(&record)) == RecordingReader::Status::kTick) {
    const FlightPhase before = flight.free_state().phase;
    flight.fly(record);
    ++result.ticks;
    ++result.frames;
    if (free && flight.free_state().phase == FlightPhase::crashed &&
        before != FlightPhase::crashed && result.crashes.size() < kMaxCrashesKept) {
      result.crashes.push_back({result.ticks, crash_reason(flight.free_state().crash)});
    }
    if (options.quiet) continue;
    format();
    if (!row.write(out)) {
      result.write_error = errno;
      return outcome;
    }
  }
  if (options.quiet && result.ticks > 0) {
    format();
    if (!row.write(out)) result.write_error = errno;
  }
  if (status == RecordingReader::Status::kReadError) {
    result.read_error = errno != 0 ? errno : EIO;
  }
  if (status != RecordingReader::Status::kTick && status != RecordingReader::Status::kEnd) {
    outcome.problem = reader.error();
    outcome.cut_short = status == RecordingReader::Status::kTruncated;
  }
  return outcome;
}

}  // namespace rcheli::fly
