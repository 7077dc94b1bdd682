// rcheli-fly on flight recordings: known by the header alone (a raw stream
// flies as before), flown with the recorded mode, the same rows through a
// pipe, and damaged or foreign files refused or flown up to the damage,
// saying where.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/model.h"
#include "record/recording_file.h"
#include "record/replay_driver.h"
#include "sim/lesson_flight.h"
#include "sim/stick_range.h"
#include "tests/sim/pilot.h"
#include "tests/support/deadline.h"

namespace rcheli {
namespace {

namespace fs = std::filesystem;

struct FlyRun {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Line `n` (from 0) of the text, split at its commas.
std::vector<std::string> fields(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  std::vector<std::string> out;
  for (std::size_t from = 0;;) {
    const std::size_t comma = line.find(',', from);
    out.push_back(line.substr(from, comma - from));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

class FlyRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fly_recording_test." + std::to_string(::getpid()) + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A recording of `ticks` ticks in `mode`: a climb with a reset press.
  fs::path record(const RecordedMode& mode, int ticks, const char* name = "flight.rcrec") {
    const fs::path path = dir_ / name;
    std::string error;
    auto writer =
        RecordingWriter::create(path, recording_header(mode), RecordingWriter::Create::kReplace,
                                &error, {}, RecordingWriter::Overflow::kWait);
    EXPECT_TRUE(writer) << error;
    for (int i = 0; i < ticks; ++i) {
      RecordedTick t;
      t.frame = StickFrame{{549, 500, i < 10 ? 450 : 562, 514}, i == 30 ? 1 : 0};
      t.flags = i == 30 ? kTickReset : i >= 40 && i < 45 ? kTickPaused : 0;
      writer->append(t);
    }
    EXPECT_TRUE(writer->close());
    return path;
  }

  // rcheli-fly ARGS, for at most the deadline (timeout ends it with 124).
  FlyRun fly(const std::string& args) {
    const std::string command = bounded() + RCHELI_FLY + " " + args + " >" +
                                (dir_ / "out").string() + " 2>" + (dir_ / "err").string();
    const int raw = std::system(command.c_str());
    return FlyRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }

  static std::string bounded() {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(test::wait_limit()).count();
    return "timeout -k 5 " + std::to_string(seconds) + " ";
  }

  void patch(const fs::path& path, std::size_t at, unsigned char byte) {
    std::string bytes = slurp(path);
    bytes[at] = static_cast<char>(byte);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  fs::path dir_;
};

TEST_F(FlyRecordingTest, HelpSaysItReadsRecordings) {
  const FlyRun run = fly("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("recording"), std::string::npos);
}

TEST_F(FlyRecordingTest, FliesEachModeWithItsColumnsOneRowPerTickFromAFileOrAPipe) {
  RecordedMode free;
  free.free_flight = true;
  for (const RecordedMode& mode : {RecordedMode{}, free}) {
    const fs::path path = record(mode, 60);
    const FlyRun run = fly(path.string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(lines(run.out), 61u);  // the header and every tick, paused ones too
    // Both modes have every column; the tick's own say what it flew.
    const std::vector<std::string> header = fields(run.out, 0);
    ASSERT_EQ(header.size(), 55u);
    EXPECT_EQ(header[31], "time");
    EXPECT_EQ(header[34], "channel_2");
    EXPECT_EQ(header[36], "flags");
    for (std::size_t tick = 1; tick <= 60; ++tick) {
      const std::vector<std::string> row = fields(run.out, tick);
      ASSERT_EQ(row.size(), 55u);
      EXPECT_EQ(row[34], tick <= 10 ? "450" : "562") << tick;
      const int flags = tick == 31 ? kTickReset : tick >= 41 && tick <= 45 ? kTickPaused : 0;
      EXPECT_EQ(row[36], std::to_string(flags)) << tick;
      // Model time stands still on the ticks that did not step.
      const std::string time_before = fields(run.out, tick - 1)[31];
      EXPECT_EQ(row[31] == time_before, tick >= 41 && tick <= 45) << tick;
    }
    const FlyRun piped = fly("- <" + path.string());
    EXPECT_EQ(piped.out, run.out);
    const std::string cat = "cat " + path.string() + " | " + bounded() + RCHELI_FLY + " - >" +
                            (dir_ / "cat.out").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cat.c_str()), 0);
    EXPECT_EQ(slurp(dir_ / "cat.out"), run.out);
    const FlyRun last = fly("--quiet --ticks 20 " + path.string());
    EXPECT_EQ(lines(last.out), 1u);
    EXPECT_EQ(last.out.substr(0, 3), "20,");
  }
}

// The double a CSV cell holds, or NaN when it is not one whole.
double cell(const std::string& text) {
  double v = std::nan("");
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  return error == std::errc() && end == text.data() + text.size() ? v : std::nan("");
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// What was changed in flight is flown from its tick on: the wind and the
// gusts change the state from there (and not before), the lesson taken up
// shows in the lesson's columns from its first attempt, and the last line
// is that lesson's.
TEST_F(FlyRecordingTest, ChangesMadeInFlightAreFlownFromTheirTick) {
  RecordedMode mode;
  mode.free_flight = true;
  mode.free.lesson = *find_lesson(1);
  std::string error;
  for (const bool changed : {true, false}) {
    const fs::path path = dir_ / (changed ? "changed.rcrec" : "still.rcrec");
    auto writer =
        RecordingWriter::create(path, recording_header(mode), RecordingWriter::Create::kReplace,
                                &error, {}, RecordingWriter::Overflow::kWait);
    ASSERT_TRUE(writer) << error;
    for (int i = 0; i < 60; ++i) {
      RecordedTick t;
      t.frame = StickFrame{{549, 500, 450, 514}, 0};
      if (changed && i == 20) {
        t.changes.given = kChangeWindSpeed | kChangeGusts;
        t.changes.wind_speed = 14.0;
        t.changes.gusts = 1;
      }
      if (changed && i == 40) {
        t.changes.given = kChangeLesson;
        t.changes.lesson = 2;
      }
      ASSERT_TRUE(writer->append(t));
    }
    ASSERT_TRUE(writer->close());
  }
  const FlyRun run = fly((dir_ / "changed.rcrec").string());
  const FlyRun still = fly((dir_ / "still.rcrec").string());
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(lines(run.out), 61u);  // ticks only: the changes are none
  for (std::size_t tick = 1; tick <= 60; ++tick) {
    SCOPED_TRACE(tick);
    const std::vector<std::string> row = fields(run.out, tick);
    const std::vector<std::string> calm = fields(still.out, tick);
    ASSERT_EQ(row.size(), 55u);
    EXPECT_EQ(row == calm, tick <= 20);  // the record of tick 21 holds the change
    EXPECT_EQ(row[48], tick <= 40 ? "1" : "2");
    if (tick == 41) {
      EXPECT_EQ(row[49], "1");  // the new lesson's first attempt
    }
  }
  EXPECT_EQ(run.err.rfind("lesson 2: not passed; 1 attempt;", 0), 0u) << run.err;
}

// A lesson flown live, as the window flies it, and recorded tick by tick:
// the feedback pilot on the collective of lesson 1 passes it, flies on, a
// few ticks stand paused, a reset begins a second attempt cut short. Flown
// again from the file, every row carries the live score to the last bit,
// and the last line says the lesson was passed, with the passing attempt's
// figures rather than the last one's.
TEST_F(FlyRecordingTest, ALessonRecordedLiveFliesAgainWithTheSameScore) {
  RecordedMode mode;
  mode.free_flight = true;
  mode.free.lesson = *find_lesson(1);
  const Lesson& lesson = *mode.free.lesson;
  const fs::path path = dir_ / "lesson.rcrec";
  const RecordingHeader named = recording_header(mode);
  ASSERT_NE(named.options.find("lesson=1"), std::string::npos) << named.options;
  std::string error;
  auto writer = RecordingWriter::create(path, named, RecordingWriter::Create::kReplace, &error, {},
                                        RecordingWriter::Overflow::kWait);
  ASSERT_TRUE(writer) << error;

  FreeFlightState state;
  free_flight_begin(mode.free, &state);
  testing::PilotHands hands;
  hands.trim[3] = kChannelSpans[3].centre;  // the heading gyro centres the tail
  testing::Pilot pilot(hands);
  testing::PilotGoal goal;
  goal.height = lesson.target.height;
  StickFrame sticks{{549, 500, 450, 514}, 0};
  std::vector<LessonState> live;  // after each record
  LessonScore passing;
  std::size_t passed_at = 0, reset_at = 0;
  const std::size_t kMaxTicks = static_cast<std::size_t>(60.0 / 0.055);
  for (std::size_t k = 0; k < kMaxTicks && (reset_at == 0 || k < reset_at + 200); ++k) {
    RecordedTick record;
    record.aids = recorded_aids(mode.free.aids);
    const bool paused = passed_at != 0 && k >= passed_at + 40 && k < passed_at + 45;
    if (paused) {
      record.frame = sticks;
      record.flags = kTickPaused;
    } else {
      StickFrame frame = sticks;
      if (passed_at != 0 && k == passed_at + 60) frame.switches = 1, reset_at = k;
      const FlownTick flown = free_flight_tick(mode.free, frame, false, &state);
      record.frame = flown.frame;
      record.flags = flown.reset ? kTickReset : 0;
      const HeliState& s = heli_state;
      sticks =
          pilot.step({s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi}, goal);
    }
    ASSERT_TRUE(writer->append(record));
    live.push_back(state.lesson);
    if (passed_at == 0 && state.lesson.score.result == LessonResult::passed) {
      passed_at = k;
      passing = state.lesson.score;
    }
  }
  ASSERT_TRUE(writer->close());
  ASSERT_NE(passed_at, 0u) << "the pilot never passed lesson 1 live";
  ASSERT_NE(reset_at, 0u);
  ASSERT_EQ(live.back().attempts, 2u);
  ASSERT_NE(live.back().score.result, LessonResult::passed);

  const FlyRun run = fly(path.string());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> header = fields(run.out, 0);
  ASSERT_EQ(header.size(), 55u);
  ASSERT_EQ(header[47], "gyro");
  const std::vector<std::string> names = {"lesson",  "attempt", "lesson_result", "inside",
                                          "stretch", "longest", "mean_distance"};
  ASSERT_EQ(std::vector<std::string>(header.begin() + 48, header.end()), names);
  ASSERT_EQ(lines(run.out), live.size() + 1);
  const double dt = model_constants.dt;
  for (std::size_t k = 0; k < live.size(); ++k) {
    SCOPED_TRACE("tick " + std::to_string(k + 1));
    const std::vector<std::string> row = fields(run.out, k + 1);
    ASSERT_EQ(row.size(), 55u);
    const LessonScore& score = live[k].score;
    EXPECT_EQ(row[48], "1");
    EXPECT_EQ(row[49], std::to_string(live[k].attempts));
    const int result = score.result == LessonResult::passed    ? 1
                       : score.result == LessonResult::crashed ? 2
                                                               : 0;
    EXPECT_EQ(row[50], std::to_string(result));
    const double want[] = {static_cast<double>(score.inside_ticks) * dt,
                           static_cast<double>(score.stretch_ticks) * dt,
                           static_cast<double>(score.longest_ticks) * dt, score.mean_distance()};
    for (std::size_t c = 0; c < 4; ++c) {
      ASSERT_TRUE(same_bits(cell(row[51 + c]), want[c])) << names[3 + c] << " " << row[51 + c];
    }
  }
  // The last line of standard error: the lesson's result and the figures
  // of the attempt that passed.
  const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
  char figures[160];
  std::snprintf(figures, sizeof figures, "longest stretch %.2f s of the 15 s needed, %.2f s inside",
                static_cast<double>(passing.longest_ticks) * dt,
                static_cast<double>(passing.inside_ticks) * dt);
  EXPECT_EQ(last.rfind("lesson 1: passed; 2 attempts; ", 0), 0u) << run.err;
  EXPECT_NE(last.find(figures), std::string::npos) << last;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  apply_holds(built_in_holds());
}

TEST_F(FlyRecordingTest, ModeOptionsAreNotTakenForARecording) {
  const fs::path path = record(RecordedMode{}, 5);
  for (const char* option : {"--free-flight", "--holds none", "--start-z -10"}) {
    const FlyRun run = fly(std::string(option) + " " + path.string());
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find("is a flight recording"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(FlyRecordingTest, ForeignOrDamagedHeadersAreRefusedWithTheReason) {
  struct Case {
    std::size_t at;
    unsigned char byte;
    const char* why;
  };
  const std::string newer_major = "recording format version 2." + std::to_string(kRecordingMinor) +
                                  "; this program reads version 1.x";
  for (const Case& c :
       {Case{8, 2, newer_major.c_str()}, Case{30, 'X', "damaged recording header (check failed)"},
        Case{16, 0x55, "damaged recording header (check failed)"}}) {
    const fs::path path = record(RecordedMode{}, 5);
    patch(path, c.at, c.byte);
    const FlyRun run = fly(path.string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(FlyRecordingTest, AnotherTimeStepIsRefused) {
  const fs::path path = dir_ / "other.rcrec";
  RecordingHeader header = recording_header(RecordedMode{});
  header.set_dt(0.02);
  std::string error;
  ASSERT_TRUE(RecordingWriter::create(path, header, RecordingWriter::Create::kReplace, &error));
  const FlyRun run = fly(path.string());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("time step of 0.02 s"), std::string::npos) << run.err;
}

TEST_F(FlyRecordingTest, DamageIsFlownUpToAndSaidWhereACutIsNoFailure) {
  const fs::path path = record(RecordedMode{}, 50);
  const std::size_t header = slurp(path).size() - 51 * kRecordingRecordSize;  // and the end mark
  // A flipped bit in record 20.
  const fs::path damaged = record(RecordedMode{}, 50, "damaged.rcrec");
  patch(damaged, header + 20 * kRecordingRecordSize + 5, 0xFF);
  FlyRun run = fly(damaged.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines(run.out), 21u);
  EXPECT_NE(run.err.find("damaged record (check failed) (record 20 at byte " +
                         std::to_string(header + 20 * kRecordingRecordSize) + ")"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("flown up to there"), std::string::npos);
  // The first rows are the whole recording's.
  const FlyRun whole = fly(path.string());
  EXPECT_EQ(whole.out.substr(0, run.out.size()), run.out);

  // Cut inside record 33, as a crash leaves it.
  fs::resize_file(path, header + 33 * kRecordingRecordSize + 7);
  run = fly(path.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(lines(run.out), 34u);
  EXPECT_NE(run.err.find("cut short inside a record"), std::string::npos) << run.err;
}

TEST_F(FlyRecordingTest, OneVerdictOnDamagedOrEmptyFilesBeforeAnyOutput) {
  const fs::path whole = record(RecordedMode{}, 5);
  const std::string bytes = slurp(whole);
  const std::size_t header = bytes.size() - 6 * kRecordingRecordSize;  // 5 ticks, the end mark
  const auto write = [&](const char* name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  };
  std::string one = bytes, two = bytes, three = bytes;
  one[3] = 'X';                 // one byte of the magic damaged
  two[0] = 0x0D, two[6] = 'Y';  // two, the first a frame's sync byte
  three[1] = three[2] = three[4] = 'Z';
  struct Case {
    std::string path;
    int status;
    const char* says;  // empty: flies as a raw stream
  };
  const Case cases[] = {
      {write("one.rcrec", one), 2, "a damaged flight recording"},
      {write("two.rcrec", two), 2, "a damaged flight recording"},
      {write("short.rcrec", bytes.substr(0, 5)), 2, "a damaged flight recording"},
      {record(RecordedMode{}, 0, "header.rcrec").string(), 1,
       "a recording with no ticks, its header only"},
      {write("cut0.rcrec", bytes.substr(0, header + 7)), 1, "cut short inside a record"},
      // Three bytes off: nothing like a recording, so a stream (without a tick).
      {write("three.rcrec", three), 1, "fewer than the 3 of one tick"},
      {write("frame.bin", std::string("\x0D\x02\x26\x01\xF4\x01\xC2\x02\x02\x00", 10)), 1,
       "holds 1 frames, fewer than the 3 of one tick"},
  };
  for (const Case& c : cases) {
    const FlyRun run = fly(c.path);
    EXPECT_EQ(run.status, c.status) << c.path << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.path << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.path;  // no CSV header before the error
  }
  // The free-flight stream's first tick needs more frames.
  const FlyRun free = fly("--free-flight " + cases[6].path);
  EXPECT_EQ(free.status, 1);
  EXPECT_NE(free.err.find("fewer than the 6 of one tick"), std::string::npos) << free.err;
  // Asked for no tick, the header alone says the columns.
  const FlyRun none = fly("--ticks 0 " + whole.string());
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(lines(none.out), 1u);
}

TEST_F(FlyRecordingTest, BytesFromTheFileReachTheTerminalEscaped) {
  // A crafted options word and a file name with a terminal's control codes.
  const fs::path path = dir_ / "x\x1b]0;NAME\x07.rcrec";
  RecordingHeader header = recording_header(RecordedMode{});
  std::string error;
  ASSERT_TRUE(RecordingWriter::create(path, header, RecordingWriter::Create::kReplace, &error))
      << error;
  std::string bytes = slurp(path);
  const std::string word = "holds=w,r";
  const std::size_t at = bytes.find(word);
  ASSERT_NE(at, std::string::npos);
  const std::string crafted = "x=\x1b]0;PW\x07";
  ASSERT_EQ(crafted.size(), word.size());  // the header's sizes stay true
  bytes.replace(at, word.size(), crafted);
  // The header's check made true again, so only the word is wrong.
  const std::size_t checked = bytes.size() - kRecordingRecordSize - 4;  // before the end mark
  const std::uint32_t crc =
      crc32(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), checked));
  for (int i = 0; i < 4; ++i) bytes[checked + i] = static_cast<char>(crc >> (8 * i));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  for (const char* option : {"", "--info "}) {
    const FlyRun run = fly(std::string(option) + "'" + path.string() + "'");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x=\\x1b]0;PW\\x07"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x\\x1b]0;NAME\\x07.rcrec"), std::string::npos) << run.err;
  }
}

TEST_F(FlyRecordingTest, InfoSaysWhatTheFileIs) {
  RecordedMode free;
  free.free_flight = true;
  const fs::path path = record(free, 3);
  const FlyRun run = fly("--info " + path.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "kind: recording\nversion: 1." + std::to_string(kRecordingMinor) +
                         "\ntime_step: 0.055\noptions: " + recording_header(free).options + "\n");
  std::ofstream(dir_ / "raw", std::ios::binary) << std::string("\x0D\x02\x26", 3);
  EXPECT_EQ(fly("--info " + (dir_ / "raw").string()).out, "kind: stream\n");
}

TEST_F(FlyRecordingTest, ARawStreamStillFliesAsBefore) {
  // Two ticks of frames: the first bytes are a frame's, never a recording's.
  std::string stream;
  for (int i = 0; i < 6; ++i) stream += std::string("\x0D\x02\x26\x01\xF4\x01\xC2\x02\x02\x00", 10);
  std::ofstream(dir_ / "raw", std::ios::binary) << stream;
  const FlyRun run = fly((dir_ / "raw").string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines(run.out), 3u);
}

}  // namespace
}  // namespace rcheli
