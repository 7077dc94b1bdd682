// The live free-flight window: the newest transmitter frame read without
// waiting, the model advanced one step per 55 ms of (slowed) real time, the
// pose drawn between the last two steps at the display's rate, keys and
// the HUD.
#pragma once

#include "link/serial_port.h"
#include "record/live_recorder.h"
#include "render/view.h"
#include "sim/free_flight.h"

namespace rcheli {

// Keys in the window.
inline constexpr unsigned char kKeyReset = 'r';
inline constexpr unsigned char kKeyPause = 'p';  // and the space bar
inline constexpr unsigned char kKeyFullScreen = 'f';
inline constexpr unsigned char kKeyHelp = 'h';  // and '?'
inline constexpr unsigned char kKeyQuit = 'q';  // and Esc

// The free-flight window, 800 x 600 and resizable, with the HUD started;
// closing it returns from the main loop.
void open_flight_window(int* argc, char** argv);

// The keys every window of ours takes alike: full screen, the help overlay
// (*help toggled) and quit. True when `key` was one of them, and done.
bool window_key(unsigned char key, bool* help);
// Slow motion: '1', '2' and '4' run the model at 1, 1/2 and 1/4 of real time.
// Training aids.
inline constexpr unsigned char kKeySelfLevel = 'l';
inline constexpr unsigned char kKeyAltitudeHold = 'v';
inline constexpr unsigned char kKeyGyro = 'g';  // heading, rate, off, heading, ...
// The view: '+' (and '=') and '-' zoom, '0' back to 1.
inline constexpr unsigned char kKeyAutoZoom = 'z';
inline constexpr unsigned char kKeyInset = 'i';
inline constexpr unsigned char kKeyNoseMarker = 'n';
// Sticks on the keyboard (with --keyboard-sticks): the arrows move the
// cyclic, a/d the tail, w/s the collective (Shift: fine steps).

// How the window starts, beside the flight's own options.
struct LiveOptions {
  int slow_motion = 1;           // 1, 2 or 4: model time runs 1/slow_motion of real time
  bool keyboard_sticks = false;  // the window's keys move the sticks; no port is read
  ViewOptions view = free_flight_view();
};

// No frame for this long is NO SIGNAL: the simulation pauses. Seconds.
inline constexpr double kNoSignalAfter = 0.5;

// Opens the window and runs until it is closed or q is pressed; returns the
// exit status. `com` is the number the port was opened as; with keyboard
// sticks `port` is -1 and never read. Every tick goes to `recorder` (started
// by the caller, finished here), paused and no-signal ticks too: one per
// 55 ms of (slowed) time that the model stands.
int run_live_flight(int argc, char** argv, const FreeFlightOptions& options,
                    const LiveOptions& live_options, PortHandle port, int com,
                    LiveRecorder* recorder);

}  // namespace rcheli
