#include "tools/fly/flight.h"

#include <unistd.h>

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

#include "app/pose.h"
#include "app/tick.h"
#include "link/stick_frame.h"
#include "model/model.h"

namespace rcheli::fly {

const char* const kCsvHeader =
    "tick,collective,longitudinal_cyclic,lateral_cyclic,tail_pitch,u,v,w,p,q,r,x,y,z,phi,theta,"
    "psi,a1,b1,main_thrust,main_induced_velocity,tail_thrust,tail_induced_velocity,total_power,"
    "force_x,force_y,force_z,moment_x,moment_y,moment_z,render_z\n";

namespace {

inline constexpr std::size_t kValueColumns = 30;  // every column after the tick number
using RowValues = std::array<double, kValueColumns>;

// The row's values, in the header's order.
RowValues row_values() {
  const HeliState& s = heli_state;
  const double* c = sim_exchange.controls;
  // clang-format off
  return {c[0], c[1], c[2], c[3], s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta,
          s.psi, main_rotor.a1, main_rotor.b1, main_rotor.thrust, main_rotor.induced_velocity,
          tail_rotor.thrust, tail_rotor.induced_velocity, s.total_power, s.force_x, s.force_y,
          s.force_z, s.moment_x, s.moment_y, s.moment_z, render_pose.z};
  // clang-format on
}

bool all_finite(const RowValues& values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

class RowWriter {
 public:
  void format(std::uint64_t tick, const RowValues& values) {
    used_ = static_cast<std::size_t>(std::to_chars(buffer_, end(), tick).ptr - buffer_);
    for (double v : values) append(v);
    buffer_[used_++] = '\n';
  }
  // False when the row could not be written.
  // A free-flight row: the same columns, then the time.
  void format(std::uint64_t tick, const RowValues& values, double time) {
    format(tick, values);
    --used_;
    append(time);
    buffer_[used_++] = '\n';
  }
  bool write(std::FILE* out) const { return std::fwrite(buffer_, 1, used_, out) == used_; }

 private:
  char* end() { return buffer_ + sizeof buffer_; }
  void append(double v) {
    buffer_[used_++] = ',';
    // Shortest form that reads back as the same double.
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, end(), v).ptr - buffer_);
  }
  // 32 columns of at most 24 characters and their separators.
  char buffer_[32 * 26];
  std::size_t used_ = 0;
};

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

FlightResult fly_free(std::FILE* in, std::FILE* out, const FlightOptions& options) {
  const FreeFlightOptions& free = *options.free_flight;
  FreeFlightState state;
  free_flight_begin(free, &state);
  if (options.start_z) {
    heli_state.z = *options.start_z;
    if (*options.start_z < 0.0) state.phase = FlightPhase::airborne;
    state.current.z = state.previous.z = *options.start_z;
  }
  render_pose = state.current;

  FlightResult result;
  RowWriter row;
  bool write_failed = false;
  if (!options.quiet) {
    const std::string header =
        std::string(kCsvHeader, std::strlen(kCsvHeader) - 1) + "," + kTimeColumn + "\n";
    if (std::fputs(header.c_str(), out) < 0 || (options.as_it_arrives && std::fflush(out) != 0)) {
      result.write_error = errno;
      return result;
    }
  }
  StickFrameDecoder decoder;
  StickFrame frame{};
  unsigned char chunk[1 << 16];
  std::size_t got;
  while ((!options.ticks || result.ticks < *options.ticks) && !write_failed &&
         (got = read_some(in, chunk, sizeof chunk, &result.read_error)) > 0) {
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
        result.crashes.push_back({result.ticks, crash_reason(state)});
      }
      const RowValues values = row_values();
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
    row.format(result.ticks, row_values(), model_time(state.ticks));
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
    if (std::fputs(kCsvHeader, out) == EOF) {
      result.write_error = errno;
      return result;
    }
    rows.emplace(out);
  }
  StickFrameDecoder decoder;
  StickFrame frame{};
  unsigned char chunk[1 << 16];
  std::size_t got;
  while ((!options.ticks || result.ticks < *options.ticks) && !(rows && rows->failed()) &&
         (got = read_some(in, chunk, sizeof chunk, &result.read_error)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      if (!decoder.feed(chunk[i], &frame)) continue;
      // The last of each tick's frames is flown.
      if (++result.frames % kFramesPerTick != 0) continue;
      tick_step(frame);
      ++result.ticks;
      const RowValues values = row_values();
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
    last.format(result.ticks, row_values());
    if (!last.write(out)) result.write_error = errno;
  }
  return result;
}

}  // namespace rcheli::fly
