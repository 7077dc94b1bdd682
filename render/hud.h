// The free-flight heads-up display and help overlay, drawn with Dear ImGui
// over the scene. It reads only the view state it is handed; the exact mode
// never starts it.
#pragma once

#include <cstddef>
#include <string>

namespace rcheli {

// One line of the key help: the keys and what they do. A line with no keys
// is a rule between sections, headed by `what` unless that is empty.
struct HelpLine {
  const char* keys = "";
  const char* what = "";
};

// What the HUD shows, filled by the live loop before each redraw.
struct HudView {
  bool have_sticks = false;  // no frame yet: no stick positions to show
  // The sticks as the pilot holds them, -1 .. +1: roll right, pitch
  // forward, collective up, yaw right.
  double stick[4] = {};
  double height = 0.0;        // ft above the ground
  double ground_speed = 0.0;  // ft/s
  double heading = 0.0;       // degrees, 0 to 360
  bool waiting = false;       // no frame has come yet
  int com = 0;                // the transmitter's COM number
  bool no_signal = false;     // frames stopped
  bool paused = false;
  int slow_motion = 1;  // model time runs 1/slow_motion of real time
  bool crashed = false;
  std::string crash_reason;
  bool help = false;  // the key overlay
  // Its lines, from the window's key table (unchanged while it is open).
  const HelpLine* help_lines = nullptr;
  std::size_t help_count = 0;

  // Training aids and the view.
  const char* gyro = "heading";  // tail gyro mode: off, rate or heading
  bool self_level = false;
  bool altitude_hold = false;
  bool keyboard_sticks = false;  // the window's keys fly the sticks
  double bank = 0.0;             // deg, right positive
  double pitch = 0.0;            // deg, nose up positive
  double chosen_zoom = 1.0;      // the pilot's own zoom factor
  double automatic_zoom = 1.0;   // the view's own factor on top of it (automatic zoom)
  bool auto_zoom = false;
  // Where the close-up inset (at the top edge) begins and how wide it is,
  // window pixels from the left; the banner keeps out of it. No inset: 0 wide.
  int inset_left = 0, inset_width = 0;

  // A recorded flight shown again: its status line (tick, time, speed)
  // takes the banner, and the help lists the replay's keys.
  bool replay = false;
  std::string replay_status;

  // The windows draw again only when this changes.
  bool operator==(const HudView&) const = default;
};

// After the window exists: the ImGui context and its GLUT and OpenGL 2 backends.
void hud_start();
// The window's new size, pixels.
void hud_reshape(int width, int height);
// Draws the HUD over the frame in the back buffer (before the swap).
void hud_draw(const HudView& view);

}  // namespace rcheli
