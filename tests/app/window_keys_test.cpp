// The flight windows' key table: what each key does in each window, no key
// bound twice in one, the help drawn from the same rows, and stick keys
// let go whatever order Shift and the letter come up in.
#include "app/window_keys.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace rcheli {
namespace {

constexpr Key ch(char c) {
  return Key{static_cast<unsigned char>(c), false};
}
constexpr Key special(int code) {
  return Key{code, true};
}

struct Window {
  WindowKind kind;
  bool keyboard_sticks;
  const char* name;
  bool lesson = false;
};
constexpr Window kWindows[] = {{WindowKind::live, false, "live"},
                               {WindowKind::live, true, "live, keyboard sticks"},
                               {WindowKind::replay, false, "replay"},
                               {WindowKind::live, false, "live, in a lesson", true}};

TEST(WindowKeys, EachKeyDoesWhatTheHelpSaysInEachWindow) {
  struct Case {
    Key key;
    int window;  // index into kWindows
    std::optional<KeyAction> action;
    int value = 0;
  };
  const Case cases[] = {
      // The same keys, two windows.
      {ch('+'), 0, KeyAction::zoom, +1},
      {ch('-'), 0, KeyAction::zoom, -1},
      {ch('+'), 2, KeyAction::faster},
      {ch('='), 2, KeyAction::faster},
      {ch('-'), 2, std::nullopt},
      {ch('0'), 0, KeyAction::zoom_one},
      {ch('0'), 2, KeyAction::to_start},
      {special(GLUT_KEY_HOME), 2, KeyAction::to_start},
      {special(GLUT_KEY_LEFT), 2, KeyAction::step_back},
      {ch(','), 2, KeyAction::step_back},
      {special(GLUT_KEY_RIGHT), 2, KeyAction::step},
      {ch('.'), 2, KeyAction::step},
      {ch('b'), 2, KeyAction::jump_back},
      // Slow motion in both: the divisor is the digit.
      {ch('1'), 0, KeyAction::slow_motion, 1},
      {ch('2'), 0, KeyAction::slow_motion, 2},
      {ch('4'), 2, KeyAction::slow_motion, 4},
      {ch('3'), 2, std::nullopt},
      // Sticks only with keyboard sticks; the arrows are the replay's otherwise.
      {special(GLUT_KEY_LEFT), 0, std::nullopt},
      {special(GLUT_KEY_LEFT), 1, KeyAction::stick, static_cast<int>(StickKey::roll_left)},
      {special(GLUT_KEY_UP), 1, KeyAction::stick, static_cast<int>(StickKey::pitch_forward)},
      {ch('w'), 0, std::nullopt},
      {ch('w'), 1, KeyAction::stick, static_cast<int>(StickKey::collective_up)},
      {ch('W'), 1, KeyAction::stick, static_cast<int>(StickKey::collective_up_fine)},
      {ch('S'), 1, KeyAction::stick, static_cast<int>(StickKey::collective_down_fine)},
      {ch('d'), 1, KeyAction::stick, static_cast<int>(StickKey::yaw_right)},
      {ch('m'), 1, KeyAction::collective_mid},
      {ch('m'), 0, std::nullopt},
      // The live window's own, and the ones every window takes.
      {ch('r'), 0, KeyAction::reset},
      {ch('r'), 2, std::nullopt},
      {ch('l'), 2, std::nullopt},
      {ch('g'), 1, KeyAction::gyro},
      {ch(' '), 2, KeyAction::pause},
      {Key{27}, 1, KeyAction::quit},
      {special(GLUT_KEY_F11), 2, KeyAction::full_screen},
      {special(GLUT_KEY_F1), 0, KeyAction::help},
      {ch('?'), 2, KeyAction::help},
      {ch('x'), 1, std::nullopt},
      // The air and the lesson change in the live window only: the replay
      // flies what was recorded.
      {special(GLUT_KEY_PAGE_UP), 0, KeyAction::wind_speed, +1},
      {special(GLUT_KEY_PAGE_DOWN), 1, KeyAction::wind_speed, -1},
      {special(GLUT_KEY_PAGE_UP), 2, std::nullopt},
      {ch('['), 0, KeyAction::wind_from, -1},
      {ch('}'), 1, KeyAction::wind_from, +1},
      {ch(']'), 2, std::nullopt},
      {ch('T'), 0, KeyAction::gusts},
      {ch('t'), 2, std::nullopt},
      // The lesson's keys only in a lesson.
      {ch('y'), 3, KeyAction::retry},
      {ch('o'), 3, KeyAction::next_lesson},
      {special(GLUT_KEY_PAGE_UP), 3, KeyAction::wind_speed, +1},
      {ch('y'), 1, std::nullopt},
      {ch('o'), 0, std::nullopt},
      {ch('o'), 2, std::nullopt},
  };
  for (const Case& c : cases) {
    const Window& w = kWindows[c.window];
    SCOPED_TRACE(testing::Message()
                 << w.name << ": key " << c.key.code << (c.key.special ? " (special)" : ""));
    const auto command = key_command(c.key, w.kind, w.keyboard_sticks, w.lesson);
    ASSERT_EQ(command.has_value(), c.action.has_value());
    if (!command) continue;
    EXPECT_EQ(command->action, *c.action);
    EXPECT_EQ(command->value, c.value);
  }
}

TEST(WindowKeys, NoKeyIsBoundTwiceInOneWindow) {
  for (const Window& w : kWindows) {
    SCOPED_TRACE(w.name);
    std::set<std::pair<int, bool>> seen;
    for (const KeyRow& row : key_table()) {
      if (!takes_row(row, w.kind, w.keyboard_sticks, w.lesson)) continue;
      for (const KeyBinding& b : row.keys) {
        if (b.key.code == 0) continue;
        EXPECT_TRUE(seen.insert({b.key.code, b.key.special}).second)
            << "key " << b.key.code << " again in \"" << row.what << "\"";
      }
    }
  }
}

// The overlay lists exactly the rows a window takes, in the table's order,
// with a rule before each new section.
TEST(WindowKeys, TheHelpIsDrawnFromTheRowsTheWindowTakes) {
  for (const Window& w : kWindows) {
    SCOPED_TRACE(w.name);
    const std::vector<HelpLine> lines = help_lines(w.kind, w.keyboard_sticks, w.lesson);
    std::size_t at = 0;
    const KeyRow* before = nullptr;
    for (const KeyRow& row : key_table()) {
      if (!takes_row(row, w.kind, w.keyboard_sticks, w.lesson)) continue;
      if (before != nullptr && before->section != row.section) {
        ASSERT_LT(at, lines.size());
        EXPECT_STREQ(lines[at].keys, "") << "a rule before \"" << row.what << "\"";
        ++at;
      }
      ASSERT_LT(at, lines.size());
      EXPECT_STREQ(lines[at].keys, row.shown);
      EXPECT_STREQ(lines[at].what, row.what);
      ++at;
      before = &row;
    }
    EXPECT_EQ(at, lines.size());
  }
  // The stick keys are listed only where they fly.
  const auto lists = [](const std::vector<HelpLine>& lines, const std::string& what) {
    for (const HelpLine& l : lines) {
      if (std::string(l.what).find(what) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(lists(help_lines(WindowKind::live, true), "collective up, down"));
  EXPECT_TRUE(lists(help_lines(WindowKind::live, true), "Sticks"));
  EXPECT_FALSE(lists(help_lines(WindowKind::live, false), "collective up, down"));
  EXPECT_FALSE(lists(help_lines(WindowKind::replay, false), "reset"));
  EXPECT_TRUE(lists(help_lines(WindowKind::replay, false), "one tick back"));
}

// A stick held by its key, let go by the key's release in either case: Shift
// may come up before the letter (W down, w up) or after it.
TEST(WindowKeys, ReleasingALetterLetsGoOfItsSticksInBothCases) {
  struct Case {
    Key down, up;
    int channel;
  };
  const Case cases[] = {
      {ch('W'), ch('w'), 2},  // Shift released first
      {ch('w'), ch('W'), 2},  // Shift pressed while it was held
      {ch('S'), ch('s'), 2},
      {ch('A'), ch('a'), 3},
      {special(GLUT_KEY_RIGHT), special(GLUT_KEY_RIGHT), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.down.code);
    KeyboardSticks sticks;
    const auto command = key_command(c.down, WindowKind::live, true);
    ASSERT_TRUE(command && command->action == KeyAction::stick);
    sticks.press(static_cast<StickKey>(command->value));
    sticks.advance(0.2);
    const int held = sticks.frame().channel[c.channel];
    release_key(c.up, &sticks);
    for (int i = 0; i < 40; ++i) sticks.advance(0.05);  // two seconds: repeats, springs
    const int centre = KeyboardSticks().frame().channel[c.channel];
    // A collective stays where the press put it; a spring-centred stick returns.
    EXPECT_EQ(sticks.frame().channel[c.channel], c.channel == 2 ? held : centre);
  }
}

}  // namespace
}  // namespace rcheli
