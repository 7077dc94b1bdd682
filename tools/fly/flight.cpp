#include "tools/fly/flight.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/stick_frame.h"
#include "model/model.h"
#include "record/mode_codec.h"
#include "record/recording_file.h"
#include "record/replay_driver.h"
#include "sim/exact_tick.h"

namespace rcheli::fly {

namespace {

// One row as the flight leaves it, formatted later.
struct Row {
  std::uint64_t tick = 0;
  RowValues values{};
  TickValues flown;
};

bool all_finite(const RowValues& values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Formats and writes the rows on a second thread while the model flies the
// next ticks: the shortest round-trip form of 38 doubles costs about as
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

  void add(const Row& row) {
    if (filling_ == 0) {
      // Wait for the writer to be done with the block this one reuses.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return handed_ - written_ < kBlocks; });
    }
    Block& block = blocks_[handed_ % kBlocks];
    block.rows[filling_] = row;
    block.count = ++filling_;
    if (filling_ == kBlockRows) hand_over();
  }

 private:
  static constexpr std::size_t kBlockRows = 256;
  static constexpr std::uint64_t kBlocks = 4;
  struct Block {
    std::size_t count = 0;
    std::array<Row, kBlockRows> rows;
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
    RowWriter writer;
    for (;;) {
      std::uint64_t next;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return written_ < handed_ || closed_; });
        if (written_ == handed_) return;
        next = written_;
      }
      const Block& block = blocks_[next % kBlocks];
      for (std::size_t i = 0; i < block.count && !failed(); ++i) {
        const Row& row = block.rows[i];
        writer.format(row.tick, row.values, row.flown);
        if (!writer.write(out_)) {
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

// Where the rows go: every row through the pipeline, or each written and
// flushed at once on a pipe flown as it arrives, or only the last (quiet).
// The header goes out with the first row, so a flight without a tick
// writes nothing.
class RowOutput {
 public:
  RowOutput(std::FILE* out, const FlightOptions& options)
      : out_(out), quiet_(options.quiet), at_once_(options.as_it_arrives) {}

  // Before the first tick: a pipe's reader waits for the header line.
  bool begin() { return !at_once_ || quiet_ || (header() && flush()); }

  void add(const Row& row) {
    if (quiet_) {
      last_ = row;
      return;
    }
    if (!header_written_ && !header()) return;
    if (at_once_) {
      writer_.format(row.tick, row.values, row.flown);
      if (!writer_.write(out_) || !flush()) fail(errno);
      return;
    }
    if (!pipeline_) pipeline_.emplace(out_);
    pipeline_->add(row);
  }

  bool failed() const { return error_ != 0 || (pipeline_ && pipeline_->failed()); }

  // Every row written (quiet: the last); `header_wanted` writes the header
  // even without a row. The errno of the first failed write, else 0.
  int finish(bool header_wanted) {
    if (pipeline_) {
      pipeline_->finish();
      if (pipeline_->failed() && error_ == 0) error_ = pipeline_->error();
    }
    if (quiet_ && last_ && error_ == 0) {
      writer_.format(last_->tick, last_->values, last_->flown);
      if (!writer_.write(out_)) fail(errno);
    }
    if (!quiet_ && header_wanted && !header_written_) header();
    return error_;
  }

  bool header_written() const { return header_written_; }

 private:
  bool header() {
    header_written_ = true;
    if (write_full_csv_header(out_)) return true;
    fail(errno);
    return false;
  }
  bool flush() { return std::fflush(out_) == 0; }
  void fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
  }

  std::FILE* out_;
  const bool quiet_;
  const bool at_once_;
  bool header_written_ = false;
  int error_ = 0;
  RowWriter writer_;
  std::optional<Row> last_;
  std::optional<RowPipeline> pipeline_;
};

// Where the ticks come from: each next() is one tick to fly, as a recording
// holds it.
class TickSource {
 public:
  virtual ~TickSource() = default;
  // False at the end of the input.
  virtual bool next(RecordedTick* tick) = 0;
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

// A transmitter byte stream: frames decoded as the simulator decodes them;
// the exact mode flies the last of every kFramesPerTick frames, free flight
// the newest frame at each tick's line time. The reset switch of the frame
// flown is the tick's reset flag.
class StreamSource final : public TickSource {
 public:
  StreamSource(std::FILE* in, const std::vector<unsigned char>& already_read, bool free_flight,
               FlightResult* result)
      : in_(in), free_flight_(free_flight), result_(result) {
    got_ = std::min(already_read.size(), sizeof chunk_);
    std::copy_n(already_read.begin(), got_, chunk_);
  }

  bool next(RecordedTick* tick) override {
    for (;;) {
      while (at_ < got_) {
        if (!decoder_.feed(chunk_[at_++], &frame_)) continue;
        const std::uint64_t index = result_->frames++;
        if (!due(index)) continue;
        ++ticks_;
        *tick = RecordedTick{};
        tick->frame = frame_;
        tick->flags = (frame_.switches & 1) != 0 ? kTickReset : 0;
        return true;
      }
      at_ = 0;
      got_ = read_some(in_, chunk_, sizeof chunk_, &result_->read_error);
      if (got_ == 0) return false;
    }
  }

 private:
  bool due(std::uint64_t index) const {
    // Free-flight ticks are at least five frames apart, so a frame is due
    // for one at most.
    return free_flight_ ? index == frame_due(ticks_ + 1) : (index + 1) % kFramesPerTick == 0;
  }

  std::FILE* in_;
  const bool free_flight_;
  FlightResult* result_;
  StickFrameDecoder decoder_;
  StickFrame frame_{};
  std::uint64_t ticks_ = 0;  // ticks given
  unsigned char chunk_[1 << 16];
  std::size_t got_ = 0;
  std::size_t at_ = 0;
};

// A flight recording's ticks, up to the end, a cut or the first damage.
class RecordingSource final : public TickSource {
 public:
  explicit RecordingSource(RecordingReader* reader) : reader_(reader) {}
  bool next(RecordedTick* tick) override {
    last_ = reader_->next(tick);
    return last_ == RecordingReader::Status::kTick;
  }
  // How reading ended: kTick when the flight stopped first.
  RecordingReader::Status last() const { return last_; }

 private:
  RecordingReader* reader_;
  RecordingReader::Status last_ = RecordingReader::Status::kTick;
};

// The one flight loop: every tick from the source flown as the live
// simulator flew it, its row handed to the output, the non-finite check,
// the crashes, and the stop at options.ticks or a failed write.
FlightResult fly_ticks(TickSource& source, ReplayDriver& flight, std::FILE* out,
                       const FlightOptions& options) {
  FlightResult result;
  RowOutput rows(out, options);
  if (!rows.begin()) {
    result.write_error = rows.finish(false);
    return result;
  }
  const bool free = flight.mode().free_flight;
  const std::optional<Lesson>& lesson = flight.mode().free.lesson;
  const LessonState& attempt = flight.free_state().lesson;
  if (free && lesson) result.lesson = LessonOutcome{*lesson, attempt.attempts, {}};
  RecordedTick tick;
  Row row;
  while ((!options.ticks || result.ticks < *options.ticks) && !rows.failed() &&
         source.next(&tick)) {
    const FlightPhase before = flight.free_state().phase;
    const std::uint32_t attempts_before = attempt.attempts;
    const LessonScore score_before = attempt.score;
    const int lesson_before = lesson ? lesson->number : 0;
    flight.fly(tick);
    if (free && lesson && lesson->number != lesson_before) {
      // A lesson taken up in flight: the outcome is that of the lesson flown last.
      result.lesson = LessonOutcome{*lesson, attempt.attempts, {}};
    } else if (result.lesson && attempt.attempts != attempts_before) {
      result.lesson->take(score_before);  // a reset ended the attempt before it
    }
    row.tick = ++result.ticks;
    const bool crashed = free && flight.free_state().phase == FlightPhase::crashed;
    if (crashed && before != FlightPhase::crashed && result.crashes.size() < kMaxCrashesKept) {
      result.crashes.push_back({result.ticks, crash_reason(flight.free_state().crash)});
    }
    row.values = row_values(flight.pose().z);
    if (!result.first_non_finite_tick && !all_finite(row.values)) {
      result.first_non_finite_tick = result.ticks;
    }
    row.flown = tick_values(flight.time(), tick.frame, tick.flags, crashed,
                            free ? &flight.mode().free.aids : nullptr);
    if (result.lesson) row.flown.lesson = lesson_values(*lesson, attempt);
    rows.add(row);
  }
  if (result.lesson && result.ticks == 0) result.lesson.reset();  // no lesson was flown
  if (result.lesson) {
    result.lesson->take(attempt.score);
    result.lesson->attempts = attempt.attempts;
  }
  // Asked for no tick, the header alone says the columns.
  result.write_error = rows.finish(options.ticks == 0);
  result.rows_written = rows.header_written();
  return result;
}

}  // namespace

void LessonOutcome::take(const LessonScore& attempt) {
  if (passed()) return;
  if (attempt.result == LessonResult::passed || attempt.longest_ticks > best.longest_ticks) {
    best = attempt;
  }
}

std::string lesson_line(const LessonOutcome& outcome) {
  const double dt = model_constants.dt;
  const LessonScore& best = outcome.best;
  char figures[256];
  std::snprintf(figures, sizeof figures,
                "; longest stretch %.2f s of the %g s needed, %.2f s inside, mean distance "
                "%.2f ft",
                static_cast<double>(best.longest_ticks) * dt, outcome.lesson.hold_seconds,
                static_cast<double>(best.inside_ticks) * dt, best.mean_distance());
  return "lesson " + std::to_string(outcome.lesson.number) +
         (outcome.passed() ? ": passed; " : ": not passed; ") + std::to_string(outcome.attempts) +
         (outcome.attempts == 1 ? " attempt" : " attempts") + figures;
}

std::uint64_t frame_due(std::uint64_t tick) {
  // Integer line time: tick k at k * 55 ms, frame i at i * 1000 / 96 ms.
  const auto tick_ms = static_cast<std::uint64_t>(tick_period_ms());
  return tick * tick_ms * kLineFrameRate / 1000;
}

std::uint64_t frames_for_first_tick(bool free_flight) {
  return free_flight ? frame_due(1) + 1 : kFramesPerTick;
}

FlightResult fly(std::FILE* in, std::FILE* out, const FlightOptions& options) {
  RecordedMode mode;
  if (options.free_flight) {
    mode.free_flight = true;
    mode.free = *options.free_flight;
  } else {
    mode.holds = options.holds;
  }
  ReplayDriver flight(mode);
  if (options.start_z) {
    flight.begin_at(*options.start_z);
  } else {
    flight.begin();
  }
  FlightResult stream;
  StreamSource source(in, options.already_read, mode.free_flight, &stream);
  FlightResult result = fly_ticks(source, flight, out, options);
  result.frames = stream.frames;
  result.read_error = stream.read_error;
  return result;
}

RecordingResult fly_recording(std::FILE* in, const std::string& name, std::FILE* out,
                              const FlightOptions& options) {
  RecordingResult outcome;
  RecordingReader reader(in, name, options.already_read);
  if (!reader.read_header()) {
    outcome.verdict = refused_recording(reader.error());
    return outcome;
  }
  std::string why;
  const auto mode = recorded_mode(reader.header(), &why);
  if (!mode) {
    outcome.verdict = refused_recording(name + ": " + why);
    return outcome;
  }
  ReplayDriver flight(*mode);
  flight.begin();
  RecordingSource source(&reader);
  outcome.flight = fly_ticks(source, flight, out, options);
  outcome.flight.frames = reader.records_read();
  outcome.verdict = recording_end(reader, name, source.last(), "flown");
  return outcome;
}

}  // namespace rcheli::fly
