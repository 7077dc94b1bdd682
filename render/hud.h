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

// A lesson's panel: what to do, whose sticks are whose, the attempt's
// timer and score, and at its end the verdict with the figures.
struct HudLesson {
  int number = 0;
  std::string title;
  std::string task;
  std::string yours;           // the sticks the pilot flies, in words
  std::string instructor;      // the instructor's, or empty
  double time = 0.0;           // s of the attempt so far
  double inside = 0.0;         // s inside the target
  double stretch = 0.0;        // s of the unbroken stretch inside, up to now
  double longest = 0.0;        // s of the longest such stretch
  double needed = 0.0;         // s unbroken that pass
  double mean_distance = 0.0;  // ft from the target's centre
  bool heading = false;        // the target has a heading window
  double mean_heading = 0.0;   // deg off the aimed heading
  unsigned attempts = 1;
  enum class Result { flying, passed, crashed } result = Result::flying;
  bool ended = false;  // passed, crashed or the recording's end: the verdict shows

  bool operator==(const HudLesson&) const = default;
};

// What the HUD shows, filled by the live loop before each redraw.
struct HudView {
  bool have_sticks = false;  // no frame yet: no stick positions to show
  // The sticks as the pilot holds them, -1 .. +1: roll right, pitch
  // forward, collective up, yaw right.
  double stick[4] = {};
  bool instructor[4] = {};    // channels (wire order) the lesson's instructor flies
  double collective = 0.0;    // the collective stick, per cent from the bottom of its throw
  double hold_point = 0.0;    // where altitude help holds the height, same scale
  double height = 0.0;        // ft above the ground
  double ground_speed = 0.0;  // ft/s
  double heading = 0.0;       // degrees, 0 to 359.5 (shown whole: 0 .. 359)
  double climb = 0.0;         // ft/s, up positive
  double flight_time = 0.0;   // s of model time flown in the air
  // The air: "10 mph from left" (where it comes from, seen by the pilot)
  // or "calm"; empty: not shown. The gusts' level, empty when off.
  std::string wind;
  std::string gusts;
  std::string keys_hint;   // the help's keys, shown for the first seconds of a flight
  bool waiting = false;    // no frame has come yet
  int com = 0;             // the transmitter's COM number
  bool no_signal = false;  // frames stopped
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
  double level_bank = 0.0;       // deg, the bank self-level holds: the hover's trim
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

  bool in_lesson = false;
  HudLesson lesson;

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
