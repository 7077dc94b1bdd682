// The tick on GLUT's real timer, for about a second: no tick comes before
// its slot of the 55 ms grid, and no slot gets two ticks.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "app/periodic_tick.h"
#include "tests/support/deadline.h"

namespace rcheli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPeriodMs = 55;
// GLUT counts whole milliseconds, so a timer may fire up to 1 ms before
// the instant asked for; a delay cut short would fire up to 2 ms before.
constexpr double kGlutClockSlackMs = 1.05;

Clock::time_point test_start;
std::vector<double> fired_ms;

double ms_since_start() {
  return std::chrono::duration<double, std::milli>(Clock::now() - test_start).count();
}

// Records the tick, then works for a varying fraction of a millisecond so
// that the next delay falls on every phase of GLUT's millisecond clock.
void record_tick() {
  const double now = ms_since_start();
  fired_ms.push_back(now);
  const double work = std::fmod(0.37 * static_cast<double>(fired_ms.size()), 1.0);
  while (ms_since_start() < now + work) {
  }
}

TEST(PeriodicTickTimer, NoTickEarlyAndNoSlotTwice) {
  int argc = 1;
  char name[] = "periodic_tick_timer_test";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  // Start the grid half a millisecond after GLUT's clock turns over: a
  // delay cut short then fires 1.5 ms early on about every other tick.
  const int count = glutGet(GLUT_ELAPSED_TIME);
  while (glutGet(GLUT_ELAPSED_TIME) == count) {
  }
  const auto turned_over = Clock::now();
  while (Clock::now() - turned_over < std::chrono::microseconds(500)) {
  }
  test_start = Clock::now();  // just before the tick's own start: times read late, never early
  start_periodic_tick(record_tick, kPeriodMs);
  arm_periodic_tick();
  for (const test::Deadline deadline; fired_ms.size() < 19 && !deadline.passed();) {
    glutMainLoopEvent();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(fired_ms.size(), 19u);

  // Each tick fills the next free slot, or a later one when it comes late.
  long previous_slot = 0;
  double previous_ms = 0.0;
  bool previous_late = false;
  for (std::size_t i = 0; i < fired_ms.size(); ++i) {
    const double t = fired_ms[i];
    const long slot = std::max(previous_slot + 1,
                               static_cast<long>(std::floor((t + kGlutClockSlackMs) / kPeriodMs)));
    EXPECT_GE(t, slot * kPeriodMs - kGlutClockSlackMs) << "tick " << i + 1 << " early";
    // A period apart, less the late start of the one before (at most 2 ms
    // here, else not checked) and the early start of this one.
    if (i > 0 && !previous_late) {
      EXPECT_GE(t - previous_ms, 50.0) << "tick " << i + 1;
    }
    previous_late = t - slot * kPeriodMs > 2.0;
    previous_slot = slot;
    previous_ms = t;
  }
}

}  // namespace
}  // namespace rcheli
