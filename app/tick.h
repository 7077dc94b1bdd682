// The exact mode's periodic callback: frames from the port, then the tick.
#pragma once

#include "link/serial_port.h"
#include "sim/exact_tick.h"

namespace rcheli {

// Handle of the transmitter's serial port; written once at start-up.
extern PortHandle stick_port;

// The periodic callback: kFramesPerTick frames from the port, then
// tick_step on the last of them.
void on_tick();

}  // namespace rcheli
