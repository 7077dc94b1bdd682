// The simulation tick: transmitter sticks in, one model step, pose out.
#pragma once

#include "link/serial_port.h"
#include "link/stick_frame.h"

namespace rcheli {

// Frames read from the port each tick: the last of them is flown, the others
// drain the stream.
inline constexpr int kFramesPerTick = 3;

// Frames the display callback drains after each redraw, so that the
// transmitter's stream paces the redraws too.
inline constexpr int kFramesPerRedraw = 2;

// Handle of the transmitter's serial port; written once at start-up.
extern PortHandle stick_port;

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

// The periodic callback: kFramesPerTick frames from the port, then
// tick_step on the last of them.
void on_tick();

}  // namespace rcheli
