// rcheli-tx end to end: the program runs as a child process, and the test
// plays the simulator's side through the serial port code.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "link/serial_port.h"
#include "link/stick_frame.h"
#include "record/recording_file.h"
#include "tests/link/pty_fixture.h"
#include "tests/tools/tx/tx_process.h"

namespace rcheli {
namespace {

using test::TxProcess;
using Clock = std::chrono::steady_clock;

class RcheliTxTest : public ::testing::Test {
 protected:
  std::filesystem::path com(int n) const { return folder_.ports() / ("COM" + std::to_string(n)); }
  std::filesystem::path file(const std::string& name) const { return folder_.root() / name; }

  // Starts the program, checks its first line and opens the port it names.
  PortHandle start(TxProcess& tx, int expected_com = 1) {
    const std::string line = tx.first_line();
    EXPECT_EQ(line, "COM" + std::to_string(expected_com));
    EXPECT_TRUE(std::filesystem::is_symlink(com(expected_com)));
    const PortHandle port = open_stick_port(expected_com);
    EXPECT_GE(port, 3);
    return port;
  }

  bool ports_empty() const { return std::filesystem::is_empty(folder_.ports()); }

  test::TempPortFolder folder_;
};

std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(RcheliTxTest, SendsTheFixedSticksItIsToldAndRecordsThem) {
  TxProcess tx({"--sticks", "3341,0,65535,0x0D", "--switch", "0x0D", "--count", "30", "--rate",
                "400", "--record", file("sent.bin").string()});
  const PortHandle port = start(tx);
  for (int i = 0; i < 30; ++i) {
    const auto frame = test::next_frame(port);
    ASSERT_TRUE(frame) << "frame " << i;
    EXPECT_EQ(frame->channel[0], 3341);
    EXPECT_EQ(frame->channel[1], 0);
    EXPECT_EQ(frame->channel[2], 65535);
    EXPECT_EQ(frame->channel[3], 13);
    EXPECT_EQ(frame->switches, 13);
  }
  EXPECT_EQ(tx.wait(), 0);
  EXPECT_TRUE(ports_empty()) << "the link outlived the program";
  const auto sent = slurp(file("sent.bin"));
  ASSERT_EQ(sent.size(), 300u);
  EXPECT_EQ(
      std::vector<std::uint8_t>(sent.begin(), sent.begin() + 10),
      (std::vector<std::uint8_t>{0x0D, 0x0D, 0x0D, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x0D, 0x0D}));
  close_port(port);
}

// Seconds from `began` until `count` frames have come, or -1 if they do
// not. A loaded machine makes frames late, never early: the time can only
// be longer than the rate gives, so only that bound is checked here (the
// rate itself is the benchmark's, bench/flight_cost.sh).
double seconds_to_frames(PortHandle port, int count, Clock::time_point began) {
  for (int i = 0; i < count; ++i) {
    if (!test::next_frame(port)) return -1;
  }
  return std::chrono::duration<double>(Clock::now() - began).count();
}

TEST_F(RcheliTxTest, DefaultsToNeutralSticksAtTheLineRate) {
  const auto began = Clock::now();
  TxProcess tx({"--count", "60"});
  const PortHandle port = start(tx);
  const auto frame = test::next_frame(port);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->channel[0], 550);
  EXPECT_EQ(frame->channel[1], 500);
  EXPECT_EQ(frame->channel[2], 450);
  EXPECT_EQ(frame->channel[3], 500);
  EXPECT_EQ(frame->switches, 0);
  // 96 frames/s: the 60th frame leaves 59 / 96 = 0.61 s after the first.
  // A wrong rate (e.g. 960 bytes as frames, or no pacing) is far faster.
  EXPECT_GE(seconds_to_frames(port, 59, began), 59.0 / 96.0);
  EXPECT_EQ(tx.wait(), 0);
  close_port(port);
}

TEST_F(RcheliTxTest, KeepsTheRateItIsTold) {
  const auto began = Clock::now();
  TxProcess tx({"--rate", "250", "--count", "150"});
  const PortHandle port = start(tx);
  EXPECT_GE(seconds_to_frames(port, 150, began), 149.0 / 250.0);
  EXPECT_EQ(tx.wait(), 0);
  close_port(port);
}

TEST_F(RcheliTxTest, PlaysAScriptInOrderAndEnds) {
  std::ofstream(file("steps.txt")) << "# seconds c0 c1 c2 c3 switch\n"
                                      "0    100 200 300 400\n"
                                      "0.1  101 201 301 401 1\n"
                                      "0.2  102 202 302 402\n"
                                      "0.3  102 202 302 402\n";
  TxProcess tx({"--script", file("steps.txt").string(), "--rate", "200"});
  const PortHandle port = start(tx);
  std::vector<int> seen;  // channel 0 of each frame, runs collapsed
  std::vector<int> run_length;
  // Every frame until the program has ended and no more come: 0.3 s at 200
  // frames a second is about 60.
  const test::Deadline deadline;
  for (int i = 0; i < 1000 && !deadline.passed(); ++i) {
    const auto frame = test::next_frame(port, test::Deadline(std::chrono::milliseconds(100)));
    if (!frame) {
      if (tx.ended()) break;
      continue;
    }
    const int step = frame->channel[0] - 100;
    ASSERT_GE(step, 0);
    ASSERT_LE(step, 2);
    EXPECT_EQ(frame->channel[3], 400 + step);
    EXPECT_EQ(frame->switches, step == 1 ? 1 : 0);
    if (seen.empty() || seen.back() != step) {
      seen.push_back(step);
      run_length.push_back(0);
    }
    ++run_length.back();
  }
  EXPECT_TRUE(tx.ended());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  // 0.1 s per step at 200 frames/s is about 20 frames (the last step ends
  // with its own time, one frame more); a loaded machine sends fewer, never
  // more. The steps' lengths in frames are checked exactly offline.
  for (int n : run_length) EXPECT_LE(n, 26);
  EXPECT_EQ(tx.wait(), 0);
  EXPECT_TRUE(ports_empty());
  close_port(port);
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Whatever the bytes, and a stream shorter than the few bytes read first to
// tell it from a flight recording.
TEST_F(RcheliTxTest, ReplaysRawBytesAsTheyAre) {
  std::vector<std::uint8_t> stream = {0x42, 0x0D, 0x0A, 0x00, 0x11, 0x13, 0x03, 0xFF};
  for (int i = 0; i < 49; ++i) stream.push_back(static_cast<std::uint8_t>(i * 37));
  for (const std::vector<std::uint8_t>& bytes : {stream, std::vector<std::uint8_t>{0x89, 'R', 0}}) {
    write_file(file("in.bin"), bytes);
    TxProcess tx({"--replay", file("in.bin").string(), "--record", file("out.bin").string(),
                  "--rate", "400"});
    const PortHandle port = start(tx);
    EXPECT_EQ(test::read_bytes(port, bytes.size()), bytes);
    EXPECT_EQ(tx.wait(), 0);
    EXPECT_EQ(slurp(file("out.bin")), bytes);
    close_port(port);
  }
}

TEST_F(RcheliTxTest, EndsOnTerminationAndRemovesItsLink) {
  TxProcess tx({"--com", "9"});
  const PortHandle port = start(tx, 9);
  ASSERT_TRUE(test::next_frame(port));
  tx.signal(SIGTERM);
  EXPECT_EQ(tx.wait(), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(com(9)));
  close_port(port);
}

// A transmitter killed with SIGKILL leaves its link; one started again
// takes it over, and a simulator waiting on the link reopens it and flies on
// the new one. Either the simulator has already dropped the dead device, so
// the new pseudo-terminal usually gets the old number and the stale link
// looks live; or it still holds the old one, so the new one gets another
// number and the reopen must follow the link to where it points now.
TEST_F(RcheliTxTest, ASimulatorWaitingOnItsLinkPicksUpARestartedTransmitter) {
  for (const bool dropped_first : {true, false}) {
    TxProcess first({"--sticks", "1,1,1,1"});
    const PortHandle port = start(first);
    ASSERT_EQ(test::next_frame(port)->channel[0], 1);
    const auto old_target = std::filesystem::read_symlink(com(1));
    first.signal(SIGKILL);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
    if (dropped_first) {
      const test::Deadline deadline;
      while (wait_port(port, 50) != -1 && !deadline.passed()) {
      }
    }
    TxProcess second({"--sticks", "2,2,2,2"});
    EXPECT_EQ(second.first_line(), "COM1") << dropped_first;
    if (!dropped_first) {
      EXPECT_NE(std::filesystem::read_symlink(com(1)), old_target);
    }
    bool picked_up = false;
    const test::Deadline deadline;
    while (!picked_up && !deadline.passed()) {
      const auto frame = test::next_frame(port, deadline);
      picked_up = frame && frame->channel[0] == 2;
    }
    EXPECT_TRUE(picked_up) << dropped_first;
    second.signal(SIGTERM);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(ports_empty());
    close_port(port);
  }
}

TEST_F(RcheliTxTest, BadInputIsRefusedClearly) {
  std::ofstream(file("bad.txt")) << "0 550 500 450 500\n"
                                    "# fine so far\n"
                                    "0.5 550 500 450\n";
  // A flight recording is known by its magic, whatever follows.
  std::vector<std::uint8_t> recording(std::begin(kRecordingMagic), std::end(kRecordingMagic));
  recording.resize(64, 0x0D);
  write_file(file("flight.rcrec"), recording);
  // Status 2, a wrong command line: the whole line is "rcheli-tx: ", what
  // `says` and "; try --help", in the words rcheli --port has. Else `says`
  // is in what it said.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--script", file("bad.txt").string()}, 1, "bad.txt line 3: expected"},
      {{"--script", file("missing.txt").string()}, 1, "cannot read the script"},
      {{"--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"--sticks", "1,2,3"}, 2, "--sticks: '1,2,3' is not four counts C0,C1,C2,C3"},
      {{"--switch", "300"}, 2, "--switch: '300' is not a whole number from 0 to 255"},
      {{"--com", "256"}, 2, "--com: '256' is not a whole number from 1 to 255"},
      {{"--com", "0"}, 2, "--com: '0' is not a whole number from 1 to 255"},
      {{"--com", "-1"}, 2, "--com: '-1' is not a whole number from 1 to 255"},
      {{"--com"}, 2, "--com needs N"},
      {{"--count", "-1"}, 2, "--count: '-1' is not a whole number, 0 or more"},
      {{"--rate", "0"}, 2, "--rate: '0' is not a number from 0.001 to 10000"},
      {{"--rate", "nan"}, 2, "--rate: 'nan' is not a number from 0.001 to 10000"},
      {{"--keyboard"}, 1, "needs a terminal"},
      {{"--keyboard", "--script", file("bad.txt").string()},
       2,
       "--script cannot be used with --keyboard"},
      {{"--replay", file("missing.bin").string()}, 1, "cannot read the replay file"},
      {{"--replay", file("flight.rcrec").string()},
       1,
       "flight.rcrec is a flight recording, not a raw byte stream; to watch it: rcheli --replay "},
      {{"--offline"}, 2, "--offline needs --record"},
      {{"--offline", "--record", file("x.bin").string()},
       2,
       "--offline with fixed sticks needs --count N"},
      {{"--offline", "--keyboard", "--record", file("x.bin").string()},
       2,
       "--keyboard cannot be used with --offline"},
  };
  for (const auto& c : cases) {
    TxProcess tx(c.args);
    EXPECT_EQ(tx.first_line(), "") << c.args[0];
    EXPECT_EQ(tx.wait(), c.status) << c.args[0];
    const std::string said = tx.error_text();
    if (c.status == 2) {
      EXPECT_EQ(said, std::string("rcheli-tx: ") + c.says + "; try --help\n");
    } else {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
  }
  EXPECT_TRUE(ports_empty());
}

// Scripts ask the program for the per-user folder rather than repeat its rule.
TEST_F(RcheliTxTest, PrintsThePerUserFolderAndTakesNoPort) {
  TxProcess tx({"--config-folder"});
  EXPECT_EQ(tx.first_line(), (folder_.root() / "rcheli").string());
  EXPECT_EQ(tx.wait(), 0);
  EXPECT_TRUE(ports_empty());
  TxProcess both({"--config-folder", "--keyboard"});
  EXPECT_EQ(both.wait(), 2);
  EXPECT_NE(both.error_text().find("cannot be used with"), std::string::npos) << both.error_text();
}

TEST_F(RcheliTxTest, OfflineWritesTheScriptsFramesWithoutAPort) {
  // 0.5 s of one position, then another until 1 s, at 10 frames a second.
  std::ofstream(file("s.txt")) << "0 100 200 300 400\n0.5 0x0D 5 6 7 1\n1.0 0 0 0 0\n";
  TxProcess tx({"--offline", "--script", file("s.txt").string(), "--rate", "10", "--record",
                file("rec.bin").string()});
  EXPECT_EQ(tx.first_line(), "");  // no COM number: there is no port
  EXPECT_EQ(tx.wait(), 0);
  EXPECT_TRUE(ports_empty());
  const auto bytes = slurp(file("rec.bin"));
  ASSERT_EQ(bytes.size(), 110u);  // frames at 0.0 .. 1.0 s, the last step's time included
  StickFrameDecoder decoder;
  std::vector<StickFrame> frames;
  StickFrame f{};
  for (std::uint8_t b : bytes) {
    if (decoder.feed(b, &f)) frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames[4].channel[3], 400);
  EXPECT_EQ(frames[4].switches, 0);
  EXPECT_EQ(frames[5].channel[0], 13);
  EXPECT_EQ(frames[5].switches, 1);
  EXPECT_EQ(frames[10].channel[1], 0);
}

// Lowers this process's file size limit while programs are started, so
// that they inherit it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

TEST_F(RcheliTxTest, OfflineWritesExactlyTheFramesCounted) {
  for (const std::uint64_t count : {1u, 7u, 96u}) {
    TxProcess tx(
        {"--offline", "--count", std::to_string(count), "--record", file("n.bin").string()});
    EXPECT_EQ(tx.wait(), 0);
    EXPECT_EQ(std::filesystem::file_size(file("n.bin")), 10 * count) << count;
  }
}

// A mistyped time or count cannot fill the disk: it is refused before the
// file is made. The file size limit only keeps a regression from filling it.
TEST_F(RcheliTxTest, OfflineRefusesMoreThanItsFrameLimit) {
  std::ofstream(file("long.txt")) << "0 550 500 450 500\n1e9 550 500 450 500\n";
  std::ofstream(file("day.txt")) << "0 550 500 450 500\n86400 550 500 450 500\n";
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--script", file("long.txt").string()}, "the script runs to 1e+09 s"},
      {{"--script", file("day.txt").string(), "--rate", "200"}, "at most 10000000 frames"},
      {{"--count", "10000001"}, "--count 10000001 is more than the 10000000 frames"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--offline", "--record", file("big.bin").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const FileSizeLimit limit(1 << 20);
    TxProcess tx(args);
    EXPECT_EQ(tx.wait(), 2) << c.says;
    const std::string said = tx.error_text();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(file("big.bin"))) << c.says;
  }
  // A script within the limit is written.
  std::ofstream(file("short.txt")) << "0 550 500 450 500\n0.5 550 500 450 500\n";
  TxProcess fine(
      {"--offline", "--script", file("short.txt").string(), "--record", file("fine.bin").string()});
  EXPECT_EQ(fine.wait(), 0);
}

// Every write of the record file is checked: a full device or a file size
// limit ends the program with the file's name, the reason and status 1, live
// or offline, and a live one still removes its link.
TEST_F(RcheliTxTest, RecordWriteErrorsAreReportedWithTheFileName) {
  std::filesystem::path full = "/dev/full";
  if (!std::filesystem::is_character_file(full)) {
    full = file("full");
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) full.clear();
  }
  struct Case {
    std::vector<std::string> args;
    std::filesystem::path record;
    rlim_t size_limit;
    const char* reason;
  };
  std::vector<Case> cases = {
      {{"--offline", "--count", "1000"}, file("capped.bin"), 4096, "File too large"},
      {{"--count", "20", "--rate", "400"}, file("capped-live.bin"), 100, "File too large"},
  };
  if (!full.empty()) {
    cases.push_back({{"--offline", "--count", "1000"}, full, RLIM_INFINITY, "No space left"});
    cases.push_back({{"--count", "20", "--rate", "400"}, full, RLIM_INFINITY, "No space left"});
  } else {
    std::cout << "no /dev/full and no way to make one: only the file size limit is tried\n";
  }
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--record", c.record.string()});
    std::optional<FileSizeLimit> limit;
    if (c.size_limit != RLIM_INFINITY) limit.emplace(c.size_limit);
    TxProcess tx(args);
    limit.reset();
    EXPECT_EQ(tx.wait(), 1) << c.record << " " << c.args[0];
    const std::string said = tx.error_text();
    EXPECT_NE(said.find("cannot write the record file " + c.record.string() + ": " + c.reason),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::filesystem::is_symlink(com(1))) << said;
  }
}

// On a terminal the live status line is ended before any later message, an
// error included, so that the message starts a line of its own.
TEST_F(RcheliTxTest, TheStatusLineEndsBeforeTheNextMessage) {
  test::Pty terminal;
  const int tty = ::open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  std::optional<FileSizeLimit> limit(std::in_place, 100);
  TxProcess tx({"--count", "20", "--rate", "400", "--record", file("capped.bin").string()}, -1,
               tty);
  limit.reset();
  ::close(tty);
  EXPECT_EQ(tx.wait(), 1);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal.master(), buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t status = shown.rfind("frames 20");
  const std::size_t error = shown.find("rcheli-tx: cannot write the record file");
  ASSERT_NE(status, std::string::npos) << shown;
  ASSERT_NE(error, std::string::npos) << shown;
  EXPECT_LT(status, error);
  EXPECT_EQ(shown[error - 1], '\n') << shown;
}

// A replay is sent as it is read: from a pipe that is still open, the bytes
// written so far arrive, and the replay ends when the pipe does.
TEST_F(RcheliTxTest, ReplaysAStreamAsItIsRead) {
  const auto fifo = file("stream");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TxProcess tx({"--replay", fifo.string(), "--rate", "400"});
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::vector<std::uint8_t> bytes = {0x42, 0x0D, 0x0A, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const PortHandle port = start(tx);
  EXPECT_EQ(test::read_bytes(port, bytes.size()), bytes);
  ::close(writer);
  EXPECT_EQ(tx.wait(), 0);
  EXPECT_TRUE(ports_empty());
  close_port(port);
}

// Under a launcher that answers the simulator's prompt itself, no hint to
// type the number.
TEST_F(RcheliTxTest, QuietPromptLeavesOutTheHintToTypeTheNumber) {
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"--count", "5"};
    if (quiet) args.push_back("--quiet-prompt");
    TxProcess tx(args);
    EXPECT_EQ(tx.first_line(), "COM1");
    EXPECT_EQ(tx.wait(), 0);
    const std::string said = tx.error_text();
    EXPECT_NE(said.find("sending on COM1"), std::string::npos) << said;
    EXPECT_EQ(said.find("type 1 at the simulator's prompt") == std::string::npos, quiet) << said;
  }
}

TEST_F(RcheliTxTest, SteeredFromTheKeyboardOfItsTerminal) {
  test::Pty terminal;
  const int tty = ::open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  TxProcess tx({"--keyboard", "--rate", "200"}, tty);
  ::close(tty);
  const PortHandle port = start(tx);
  // Right arrow twice, collective up once: channel 0 530 (rolls right), channel 2 460.
  terminal.write({0x1B, '[', 'C', 0x1B, '[', 'C', 'w'});
  bool moved = false;
  for (int i = 0; i < 400 && !moved; ++i) {
    const auto frame = test::next_frame(port);
    ASSERT_TRUE(frame);
    moved = frame->channel[0] == 530 && frame->channel[2] == 460 && frame->channel[1] == 500;
  }
  EXPECT_TRUE(moved);
  terminal.write({'r'});
  bool reset = false;
  for (int i = 0; i < 400 && !reset; ++i) {
    const auto frame = test::next_frame(port);
    ASSERT_TRUE(frame);
    reset = frame->switches == 1;
  }
  EXPECT_TRUE(reset);
  terminal.write({'q'});
  EXPECT_EQ(tx.wait(), 0);
  EXPECT_TRUE(ports_empty());
  close_port(port);
}

}  // namespace
}  // namespace rcheli
