// The one window loop of free flight and the replay. The window: 800 x 600,
// resizable, titled with the program's name (no path) and of the desktop
// entry's class. A timer on a steady 60-a-second grid advances the screen
// (app/flight_screen.h) and redraws only when the picture changed, so that
// a helicopter at rest or a paused flight costs next to nothing. The keys
// come from the one key table (app/window_keys.h); full screen, the help
// overlay and quit are the loop's own, the rest go to the screen.
#pragma once

#include <string>

#include "app/flight_screen.h"

namespace rcheli {

// The grid the timer wakes on: redraws a second at most, and the rate the
// screens read their input at.
inline constexpr double kRedrawsPerSecond = 60.0;

// The window's class (WM_CLASS), as the desktop entry's StartupWMClass.
inline constexpr char kWindowClass[] = "rcheli";

// The title of the window of the program invoked as `argv0`: its name
// without the path ("rcheli" for /usr/bin/rcheli, and when there is none).
std::string window_title(const char* argv0);

// Opens the window and flies `screen` until the window is closed or q is
// pressed. Returns 0, or 1 when the swap log (RCHELI_SWAP_LOG=FILE: one
// line per buffer swap, monotonic ns and the drawn pose) could not be
// written.
int run_flight_window(int argc, char** argv, FlightScreen* screen);

}  // namespace rcheli
