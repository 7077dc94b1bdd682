// rcheli --replay FILE: a flight recording shown again in the window with
// the live flight's view and HUD (the recorded sticks on it), flown tick by
// tick by the same code that flew it live. Pause, slow motion, fast
// forward, single steps and jumps back; a jump back flies again from the
// start to the tick wanted, in fast time (a step costs about a microsecond).
#pragma once

#include <string>

namespace rcheli {

// Replay keys (beside p/space, 1 2 4, f, h/?, q/Esc as in free flight).
inline constexpr unsigned char kKeyFaster = '+';    // fast forward 2, 4, 8 times (and '=')
inline constexpr unsigned char kKeyStep = '.';      // one tick on (and the right arrow)
inline constexpr unsigned char kKeyStepBack = ',';  // one tick back (and the left arrow)
inline constexpr unsigned char kKeyJumpBack = 'b';  // kJumpBack seconds back
inline constexpr unsigned char kKeyStart = '0';     // back to the start (and Home)
inline constexpr double kJumpBack = 5.0;            // s of recorded ticks
inline constexpr int kMaxFastForward = 8;

// Opens the window on the recording at `path` and runs until it is closed;
// returns the exit status (1 for a file that is no recording it can fly).
// A damaged or cut recording is shown up to the damage, saying where.
// For tests, RCHELI_REPLAY_START_AT=N starts paused after N ticks.
int run_replay(int argc, char** argv, const std::string& path);

}  // namespace rcheli
