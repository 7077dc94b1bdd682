#include "stick_mapping.h"

#include <gtest/gtest.h>

#include <vector>

namespace rcheli::tx {
namespace {

// The tick's stick mapping, angles in rad, to check what the counts mean.
constexpr double kPi = 3.141593;
constexpr double kPerDegree = kPi * 0.005555555555555556;
double lateral_rad(int c) {
  return (c * -0.071619784886 + 39.3908816874) * kPerDegree;
}
double longitudinal_rad(int c) {
  return (c * 0.071619784886 + -35.809892443) * kPerDegree;
}
double collective_rad(int c) {
  return ((c * 0.057295827908 + -25.7831225589) + 4.25) * kPerDegree;
}
double tail_stick_rad(int c) {
  return (c * -0.0954930465144 + 47.7465232572) * kPerDegree;
}

TxSticks map(const JoystickConfig& config, std::vector<std::int16_t> axes,
             std::vector<std::uint8_t> buttons = {}) {
  return map_sticks(config, DeviceReading{axes, buttons});
}

TEST(StickMapping, CentredSticksGiveTheNeutralCounts) {
  TxSticks s = map(default_config(), {0, 0, 0, 0});
  EXPECT_EQ(s.channel, kNeutralSticks.channel);
  EXPECT_EQ(s.switches, 0);
  // The neutral counts are where the tick's stick terms vanish (to 1e-9 rad,
  // far below one count's 1 mrad).
  EXPECT_NEAR(lateral_rad(s.channel[0]), 0.0, 1e-9);
  EXPECT_NEAR(longitudinal_rad(s.channel[1]), 0.0, 1e-9);
  EXPECT_NEAR(collective_rad(s.channel[2]), 4.25 * kPerDegree, 1e-9);
  EXPECT_NEAR(tail_stick_rad(s.channel[3]), 0.0, 1e-9);
}

TEST(StickMapping, FullDeflectionGivesTheDocumentedAngles) {
  // Roll right, pitch forward, collective up, yaw right: d = +1 on all four.
  TxSticks plus = map(default_config(), {32767, 32767, 32767, 32767});
  EXPECT_EQ(plus.channel, (std::array<std::uint16_t, 4>{350, 700, 650, 300}));
  TxSticks minus = map(default_config(), {-32768, -32768, -32768, -32768});
  EXPECT_EQ(minus.channel, (std::array<std::uint16_t, 4>{750, 300, 340, 700}));

  // Right roll is positive lateral cyclic (thrust to the right), forward pitch
  // positive longitudinal cyclic; tolerance 1 mrad, the angles' last digit.
  EXPECT_NEAR(lateral_rad(plus.channel[0]), 0.25, 1e-3);
  EXPECT_NEAR(lateral_rad(minus.channel[0]), -0.25, 1e-3);
  EXPECT_NEAR(longitudinal_rad(plus.channel[1]), 0.25, 1e-3);
  EXPECT_NEAR(longitudinal_rad(minus.channel[1]), -0.25, 1e-3);
  EXPECT_NEAR(tail_stick_rad(plus.channel[3]), 0.333, 1e-3);
  EXPECT_NEAR(tail_stick_rad(minus.channel[3]), -0.333, 1e-3);
  // Collective: a little negative at the bottom, well past the hover pitch
  // (about 0.167 rad) at the top.
  EXPECT_NEAR(collective_rad(minus.channel[2]), -0.036, 1e-3);
  EXPECT_NEAR(collective_rad(plus.channel[2]), 0.274, 1e-3);
  EXPECT_LT(collective_rad(minus.channel[2]), 0.0);
  EXPECT_GT(collective_rad(plus.channel[2]), 0.167 + 0.1);
}

TEST(StickMapping, CalibrationPutsTheMeasuredCentreAtNeutral) {
  // A dongle whose axes rest off zero and reach less than full range.
  JoystickConfig c = default_config();
  for (int a = 0; a < 4; ++a) c.calibration[a] = AxisCalibration{-20000, 3000, 24000};
  EXPECT_EQ(map(c, {3000, 3000, 3000, 3000}).channel, kNeutralSticks.channel);
  EXPECT_EQ(map(c, {24000, 24000, 24000, 24000}).channel,
            (std::array<std::uint16_t, 4>{350, 700, 650, 300}));
  EXPECT_EQ(map(c, {-20000, -20000, -20000, -20000}).channel,
            (std::array<std::uint16_t, 4>{750, 300, 340, 700}));
  // Halfway on each side, each half scaled on its own: 13500 is d = +0.5,
  // -8500 is d = -0.5.
  EXPECT_EQ(map(c, {13500, 13500, 13500, 13500}).channel,
            (std::array<std::uint16_t, 4>{450, 600, 550, 400}));
  EXPECT_EQ(map(c, {-8500, -8500, -8500, -8500}).channel,
            (std::array<std::uint16_t, 4>{650, 400, 395, 600}));
  // Beyond the calibrated ends the counts stay at the ends.
  EXPECT_EQ(map(c, {32767, -32768, 32767, -32768}).channel,
            (std::array<std::uint16_t, 4>{350, 300, 650, 700}));
}

TEST(StickMapping, AxesAreRoutedAndReversedPerChannel) {
  JoystickConfig c = default_config();
  c.channel[0] = ChannelAxis{3, false};  // lateral from axis 3
  c.channel[1] = ChannelAxis{2, true};   // longitudinal from axis 2, reversed
  c.channel[2] = ChannelAxis{1, true};   // collective from axis 1, reversed
  c.channel[3] = ChannelAxis{0, false};  // tail from axis 0
  TxSticks s = map(c, {32767, -32768, 32767, 0});
  EXPECT_EQ(s.channel, (std::array<std::uint16_t, 4>{550, 300, 650, 300}));
}

TEST(StickMapping, ResetSwitchKinds) {
  struct Case {
    ResetSwitch reset;
    std::vector<std::int16_t> axes;
    std::vector<std::uint8_t> buttons;
    bool expected;
  };
  using K = ResetSwitch::Kind;
  const std::vector<std::int16_t> centred{0, 0, 0, 0, 0};
  const Case cases[] = {
      {{K::kNone, 0, 0}, centred, {1, 1}, false},
      {{K::kButton, 1, 0}, centred, {0, 1}, true},
      {{K::kButton, 1, 0}, centred, {1, 0}, false},
      {{K::kButton, 5, 0}, centred, {1, 1}, false},  // no such button: never resets
      {{K::kAxisAbove, 4, 16000}, {0, 0, 0, 0, 32767}, {}, true},
      {{K::kAxisAbove, 4, 16000}, {0, 0, 0, 0, 16000}, {}, false},
      {{K::kAxisBelow, 4, -16000}, {0, 0, 0, 0, -32768}, {}, true},
      {{K::kAxisBelow, 4, -16000}, {0, 0, 0, 0, 0}, {}, false},
      {{K::kAxisAbove, 9, -1}, centred, {}, true},  // missing axis reads 0
  };
  for (const Case& k : cases) {
    JoystickConfig c = default_config();
    c.reset = k.reset;
    EXPECT_EQ(map(c, k.axes, k.buttons).switches, k.expected ? 1 : 0)
        << "reset kind " << static_cast<int>(k.reset.kind) << " index " << k.reset.index;
  }
}

TEST(StickMapping, UnpluggedCentresCyclicAndTailAndHoldsCollective) {
  TxSticks last{{350, 700, 600, 300}, 1};
  TxSticks s = unplugged_sticks(last);
  EXPECT_EQ(s.channel, (std::array<std::uint16_t, 4>{550, 500, 600, 500}));
  EXPECT_EQ(s.switches, 0);
}

}  // namespace
}  // namespace rcheli::tx
