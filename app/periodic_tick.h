// A periodic callback on the window system's main loop.
//
// Ticks fall on a fixed grid (start + k * period). A tick that falls due
// while the loop is busy is delivered once as soon as the loop is free;
// the periods missed meanwhile are dropped, never delivered in a burst.
// Callbacks run on the main-loop thread, so they never overlap another.
#pragma once

namespace rcheli {

// Starts the clock of the tick; the first tick is due one period later.
// Nothing is delivered before arm_periodic_tick and the main loop run.
void start_periodic_tick(void (*callback)(), int period_ms);

// Hands the tick to GLUT; call once, after glutInit.
void arm_periodic_tick();

// Milliseconds from `elapsed_ms` (time since the start) to the next grid
// point after the tick that fired at `fired_ms`; 0 when it is already due.
double next_tick_delay_ms(double fired_ms, double elapsed_ms, int period_ms);

}  // namespace rcheli
