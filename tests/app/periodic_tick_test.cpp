// The tick grid: one delivery per due tick, never a burst of missed ones.
#include "app/periodic_tick.h"

#include <gtest/gtest.h>

namespace rcheli {
namespace {

TEST(PeriodicTick, DelayToTheNextGridPoint) {
  struct Case {
    double fired_ms, elapsed_ms, expected_delay_ms;
  };
  const Case cases[] = {
      {0.0, 0.0, 55.0},       // arming at the start: the first tick one period on
      {55.0, 56.0, 54.0},     // a tick on time, 1 ms of work
      {54.7, 55.2, 54.8},     // fired a fraction early by GLUT's clock: still the next point
      {54.1, 54.3, 55.7},     // nearly a millisecond early (GLUT's whole ms): not 55 again
      {110.0, 140.0, 25.0},   // a long tick eats into the next period
      {200.0, 240.0, 0.0},    // busy past the 220 point: due once, at once
      {240.0, 241.0, 34.0},   // ... and then back on the grid at 275, 220 not repeated
      {1000.0, 1500.0, 0.0},  // many periods missed: still just one delivery
      {1500.0, 1500.5, 39.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(next_tick_delay_ms(c.fired_ms, c.elapsed_ms, 55), c.expected_delay_ms)
        << "fired " << c.fired_ms << " elapsed " << c.elapsed_ms;
  }
}

}  // namespace
}  // namespace rcheli
