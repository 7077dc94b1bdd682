#include "app/periodic_tick.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cmath>

namespace rcheli {
namespace {

using Clock = std::chrono::steady_clock;

void (*tick_callback)() = nullptr;
int tick_period = 0;
Clock::time_point tick_start;

double ms_since_start() {
  return std::chrono::duration<double, std::milli>(Clock::now() - tick_start).count();
}

void fire(int);

void schedule(double delay_ms) {
  // GLUT fires at or after the delay; rounding up never fires early.
  glutTimerFunc(static_cast<unsigned>(std::ceil(delay_ms)), fire, 0);
}

void fire(int) {
  const double fired = ms_since_start();
  tick_callback();
  schedule(next_tick_delay_ms(fired, ms_since_start(), tick_period));
}

}  // namespace

double next_tick_delay_ms(double fired_ms, double elapsed_ms, int period_ms) {
  // The grid point after the one that fired. GLUT counts whole
  // milliseconds and may fire up to 1 ms before the instant asked for, so
  // a tick up to 2 ms before a point is that point's: otherwise the same
  // point would be delivered again a fraction of a millisecond later.
  const double k = std::floor((fired_ms + 2.0) / period_ms) + 1.0;
  const double delay = k * period_ms - elapsed_ms;
  return delay > 0.0 ? delay : 0.0;
}

void start_periodic_tick(void (*callback)(), int period_ms) {
  tick_callback = callback;
  tick_period = period_ms;
  tick_start = Clock::now();
}

void arm_periodic_tick() {
  schedule(next_tick_delay_ms(0.0, ms_since_start(), tick_period));
}

}  // namespace rcheli
