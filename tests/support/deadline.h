// How long a test waits for an event (bytes on a line, a program's line, a
// process ending, a window) before it fails: one generous deadline, 60 s
// times RCHELI_TEST_TIMEOUT_SCALE for slow machines. Tests wait for the
// event itself; the deadline only ends a wait that would never end.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rcheli::test {

inline std::chrono::milliseconds wait_limit() {
  double scale = 1.0;
  if (const char* text = std::getenv("RCHELI_TEST_TIMEOUT_SCALE")) {
    const double value = std::strtod(text, nullptr);
    if (std::isfinite(value) && value > 0.0) scale = value;
  }
  return std::chrono::milliseconds(static_cast<long long>(60000.0 * std::min(scale, 1e4)));
}

// The end of a wait begun when it is made.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  Deadline() : end_(Clock::now() + wait_limit()) {}
  // A slice of a longer wait (a poll between checks), not a wait of its own.
  explicit Deadline(std::chrono::milliseconds slice) : end_(Clock::now() + slice) {}
  bool passed() const { return Clock::now() >= end_; }
  // Milliseconds left, for poll(): 0 once passed.
  int left_ms() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
  }

 private:
  Clock::time_point end_;
};

// For calls that wait for their input for ever by design (a frame from a
// port): while one is alive, a test still running at twice the deadline
// (its own waits have the deadline each) ends the test program with a
// message saying what it waited for, rather than letting it hang.
class Watchdog {
 public:
  explicit Watchdog(const char* what) {
    waited_for() = what;
    struct sigaction action {};
    action.sa_handler = [](int) {
      const char* text[] = {"\nFAIL: waited past the deadline for ", waited_for(), "\n"};
      for (const char* part : text) {
        if (::write(2, part, std::strlen(part)) < 0) break;
      }
      ::_exit(1);
    };
    ::sigaction(SIGALRM, &action, nullptr);
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(2 * wait_limit()).count();
    ::alarm(static_cast<unsigned>(seconds));
  }
  ~Watchdog() { ::alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static const char*& waited_for() {
    static const char* what = "";
    return what;
  }
};

}  // namespace rcheli::test
