// The exact mode's tick without its port: transmitter sticks in, one model
// step, pose out. The simulator's timer callback (app/tick.h), the headless
// runner and the tests fly exactly this; free flight reuses its stick
// mapping and set-up sequence.
#pragma once

#include "link/stick_frame.h"
#include "sim/pose.h"

namespace rcheli {

// Frames read from the port each tick: the last of them is flown, the others
// drain the stream.
inline constexpr int kFramesPerTick = 3;

// Frames the display callback drains after each redraw, so that the
// transmitter's stream paces the redraws too.
inline constexpr int kFramesPerRedraw = 2;

// Tick period in milliseconds: the model's time step, truncated.
int tick_period_ms();

// The set-up sequence: defaults, reset, derived constants, on the globals.
void model_setup();

// Channel counts to control angles in sim_exchange.controls (rad).
void map_sticks(const StickFrame& frame);

// Everything the tick does after its reads: stick mapping, the reset switch,
// one model step, the pose for the renderer and the ground rule. Kept apart
// so that tests and the headless runner fly exactly the simulator's tick.
void tick_step(const StickFrame& frame);

// The pose the next tick_step will leave in render_pose, from the state the
// last one left, unless the next frame resets: the model's explicit Euler
// step moves the pose by rates taken from the state at its start, whatever
// the sticks. Nothing of the model's records changes.
RenderPose exact_next_pose();

}  // namespace rcheli
