/*
 * Turns GLUT keys into commands, help lines and stick releases, all from one constant table.
 * Look-up and help both filter the rows through takes_row, so the help matches what the keys do as
 * long as callers pass both the same window kind, stick and lesson values. No state is kept
 * between calls; release_key alone changes something, the caller's KeyboardSticks.
 */
#include "app/window_keys.h"

#include <GL/freeglut.h>

#include <cctype>

namespace rcheli {
namespace {

// Indexed by KeySection's number, so the entries must keep the enum's order and a new section
// needs one here.
constexpr const char* kSectionHeading[] = {"", "", "Sticks (hold; cyclic and tail spring back)"};

// Through unsigned char, so that a character above 127 gives a positive code even where char is
// signed.
constexpr Key ch(char c) {
  return Key{static_cast<unsigned char>(c), false};
}
constexpr Key special(int code) {
  return Key{code, true};
}
// A binding carries a plain int, so the StickKey travels as its number; release_key casts it back.
constexpr int stick(StickKey k) {
  return static_cast<int>(k);
}

constexpr int kEsc = 27;

// In the help's order. A key may do different things in the two windows,
// never two things in one (the tests check).
using A = KeyAction;
using W = KeyWindows;
using S = KeySection;
// clang-format off
constexpr KeyRow kKeys[] = {
  {A::reset, W::live, S::window, "r", "reset (as the switch)",
   {{ch('r')}, {ch('R')}}},
  {A::pause, W::both, S::window, "p/space", "pause",
   {{ch('p')}, {ch('P')}, {ch(' ')}}},
  {A::slow_motion, W::both, S::window, "1 2 4", "slow motion 1, 1/2, 1/4",
   {{ch('1'), 1}, {ch('2'), 2}, {ch('4'), 4}}},
  {A::faster, W::replay, S::window, "+", "fast forward 2, 4, 8 times",
   {{ch('+')}, {ch('=')}}},
  {A::step, W::replay, S::window, "right/.", "step one tick (pauses)",
   {{ch('.')}, {special(GLUT_KEY_RIGHT)}}},
  {A::step_back, W::replay, S::window, "left/,", "one tick back (pauses)",
   {{ch(',')}, {special(GLUT_KEY_LEFT)}}},
  {A::jump_back, W::replay, S::window, "b", "jump back 5 s",
   {{ch('b')}, {ch('B')}}},
  {A::to_start, W::replay, S::window, "Home/0", "back to the start",
   {{ch('0')}, {special(GLUT_KEY_HOME)}}},
  {A::full_screen, W::both, S::window, "f/F11", "full screen",
   {{ch('f')}, {ch('F')}, {special(GLUT_KEY_F11)}}},
  {A::help, W::both, S::window, "h/?/F1", "this help",
   {{ch('h')}, {ch('H')}, {ch('?')}, {special(GLUT_KEY_F1)}}},
  {A::quit, W::both, S::window, "q/Esc", "quit",
   {{ch('q')}, {ch('Q')}, {Key{kEsc}}}},
  {A::self_level, W::live, S::flying, "l", "self-level on/off",
   {{ch('l')}, {ch('L')}}},
  {A::altitude_hold, W::live, S::flying, "v", "altitude help on/off",
   {{ch('v')}, {ch('V')}}},
  {A::gyro, W::live, S::flying, "g", "tail gyro: heading, rate, off",
   {{ch('g')}, {ch('G')}}},
  {A::zoom, W::live, S::flying, "+ -", "zoom in, out",
   {{ch('+'), +1}, {ch('='), +1}, {ch('-'), -1}, {ch('_'), -1}}},
  {A::zoom_one, W::live, S::flying, "0", "zoom back to 1",
   {{ch('0')}}},
  {A::auto_zoom, W::live, S::flying, "z", "automatic zoom on/off",
   {{ch('z')}, {ch('Z')}}},
  {A::inset, W::live, S::flying, "i", "close-up inset on/off",
   {{ch('i')}, {ch('I')}}},
  {A::nose_marker, W::live, S::flying, "n", "nose marker on/off",
   {{ch('n')}, {ch('N')}}},
  {A::wind_speed, W::live, S::flying, "PgUp/Dn", "wind 1 mph stronger, weaker",
   {{special(GLUT_KEY_PAGE_UP), +1}, {special(GLUT_KEY_PAGE_DOWN), -1}}},
  {A::wind_from, W::live, S::flying, "[ ]", "wind from 15 deg further left, right",
   {{ch('['), -1}, {ch('{'), -1}, {ch(']'), +1}, {ch('}'), +1}}},
  {A::gusts, W::live, S::flying, "t", "gusts: off, light, moderate, strong",
   {{ch('t')}, {ch('T')}}},
  {A::retry, W::lesson, S::flying, "y", "lesson: try again from the pad",
   {{ch('y')}, {ch('Y')}}},
  {A::next_lesson, W::lesson, S::flying, "o", "lesson: on to the next one",
   {{ch('o')}, {ch('O')}}},
  {A::stick, W::sticks, S::sticks, "arrows", "cyclic: right rolls right, up nose down",
   {{special(GLUT_KEY_LEFT), stick(StickKey::roll_left)},
    {special(GLUT_KEY_RIGHT), stick(StickKey::roll_right)},
    {special(GLUT_KEY_UP), stick(StickKey::pitch_forward)},
    {special(GLUT_KEY_DOWN), stick(StickKey::pitch_back)}}},
  {A::stick, W::sticks, S::sticks, "a d", "tail: yaw left, right",
   {{ch('a'), stick(StickKey::yaw_left)}, {ch('A'), stick(StickKey::yaw_left)},
    {ch('d'), stick(StickKey::yaw_right)}, {ch('D'), stick(StickKey::yaw_right)}}},
  {A::stick, W::sticks, S::sticks, "w s", "collective up, down (stays; Shift: fine)",
   {{ch('w'), stick(StickKey::collective_up)}, {ch('W'), stick(StickKey::collective_up_fine)},
    {ch('s'), stick(StickKey::collective_down)}, {ch('S'), stick(StickKey::collective_down_fine)}}},
  {A::collective_mid, W::sticks, S::sticks, "m", "collective to mid (altitude help: hold)",
   {{ch('m')}, {ch('M')}}},
};
// clang-format on

}  // namespace

// The view stays valid for the whole run, as the table is static.
std::span<const KeyRow> key_table() {
  return kKeys;
}

// The two flags narrow only live rows; in the replay they change nothing.
bool takes_row(const KeyRow& row, WindowKind kind, bool keyboard_sticks, bool lesson) {
  switch (row.windows) {
    case KeyWindows::both:
      return true;
    case KeyWindows::live:
      return kind == WindowKind::live;
    case KeyWindows::sticks:
      return kind == WindowKind::live && keyboard_sticks;
    case KeyWindows::lesson:
      return kind == WindowKind::live && lesson;
    case KeyWindows::replay:
      return kind == WindowKind::replay;
  }
  return false;
}

std::optional<KeyCommand> key_command(Key key, WindowKind kind, bool keyboard_sticks, bool lesson) {
  // Unused slots in a row hold code 0 and would match: in the live window such a key would hit
  // reset's third slot and reset the flight.
  if (key.code == 0) return std::nullopt;
  for (const KeyRow& row : kKeys) {
    // Rows of other windows must be skipped before keys are compared, since the first match wins:
    // '0' is to_start in the replay but zoom_one in the live window.
    if (!takes_row(row, kind, keyboard_sticks, lesson)) continue;
    for (const KeyBinding& b : row.keys) {
      if (b.key == key) return KeyCommand{row.action, b.value};
    }
  }
  return std::nullopt;
}

std::vector<HelpLine> help_lines(WindowKind kind, bool keyboard_sticks, bool lesson) {
  std::vector<HelpLine> lines;
  const KeyRow* before = nullptr;
  for (const KeyRow& row : kKeys) {
    if (!takes_row(row, kind, keyboard_sticks, lesson)) continue;
    // Compared with the last row shown, not the last in the table, so a section with no rows taken
    // leaves no rule behind. The replay takes only rows of the window section and so gets none.
    if (before != nullptr && row.section != before->section) {
      lines.push_back({"", kSectionHeading[static_cast<int>(row.section)]});
    }
    lines.push_back({row.shown, row.what});
    before = &row;
  }
  return lines;
}

void release_key(Key key, KeyboardSticks* sticks) {
  Key cases[2] = {key, key};
  // Special codes overlap the letters (GLUT_KEY_LEFT is 100, as is 'd'), so they must not be
  // case-folded. The range test comes before isalpha, which is undefined for values beyond
  // unsigned char.
  if (!key.special && key.code < 128 && std::isalpha(key.code)) {
    cases[0].code = std::tolower(key.code);
    cases[1].code = std::toupper(key.code);
  }
  // For 'w' this releases collective_up and then collective_up_fine. Arrows, 'a' and 'd' find the
  // same stick both times, so release must bear a repeat.
  for (const Key& k : cases) {
    if (const auto command = key_command(k, WindowKind::live, true);
        command && command->action == KeyAction::stick) {
      sticks->release(static_cast<StickKey>(command->value));
    }
  }
}

}  // namespace rcheli
