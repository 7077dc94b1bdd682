// rcheli-fly --free-flight on a pipe: a feedback pilot at the other end
// flies it in closed loop, one flushed row a tick, and the flight is the
// free-flight tick's own, bit for bit.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "sim/free_flight.h"
#include "tests/sim/pilot.h"
#include "tests/support/deadline.h"
#include "tools/fly/flight.h"

namespace rcheli::fly {
namespace {

void append_frame(std::string& s, const StickFrame& f) {
  s.push_back('\x0D');
  for (int k = 0; k < 4; ++k) {
    s.push_back(static_cast<char>(f.channel[k] >> 8));
    s.push_back(static_cast<char>(f.channel[k] & 0xFF));
  }
  s.push_back(static_cast<char>(f.switches));
}

std::vector<double> parse_row(const std::string& line) {
  std::vector<double> values;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) values.push_back(std::strtod(cell.c_str(), nullptr));
  return values;
}

// Column positions in the header.
constexpr int kU = 5, kX = 11, kZ = 13, kPsi = 16, kTime = 31, kChannel0 = 32;

class FlyProcess {
 public:
  FlyProcess() {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      close(to[1]);
      close(from[0]);
      execl(RCHELI_FLY, "rcheli-fly", "--free-flight", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    in_ = to[1];
    out_ = from[0];
  }
  ~FlyProcess() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool send(const std::string& bytes) {
    return write(in_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // One line, or empty at the end or the deadline.
  std::string line() {
    const test::Deadline deadline;
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, deadline.left_ms()) <= 0) return {};
      char buf[2048];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return {};
      pending_.append(buf, static_cast<std::size_t>(n));
    }
    std::string one = pending_.substr(0, end + 1);
    pending_.erase(0, end + 1);
    return one;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;  // read but not yet returned
};

TEST(FlyPipeTest, APilotFliesItInClosedLoopExactlyAsTheTickItself) {
  signal(SIGPIPE, SIG_IGN);
  FlyProcess fly;
  ASSERT_NE(fly.line().find(",render_z,time"), std::string::npos);

  // The same pilot in the same process, on the tick itself, as the witness.
  FreeFlightOptions options;
  FreeFlightState state;
  free_flight_begin(options, &state);
  testing::Pilot remote(4), local(4);
  testing::PilotGoal goal;
  goal.height = 20.0;
  StickFrame frame{};
  frame.channel[0] = 549;
  frame.channel[1] = 500;
  frame.channel[2] = 450;
  frame.channel[3] = 514;
  StickFrame local_frame = frame;
  std::uint64_t sent = 0;  // frames on the line so far
  const int ticks = static_cast<int>(60.0 / 0.055);
  double highest = 0.0;
  for (int tick = 1; tick <= ticks; ++tick) {
    // The frames of this tick's line time, all at the sticks decided last tick.
    std::string bytes;
    for (; sent <= frame_due(static_cast<std::uint64_t>(tick)); ++sent) append_frame(bytes, frame);
    ASSERT_TRUE(fly.send(bytes));
    const std::string line = fly.line();
    ASSERT_FALSE(line.empty()) << "no row for tick " << tick;
    const std::vector<double> row = parse_row(line);
    ASSERT_EQ(row.size(), 55u);
    ASSERT_EQ(row[0], tick);
    EXPECT_EQ(row[kTime], model_time(static_cast<std::uint64_t>(tick)));
    for (int k = 0; k < 4; ++k) ASSERT_EQ(row[kChannel0 + k], frame.channel[k]) << "tick " << tick;

    free_flight_tick(options, local_frame, false, &state);
    const HeliState& s = heli_state;
    ASSERT_EQ(row[kX], s.x) << "tick " << tick;
    ASSERT_EQ(row[kZ], s.z) << "tick " << tick;
    ASSERT_EQ(row[kPsi], s.psi) << "tick " << tick;
    ASSERT_NE(state.phase, FlightPhase::crashed) << crash_reason(state.crash);
    highest = std::max(highest, -s.z);

    testing::PilotView seen{};
    double* v = &seen.u;
    for (int k = 0; k < 12; ++k) v[k] = row[kU + k];
    frame = remote.step(seen, goal);
    local_frame = local.step(
        testing::PilotView{s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi},
        goal);
  }
  EXPECT_GT(highest, 17.0);
  EXPECT_LT(highest, 23.0);
  EXPECT_NEAR(-heli_state.z, 20.0, 3.0);
  apply_holds(built_in_holds());
}

}  // namespace
}  // namespace rcheli::fly
