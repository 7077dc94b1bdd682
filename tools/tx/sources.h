// The virtual transmitter's own stick sources: fixed sticks, a script of
// timed stick positions, and the keyboard of the terminal it runs in.
#pragma once

#include <termios.h>

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "tools/tx/stick_source.h"

namespace rcheli::tx {

// The same sticks in every frame; never ends.
class FixedSource : public StickSource {
 public:
  explicit FixedSource(const TxSticks& sticks) : sticks_(sticks) {}
  bool sample(double, TxSticks& out) override {
    out = sticks_;
    return true;
  }

 private:
  TxSticks sticks_;
};

// --- Scripts -----------------------------------------------------------------

// One script line: from `seconds` on, these sticks.
struct ScriptStep {
  double seconds = 0;
  TxSticks sticks;
};

// Bounds on a script, which comes from outside: bytes in a line (its
// newline not counted) and stick positions in all.
inline constexpr std::size_t kMaxScriptLine = 4096;
inline constexpr std::size_t kMaxScriptSteps = 1'000'000;

// Reads a script: one step a line, `seconds c0 c1 c2 c3 [switch]`, times
// not decreasing, channels 0..65535, switch byte 0..255 (default 0), numbers
// decimal or 0x-hexadecimal; `#` starts a comment, blank lines are skipped.
// Throws std::runtime_error "NAME line LINE: what is wrong" on a malformed
// line, a line longer than kMaxScriptLine or more than kMaxScriptSteps
// steps (read no further), and when there is no step at all.
std::vector<ScriptStep> parse_script(std::istream& in, const std::string& name);

// Plays a script: neutral sticks before the first step, each step's sticks
// from its time until the next step's, and the end at the last step's time.
class ScriptSource : public StickSource {
 public:
  explicit ScriptSource(std::vector<ScriptStep> steps);
  double end_seconds() const;  // the last step's time, where the script ends
  bool sample(double seconds, TxSticks& out) override;
  std::string status() const override;

 private:
  std::vector<ScriptStep> steps_;
  double now_ = 0;
};

// --- Keyboard ----------------------------------------------------------------

// Key codes: bytes as themselves, arrow keys above 255.
enum : int { kKeyUp = 256, kKeyDown, kKeyRight, kKeyLeft };

// Turns terminal input bytes into key codes, including the arrow keys'
// escape sequences (ESC [ A .. D and ESC O A .. D).
class KeyDecoder {
 public:
  // The key this byte completes, or -1.
  int feed(unsigned char byte);

 private:
  int state_ = 0;  // 0 plain, 1 after ESC, 2 inside ESC [ or ESC O
};

inline constexpr int kKeyStep = 10;        // counts per key press
inline constexpr double kResetHold = 0.5;  // s the reset switch stays on per press

enum class KeyAction { none, moved, reset, quit };

// What a key does, in the pilot's sense of a mode-2 radio: the arrows move
// the cyclic (right rolls right, up pitches forward), w/s the collective
// (w up), a/d the tail (d yaws right), each kKeyStep counts a press and
// never past the channel's span (sim/stick_range.h); c centres all sticks
// to neutral; r sends the reset switch; q quits.
KeyAction apply_key(int key, TxSticks& sticks);

// The help line shown when keyboard control starts.
std::string keyboard_help();

// Sticks steered from the terminal on standard input, which it puts in
// non-canonical, no-echo mode for its lifetime (Ctrl-C still stops).
// Ends on q or at the end of input.
class KeyboardSource : public StickSource {
 public:
  explicit KeyboardSource(int fd = 0);
  ~KeyboardSource() override;
  KeyboardSource(const KeyboardSource&) = delete;
  KeyboardSource& operator=(const KeyboardSource&) = delete;

  bool sample(double seconds, TxSticks& out) override;
  std::string status() const override;

 private:
  int fd_;
  termios saved_{};
  KeyDecoder keys_;
  TxSticks sticks_ = kNeutralSticks;
  double reset_until_ = -1;
  bool resetting_ = false;
};

}  // namespace rcheli::tx
