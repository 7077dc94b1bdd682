// The instructor's sticks on states far from a hover and on aids read back
// from a recording: always whole counts on the radio's spans, and only on
// the channels it was given.
#include "sim/instructor.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/stick_range.h"

namespace rcheli {
namespace {

TEST(Instructor, StaysOnTheSpansAndOffThePilotsSticks) {
  HeliState hover{};
  hover.z = -5.0;
  HeliState far = hover;  // a quarter of a mile off, climbing away fast
  far.x = 1320.0;
  far.y = -1320.0;
  far.z = -400.0;
  far.z_dot = -60.0;
  far.x_dot = 200.0;
  HeliState tumbling = hover;  // many turns of roll, pitch and yaw, spinning
  tumbling.phi = 80.0;
  tumbling.theta = -45.0;
  tumbling.psi = 1e6;
  tumbling.p = 50.0;
  tumbling.r = -90.0;
  AidOptions zeroed = beginner();  // what a recording's aid_max_* = 0 reads as
  zeroed.max_angle_deg = 0.0;
  zeroed.max_climb = 0.0;
  zeroed.max_yaw_rate_deg = 0.0;
  AidOptions off;
  off.gyro = GyroMode::off;
  const struct {
    const char* name;
    const HeliState& state;
    AidOptions aids;
  } cases[] = {{"far away", far, off},
               {"far away, aided", far, beginner()},
               {"tumbling", tumbling, off},
               {"tumbling, aided", tumbling, beginner()},
               {"no full stick", hover, zeroed}};
  const LessonTarget target{.shape = TargetShape::box, .half_x = 2.0, .half_y = 2.0};
  for (const auto& c : cases) {
    for (Channels channels = 0; channels <= kAllChannels; ++channels) {
      SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(channels));
      InstructorState mine;
      StickFrame frame{{-7, -7, -7, -7}, 0x55};  // the pilot's, off every span
      for (int tick = 0; tick < 50; ++tick) {
        instructor_sticks(target, channels, c.aids, c.state, 0.055, &mine, &frame);
      }
      for (int ch = 0; ch < kFrameChannels; ++ch) {
        if (has_channel(channels, ch)) {
          EXPECT_EQ(clamp_to_span(ch, frame.channel[ch]), frame.channel[ch]) << ch;
        } else {
          EXPECT_EQ(frame.channel[ch], -7) << ch;
        }
      }
      EXPECT_EQ(frame.switches, 0x55);
    }
  }
  // With no full-stick command an aid is asked for nothing: centred sticks.
  InstructorState mine;
  StickFrame frame{};
  instructor_sticks(target, kAllChannels, zeroed, far, 0.055, &mine, &frame);
  for (int ch = 0; ch < kFrameChannels; ++ch) {
    EXPECT_EQ(frame.channel[ch], kChannelSpans[ch].centre) << ch;
  }
}

}  // namespace
}  // namespace rcheli
