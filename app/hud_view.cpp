/*
 * Turns a flight's state into the plain values the HUD draws. A fresh view is built from the drawn
 * pose, the model's global velocities and the view settings; further calls then add wind, gusts,
 * lesson score and sticks to that same view. The live screen fills in the lesson part before the
 * sticks, because the instructor flags set there decide which channels show the sticks last flown
 * instead of those held now.
 */
#include "app/hud_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model.h"
#include "model/numerics.h"
#include "sim/stick_range.h"

namespace rcheli {
namespace {

// A count of the collective in per cent from the bottom of its throw.
double collective_percent(double count) {
  // Dividing by the signed span makes this work whichever end has the larger count: with at_minus
  // 200 and at_plus 100, a count of 175 gives 25 per cent.
  const ChannelSpan& s = kChannelSpans[2];
  return std::clamp((count - s.at_minus) / (s.at_plus - s.at_minus), 0.0, 1.0) * 100.0;
}

}  // namespace

HudView flight_hud_view(const RenderPose& pose, const FreeFlightState* free, const AidOptions& aids,
                        const ViewOptions& view, const FreeCamera& camera, int width, int height) {
  HudView v;
  // z points down, so a height above the ground is a negative z.
  v.height = pose.z < 0.0 ? -pose.z : 0.0;
  const double speed = std::hypot(heli_state.x_dot, heli_state.y_dot);
  // On the ground or after a crash speed and climb read zero, whatever velocities the model's
  // records still hold. With a null `free` they always come from the records.
  const bool resting = free != nullptr && free->phase != FlightPhase::airborne;
  v.ground_speed = std::isfinite(speed) && !resting ? speed : 0.0;
  const double climb = -heli_state.z_dot;
  v.climb = std::isfinite(climb) && !resting ? climb : 0.0;
  // psi may be negative or many turns large: -0.1 rad is -5.7 deg and shows as 354.3. fmod of an
  // infinity is NaN, so the finite check has to follow it.
  double heading = std::fmod(rad_to_deg(pose.psi), 360.0);
  if (!std::isfinite(heading)) heading = 0.0;
  if (heading < 0.0) heading += 360.0;
  if (heading >= 359.5) heading = 0.0;  // shown in whole degrees: never "360"
  v.heading = heading;
  if (free != nullptr) v.flight_time = model_time(free->airborne_ticks);
  v.crashed = free != nullptr && free->phase == FlightPhase::crashed;
  if (v.crashed) v.crash_reason = crash_reason(free->crash);
  v.gyro = free != nullptr ? gyro_mode_name(aids.gyro) : "off";
  v.self_level = free != nullptr && aids.self_level;
  v.altitude_hold = free != nullptr && aids.altitude_hold;
  v.bank = rad_to_deg(pose.phi);
  v.pitch = rad_to_deg(pose.theta);
  v.level_bank = kHoverBankDeg;
  v.chosen_zoom = camera.chosen_zoom;
  v.automatic_zoom = camera.automatic_zoom;
  v.auto_zoom = view.auto_zoom;
  if (view.inset) {
    const Viewport inset = inset_viewport(width, height);
    v.inset_left = inset.x;
    v.inset_width = inset.width;
  }
  return v;
}

void show_sticks(const StickFrame& frame, HudView* v) {
  v->have_sticks = true;
  for (int c = 0; c < kFrameChannels; ++c) v->stick[c] = stick_deflection(c, frame.channel[c]);
  v->collective = collective_percent(frame.channel[2]);
  v->hold_point = collective_percent(kChannelSpans[2].centre);
}

std::string wind_from_pilot(const SteadyWind& wind, const PilotSpot& pilot) {
  const double mph = ft_s_to_mph(wind.speed_20ft);
  // Written as a negated comparison so that a NaN speed also reads as calm.
  if (!(mph >= 0.5)) return "calm";
  // The pilot looks from the spot at the take-off spot; bearings clockwise
  // from the starting heading seen from above, as the wind's.
  const double look =
      pilot.x == 0.0 && pilot.y == 0.0 ? 0.0 : rad_to_deg(std::atan2(-pilot.y, -pilot.x));
  // Seen from x = 0, y = -20 the take-off spot bears 90 deg, so wind from 0 deg gives -90, then
  // 270, which is side 6, "left".
  double from = std::fmod(wind.from_deg - look, 360.0);
  if (from < 0.0) from += 360.0;
  static constexpr const char* kSides[8] = {"ahead",  "ahead right", "right", "behind right",
                                            "behind", "behind left", "left",  "ahead left"};
  // Each side covers 45 deg around its centre; 350 deg rounds to 8, and the modulo brings it back
  // to "ahead".
  const int side = static_cast<int>(std::lround(from / 45.0)) % 8;
  char text[48];
  std::snprintf(text, sizeof text, "%.0f mph from %s", mph, kSides[side]);
  return text;
}

std::string channel_names(Channels channels) {
  if ((channels & kAllChannels) == kAllChannels) return "all four";
  std::string names[4];
  int n = 0;
  constexpr Channels kCyclic = kLateralCyclic | kLongitudinalCyclic;
  if ((channels & kCyclic) == kCyclic) {
    names[n++] = "cyclic";
  } else if (channels & kLongitudinalCyclic) {
    names[n++] = "fore-aft cyclic";
  } else if (channels & kLateralCyclic) {
    names[n++] = "left-right cyclic";
  }
  if (channels & kCollective) names[n++] = "collective";
  if (channels & kTail) names[n++] = "tail";
  if (n == 0) return "";
  std::string text = names[0];
  // The last name is joined with "and", earlier ones with commas: "fore-aft cyclic, collective and
  // tail".
  for (int i = 1; i < n; ++i) text += (i == n - 1 ? " and " : ", ") + names[i];
  return text;
}

void show_free_flight(const FreeFlightOptions& flown, const FreeFlightState& state,
                      const PilotSpot& pilot, bool ended, HudView* v) {
  v->wind = wind_from_pilot(flown.air.wind, pilot);
  v->gusts = flown.air.gusts == GustLevel::off ? "" : std::string(gust_level_name(flown.air.gusts));
  v->in_lesson = flown.lesson.has_value();
  // Without a lesson the panel and the instructor flags stay as the caller's view had them.
  if (!flown.lesson) return;
  const Lesson& lesson = *flown.lesson;
  const LessonScore& score = state.lesson.score;
  for (int c = 0; c < kFrameChannels; ++c) v->instructor[c] = has_channel(lesson.instructor, c);
  HudLesson& l = v->lesson;
  l.number = lesson.number;
  l.title = lesson.title;
  l.task = lesson.task;
  l.yours = channel_names(lesson.pilot);
  l.instructor = channel_names(lesson.instructor);
  l.time = model_time(score.ticks);
  l.inside = model_time(score.inside_ticks);
  l.stretch = model_time(score.stretch_ticks);
  l.longest = model_time(score.longest_ticks);
  l.needed = lesson.hold_seconds;
  l.mean_distance = score.mean_distance();
  // A heading window of zero means the lesson does not judge heading.
  l.heading = lesson.target.heading_window_deg > 0.0;
  l.mean_heading = score.mean_heading_deg();
  l.attempts = state.lesson.attempts;
  switch (score.result) {
    case LessonResult::flying:
      l.result = HudLesson::Result::flying;
      break;
    case LessonResult::passed:
      l.result = HudLesson::Result::passed;
      break;
    case LessonResult::crashed:
      l.result = HudLesson::Result::crashed;
      break;
  }
  l.ended = ended || l.result != HudLesson::Result::flying;
}

}  // namespace rcheli
