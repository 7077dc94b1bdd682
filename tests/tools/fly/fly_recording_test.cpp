// rcheli-fly on flight recordings: known by the header alone (a raw stream
// flies as before), flown with the recorded mode, the same rows through a
// pipe, and damaged or foreign files refused or flown up to the damage,
// saying where.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record/recording_file.h"
#include "record/replay_driver.h"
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
    const std::string header = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(header.ends_with(",time"), mode.free_flight) << header;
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
  for (const Case& c : {Case{8, 2, "recording format version 2.0; this program reads version 1.x"},
                        Case{30, 'X', "damaged recording header (check failed)"},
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
  const std::size_t header = slurp(path).size() - 50 * kRecordingRecordSize;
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
