// The live free-flight window: the newest transmitter frame read without
// waiting, the model advanced one step per 55 ms of (slowed) real time, the
// pose drawn between the last two steps at the display's rate, keys and
// the HUD.
#pragma once

#include "app/free_flight.h"
#include "link/serial_port.h"

namespace rcheli {

// Keys in the window.
inline constexpr unsigned char kKeyReset = 'r';
inline constexpr unsigned char kKeyPause = 'p';  // and the space bar
inline constexpr unsigned char kKeyFullScreen = 'f';
inline constexpr unsigned char kKeyHelp = 'h';  // and '?'
inline constexpr unsigned char kKeyQuit = 'q';  // and Esc
// Slow motion: '1', '2' and '4' run the model at 1, 1/2 and 1/4 of real time.

// No frame for this long is NO SIGNAL: the simulation pauses. Seconds.
inline constexpr double kNoSignalAfter = 0.5;

// Opens the window and runs until it is closed or q is pressed; returns the
// exit status. `com` is the number the port was opened as.
int run_live_flight(int argc, char** argv, const FreeFlightOptions& options, PortHandle port,
                    int com);

}  // namespace rcheli
