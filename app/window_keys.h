// The flight windows' keys, in one table: the live window and the replay
// bind from it and the help overlay lists it, so that a key is added in one
// place. No window here: the table, the look-up and the stick releases
// are plain functions the tests call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/hud.h"
#include "sim/keyboard_sticks.h"

namespace rcheli {

enum class WindowKind : std::uint8_t { live, replay };

enum class KeyAction : std::uint8_t {
  // Every flight window, taken by the window loop itself.
  full_screen,
  help,
  quit,
  // Both windows, each in its own way.
  pause,
  slow_motion,  // value: 1, 2 or 4
  // The live window.
  reset,
  self_level,
  altitude_hold,
  gyro,  // heading, rate, off, heading, ...
  zoom,  // value: +1 in, -1 out
  zoom_one,
  auto_zoom,
  inset,
  nose_marker,
  wind_speed,   // value: +1 mph stronger, -1 weaker
  wind_from,    // value: +1 15 deg clockwise seen from above, -1 anticlockwise
  gusts,        // off, light, moderate, strong, off, ...
  retry,        // in a lesson: a new attempt from the pad
  next_lesson,  // in a lesson: on to the next one
  // The live window with keyboard sticks.
  stick,           // value: the StickKey, held while the key is down
  collective_mid,  // the collective back to mid, where altitude help holds
  // The replay.
  faster,  // fast forward 2, 4, 8 times
  step,
  step_back,
  jump_back,  // kJumpBackSeconds
  to_start,
};

// A key as GLUT reports it: a character, or a special key's GLUT_KEY_ code.
struct Key {
  int code = 0;
  bool special = false;
  bool operator==(const Key&) const = default;
};

struct KeyCommand {
  KeyAction action;
  int value = 0;  // see KeyAction
};

// Which windows take a row: both, the live one, the live one with keyboard
// sticks, the live one flying a lesson, the replay.
enum class KeyWindows : std::uint8_t { both, live, sticks, lesson, replay };

// The help's sections: a rule between them, and a heading where one has it.
enum class KeySection : std::uint8_t { window, flying, sticks };

struct KeyBinding {
  Key key;        // code 0: unused
  int value = 0;  // the command's
};

// One row of the table: one line of the help, one action, its keys.
struct KeyRow {
  KeyAction action;
  KeyWindows windows;
  KeySection section;
  const char* shown;  // the keys as the help names them
  const char* what;   // what they do
  KeyBinding keys[4];
};

// The table, in the help's order.
std::span<const KeyRow> key_table();
// Whether a window of this kind takes the row (`lesson`: it flies one).
bool takes_row(const KeyRow& row, WindowKind kind, bool keyboard_sticks, bool lesson = false);

// How far the replay's jump back goes, s of recorded ticks.
inline constexpr double kJumpBackSeconds = 5.0;
// The replay's fastest fast forward.
inline constexpr int kMaxFastForward = 8;

// What `key` does in a window of this kind; the stick rows only with
// keyboard sticks, the lesson's only in a lesson.
std::optional<KeyCommand> key_command(Key key, WindowKind kind, bool keyboard_sticks,
                                      bool lesson = false);

// The help overlay of a window of this kind, in the table's order: a
// line with no keys starts a section.
std::vector<HelpLine> help_lines(WindowKind kind, bool keyboard_sticks, bool lesson = false);

// A key came up: the sticks it holds are let go, for a letter those of
// both its cases, so that Shift released before the letter still ends the
// fine step.
void release_key(Key key, KeyboardSticks* sticks);

}  // namespace rcheli
