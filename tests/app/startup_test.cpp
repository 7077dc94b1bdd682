// The real simulator binary at its console (a pseudo-terminal) and, with a
// working port, in its window under the test display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/console.h"
#include "link/stick_frame.h"
#include "sim/exact_tick.h"
#include "tests/support/deadline.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The simulator on a pseudo-terminal: what it prints, what we type.
class Simulator {
 public:
  Simulator(const std::string& argv0, const std::vector<std::string>& env,
            const std::vector<std::string>& args = {}) {
    termios t{};
    cfmakeraw(&t);
    t.c_lflag |= ICANON | ISIG;  // lines and ^D as a person's terminal has them
    t.c_iflag |= ICRNL;
    t.c_cc[VEOF] = 4;
    t.c_cc[VMIN] = 1;
    pid_ = forkpty(&master_, nullptr, &t, nullptr);
    if (pid_ == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(argv0.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(RCHELI_BINARY, argv.data());
      _exit(127);
    }
  }
  ~Simulator() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  void type(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), ssize_t(s.size()));
  }

  // Reads until `text` has been printed (true) or the time is up.
  bool wait_for(const std::string& text,
                std::chrono::milliseconds limit = rcheli::test::wait_limit()) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return output_.find(text) != std::string::npos;
      output_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Exit status, or -1 if it did not end in time.
  int wait_exit(std::chrono::milliseconds limit = rcheli::test::wait_limit()) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      wait_for("\x01never", 20ms);  // keep the terminal drained
    }
    return -1;
  }
  void terminate() { kill(pid_, SIGTERM); }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

// The window tree of the display, as xwininfo lists it.
std::string window_tree() {
  FILE* tree = popen("xwininfo -root -tree 2>/dev/null", "r");
  if (tree == nullptr) return {};
  std::string windows;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, tree)) windows += buf;
  pclose(tree);
  return windows;
}

// The last totals line of an RCHELI_STATS file: seconds, ticks, redraws.
struct Stats {
  double seconds = 0;
  unsigned long long ticks = 0, redraws = 0;
};
Stats last_stats(const fs::path& path) {
  std::ifstream in(path);
  Stats s;
  std::string line;
  while (std::getline(in, line)) std::istringstream(line) >> s.seconds >> s.ticks >> s.redraws;
  return s;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rcheli-startup-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir / "rcheli" / "ports");
    env = {"XDG_CONFIG_HOME=" + dir.string()};
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::vector<std::string> env;
};

TEST_F(StartupTest, PromptsAgainOnBadInputAndEndsAtEndOfInput) {
  Simulator sim("rcheli", env);
  const std::string prompt = rcheli::kPortPrompt;
  ASSERT_TRUE(sim.wait_for(prompt)) << sim.output();
  EXPECT_EQ(sim.output(), prompt);  // exactly the prompt, before anything is typed
  sim.type("four\n");
  ASSERT_TRUE(sim.wait_for("Please type the port number")) << sim.output();
  sim.type("256\n");
  ASSERT_TRUE(sim.wait_for("COM256: there is no such port")) << sim.output();
  sim.type("200\n");  // nothing linked: the platform's /dev/ttyS199, absent here
  ASSERT_TRUE(sim.wait_for("COM200 (/dev/ttyS199): no such device")) << sim.output();
  sim.type("\x04");  // end of input
  ASSERT_TRUE(sim.wait_for("End of input")) << sim.output();
  EXPECT_EQ(sim.wait_exit(), 1);
  std::size_t prompts = 0;
  for (std::size_t at = 0; (at = sim.output().find(prompt, at)) != std::string::npos; ++at)
    ++prompts;
  EXPECT_EQ(prompts, 4u);
}

// --lessons lists the lessons with the progress in the data folder and
// ends: no prompt, no window.
TEST_F(StartupTest, LessonsListsTheProgressAndEnds) {
  env.push_back("XDG_DATA_HOME=" + dir.string());
  std::ofstream(dir / "rcheli" / "lessons.txt")
      << "rcheli lesson progress\nversion 1\nlesson 2 attempts=3 passes=0 longest=4.5 "
         "inside=7.31\nend\n";
  Simulator sim("rcheli", env, {"--lessons"});
  ASSERT_TRUE(sim.wait_for("  9  Hover, nose-in", 30s)) << sim.output();
  EXPECT_EQ(sim.wait_exit(30s), 0) << sim.output();
  EXPECT_NE(sim.output().find("  2  Tail                           not passed yet, 3 attempts"),
            std::string::npos)
      << sim.output();
  EXPECT_NE(sim.output().find("best: 4.5 of 15 s unbroken, 7.3 s inside"), std::string::npos)
      << sim.output();
  EXPECT_EQ(sim.output().find(rcheli::kPortPrompt), std::string::npos) << sim.output();
}

TEST_F(StartupTest, FliesOnAGoodPortInItsOwnWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
  int tx, port;
  char name[128];
  ASSERT_EQ(openpty(&tx, &port, name, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(port, &raw);
  cfmakeraw(&raw);
  tcsetattr(port, TCSANOW, &raw);
  fs::create_symlink(name, dir / "rcheli" / "ports" / "COM5");
  const fs::path stats = dir / "stats";
  env.push_back("RCHELI_STATS=" + stats.string());

  // The transmitter: frames at the 9600-baud line rate (96 a second).
  std::atomic<bool> sending{true};
  std::atomic<int> sent{0};
  std::thread transmitter([&] {
    const rcheli::FrameBytes frame = rcheli::encode_frame({{550, 500, 450, 500}, 0});
    auto next = std::chrono::steady_clock::now();
    while (sending) {
      if (write(tx, frame.data(), frame.size()) == rcheli::kFrameLength) ++sent;
      next += std::chrono::microseconds(10417);
      std::this_thread::sleep_until(next);
    }
  });

  Simulator sim("rcheli-window-title", env);
  ASSERT_TRUE(sim.wait_for(rcheli::kPortPrompt)) << sim.output();
  sim.type("5\n");

  // The window carries the invocation name.
  std::string windows;
  for (const rcheli::test::Deadline deadline;
       windows.find("\"rcheli-window-title\"") == std::string::npos && !deadline.passed();
       std::this_thread::sleep_for(50ms)) {
    windows = window_tree();
  }
  EXPECT_NE(windows.find("\"rcheli-window-title\""), std::string::npos) << windows;
  // It flies and draws: ticks, and redraws between them.
  Stats flown;
  for (const rcheli::test::Deadline deadline;
       (flown.ticks == 0 || flown.redraws <= 5) && !deadline.passed();
       std::this_thread::sleep_for(50ms)) {
    flown = last_stats(stats);
  }
  EXPECT_GT(flown.ticks, 0u) << sim.output();
  EXPECT_GT(flown.redraws, 5u) << sim.output();

  sending = false;
  transmitter.join();
  sim.terminate();
  EXPECT_NE(sim.wait_exit(), -1);

  // Never faster than the 55 ms timer (a busy machine makes ticks late, never
  // early; the rates themselves are the benchmark's, bench/flight_cost.sh).
  const Stats s = last_stats(stats);
  ASSERT_GT(s.seconds, 0.0) << "no statistics written";
  EXPECT_LE(s.ticks, s.seconds / 0.055 + 2);
  // Every frame read went to a tick or a redraw.
  EXPECT_LE(rcheli::kFramesPerTick * s.ticks + rcheli::kFramesPerRedraw * s.redraws,
            static_cast<unsigned long long>(sent.load()));
  close(tx);
  close(port);
}

}  // namespace
