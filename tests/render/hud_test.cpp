// The HUD drawn into a real window over the free view: its font grows with
// the window (a glyph measured in pixels at 800 x 600 and at 1600 x 1200),
// and the lesson's panel with the instructor's sticks in their own colour.
// The pictures are saved for a person to look at.
#include "render/hud.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render_fixture.h"

namespace rcheli::test {
namespace {

const RenderPose kHovering{0.03, 0.0, 0.2, 2.0, -1.0, -5.0};

HudView flying() {
  HudView v;
  v.have_sticks = true;
  v.stick[0] = 0.2;
  v.stick[1] = -0.1;
  v.stick[2] = 0.3;
  v.stick[3] = -0.4;
  v.collective = 56.0;
  v.hold_point = 35.5;
  v.height = 5.2;
  v.climb = 0.4;
  v.ground_speed = 1.3;
  v.heading = 11.0;
  v.flight_time = 83.0;
  v.bank = 1.9;
  v.pitch = -0.4;
  v.level_bank = 1.9;
  v.self_level = true;
  v.altitude_hold = true;
  v.wind = "10 mph from left";
  v.gusts = "light";
  v.keys_hint = "h/?/F1: keys";
  return v;
}

HudView in_lesson() {
  HudView v = flying();
  v.self_level = v.altitude_hold = false;
  v.in_lesson = true;
  v.instructor[0] = v.instructor[1] = v.instructor[3] = true;  // the pilot on the collective
  HudLesson& l = v.lesson;
  l.number = 1;
  l.title = "Collective";
  l.task = "Lift off to 5 ft and hold it there. The instructor flies the rest.";
  l.yours = "collective";
  l.instructor = "cyclic and tail";
  l.time = 23.4;
  l.inside = 17.0;
  l.stretch = l.longest = 15.0;
  l.needed = 15.0;
  l.mean_distance = 0.8;
  l.attempts = 2;
  l.result = HudLesson::Result::passed;
  l.ended = true;
  return v;
}

class HudTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    use_window(800, 600);
    hud_start();
  }
  // The HUD over the field, or over black (to find its text) at this size.
  // A few frames, as the window draws a change: a panel takes its size
  // from the frame before.
  static Frame draw(const HudView& v, int width, int height, bool scene) {
    use_window(width, height);
    hud_reshape(width, height);
    for (int frame = 0; frame < 3; ++frame) {
      if (scene) {
        render_free(kHovering, free_flight_view(), flight_field());
      } else {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      }
      hud_draw(v);
    }
    return read_frame(width, height);
  }
};

bool white(const std::uint8_t* p) {
  return p[0] >= 245 && p[1] >= 245 && p[2] >= 245;
}

// The height in rows of the topmost line of white text between these
// columns: from its first row down to the first row without any. Over
// black, at the right, that is the keys' hint atop the sticks.
int first_line_height(const Frame& f, int left, int right) {
  const auto any_white = [&](int y) {
    for (int x = left; x < right; ++x) {
      if (white(f.pixel(x, y))) return true;
    }
    return false;
  };
  int y = f.height - 1;
  while (y >= 0 && !any_white(y)) --y;
  const int top = y;
  while (y >= 0 && any_white(y)) --y;
  return top - y;
}

TEST_F(HudTest, TheFontGrowsWithTheWindow) {
  save(draw(flying(), 800, 600, true), "hud_800x600");
  save(draw(flying(), 1600, 1200, true), "hud_1600x1200");
  const int small = first_line_height(draw(flying(), 800, 600, false), 560, 800);
  const int large = first_line_height(draw(flying(), 1600, 1200, false), 1120, 1600);
  std::printf("the keys' hint: %d px tall at 800 x 600, %d px at 1600 x 1200\n", small, large);
  // 800 x 600 keeps the font it had (13 px, 9-px capitals); twice the window, twice the font.
  EXPECT_GE(small, 8);
  EXPECT_LE(small, 14);
  EXPECT_GE(large, small * 9 / 5);
}

// Pixels of the instructor's colour in a region, window rows from the bottom.
int instructor_pixels(const Frame& f, int left, int bottom, int right, int top) {
  int n = 0;
  for (int y = bottom; y < top; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint8_t* p = f.pixel(x, y);
      if (std::abs(p[0] - 90) <= 2 && std::abs(p[1] - 200) <= 2 && std::abs(p[2] - 255) <= 2) ++n;
    }
  }
  return n;
}

TEST_F(HudTest, TheLessonPanelAndTheInstructorsSticksInTheirColour) {
  const Frame lesson = draw(in_lesson(), 800, 600, true);
  save(lesson, "hud_lesson");
  HudView alone = in_lesson();
  alone.lesson.instructor.clear();
  for (bool& c : alone.instructor) c = false;
  const Frame pilot_alone = draw(alone, 800, 600, true);
  // The sticks at the bottom right, the panel at the top left.
  const int sticks = instructor_pixels(lesson, 600, 0, 800, 150);
  const int panel = instructor_pixels(lesson, 0, 350, 400, 600);
  std::printf("instructor's colour: %d px on the sticks, %d in the panel\n", sticks, panel);
  EXPECT_GT(sticks, 50);
  EXPECT_GT(panel, 20);
  EXPECT_EQ(instructor_pixels(pilot_alone, 600, 0, 800, 150), 0);
  EXPECT_EQ(instructor_pixels(pilot_alone, 0, 350, 400, 600), 0);
}

}  // namespace
}  // namespace rcheli::test
