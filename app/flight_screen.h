// What a flight window shows and flies, apart from the window itself: the
// live flight and the replay are two kinds of it, and the one window loop
// (app/flight_window.h) drives either. No GLUT here, so that tests fly a
// screen by the clock without a display.
//
// Each wake: the screen reads its input (wake), then the fixed-step clock
// turns the real time since the last wake into the steps due (step), or the
// model stands (stand). The picture is drawn from the last step's pose
// toward the pose the next step will have, as far as the clock has come:
// a stick flown by a step shows on the very next redraw. The view is the
// field seen from the pilot's spot, the helicopter at the flown model's size.
#pragma once

#include <chrono>
#include <string>

#include "app/window_keys.h"
#include "render/field.h"
#include "render/hud.h"
#include "render/view.h"
#include "sim/free_flight.h"
#include "sim/pilot_spot.h"
#include "sim/pose.h"
#include "sim/step_clock.h"

namespace rcheli {

// How long a flight shows which key opens the help, s of model time.
inline constexpr double kKeysHintSeconds = 10.0;

// The help's keys ("h/?/F1: keys") until the model has run for
// kKeysHintSeconds, `seconds`; then empty.
std::string keys_hint(double seconds);

class FlightScreen {
 public:
  using Clock = std::chrono::steady_clock;

  FlightScreen(WindowKind kind, bool keyboard_sticks);
  virtual ~FlightScreen() = default;
  FlightScreen(const FlightScreen&) = delete;
  FlightScreen& operator=(const FlightScreen&) = delete;

  WindowKind kind() const { return kind_; }
  bool keyboard_sticks() const { return keyboard_sticks_; }
  // A lesson is flown: the window takes the lesson's keys.
  virtual bool in_lesson() const { return false; }

  // Real time up to `now` (the first call starts the clock): input, then
  // the steps due or the time stood.
  void advance(Clock::time_point now);
  // The pose to draw now.
  RenderPose drawn_pose() const;
  // The last step's pose and the next step's, which the picture goes between.
  const RenderPose& pose() const { return pose_; }
  const RenderPose& next_pose() const { return next_pose_; }
  // What the view is drawn in, and the camera it draws `drawn` with in a
  // window of this size, pixels.
  const FieldView& field() const { return field_; }
  FreeCamera camera(const RenderPose& drawn, int width, int height) const;

  // Whether model time runs now, and how fast.
  virtual bool running(Clock::time_point now) const = 0;
  virtual StepSpeed speed() const = 0;
  // The HUD over `drawn` in a window of this size, pixels (help and its
  // lines are the loop's), and the view.
  virtual HudView hud(Clock::time_point now, const RenderPose& drawn, int width,
                      int height) const = 0;
  virtual const ViewOptions& view() const = 0;
  // A key of this window's table went down (full screen, help and quit are
  // the loop's), or a key came up.
  virtual void act(const KeyCommand& command, Clock::time_point now) = 0;
  virtual void release(Key key, Clock::time_point now) = 0;

 protected:
  // Reads this wake's input.
  virtual void wake(Clock::time_point now) = 0;
  // One step fell due: fly it and show its poses.
  virtual void step() = 0;
  // `seconds` of real time passed with the model standing.
  virtual void stand(Clock::time_point now, double seconds) = 0;

  // The poses the picture goes between from now on.
  void show(const RenderPose& pose, const RenderPose& next);
  // After the model's set-up: the field seen from `pilot`, the helicopter
  // at the set-up model's main rotor radius.
  void see_from(const PilotSpot& pilot);
  // After each step: the windsock and the lesson's target of a free flight
  // flown with `flown` (app/flight_field.h) in the state it left.
  void show_field(const FreeFlightOptions& flown, const FreeFlightState& state);

  StepClock clock_;

 private:
  WindowKind kind_;
  bool keyboard_sticks_;
  bool started_ = false;
  Clock::time_point last_{};
  RenderPose pose_{};
  RenderPose next_pose_{};
  FieldView field_;
};

}  // namespace rcheli
