#include "tools/tx/neutral_sticks.h"

#include <gtest/gtest.h>

namespace rcheli::tx {
namespace {

// Derived from the tick's gains, the neutral counts are the ones pilots,
// scripts and recordings have always used.
TEST(NeutralSticksTest, AreTheCountsWhereTheTicksStickTermsVanish) {
  EXPECT_EQ(kNeutralSticks.channel, (std::array<std::uint16_t, 4>{550, 500, 450, 500}));
  EXPECT_EQ(kNeutralSticks.switches, 0);
  const int directions[4] = {-1, 1, 1, -1};  // roll right and yaw right lower the counts
  for (int c = 0; c < 4; ++c) {
    const StickGain& g = kStickGains[c];
    EXPECT_NEAR(g.gain * kNeutralSticks.channel[c] + g.offset, 0.0, 1e-6) << c;
    EXPECT_EQ(count_direction(g), directions[c]) << c;
  }
}

}  // namespace
}  // namespace rcheli::tx
