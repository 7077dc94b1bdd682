#include "sim/stick_range.h"

#include <gtest/gtest.h>

namespace rcheli {
namespace {

// The radio's ends and centres, as pilots, scripts and recordings know them.
TEST(StickRangeTest, SpansAreTheRadiosFullThrow) {
  const ChannelSpan expected[kFrameChannels] = {
      {750, 550, 350}, {300, 500, 700}, {340, 450, 650}, {700, 500, 300}};
  for (int c = 0; c < kFrameChannels; ++c) {
    EXPECT_EQ(kChannelSpans[c].at_minus, expected[c].at_minus) << c;
    EXPECT_EQ(kChannelSpans[c].centre, expected[c].centre) << c;
    EXPECT_EQ(kChannelSpans[c].at_plus, expected[c].at_plus) << c;
    // More deflection is always a larger stick term.
    EXPECT_LT(stick_term_deg(c, kChannelSpans[c].at_minus), stick_term_deg(c, expected[c].centre));
    EXPECT_GT(stick_term_deg(c, kChannelSpans[c].at_plus), stick_term_deg(c, expected[c].centre));
  }
}

// Reading a deflection back: each side of the centre scaled on its own (the
// collective's short low side included), clamped past the ends.
TEST(StickRangeTest, DeflectionOfACountRunsMinusOneToOne) {
  for (int c = 0; c < kFrameChannels; ++c) {
    const ChannelSpan& s = kChannelSpans[c];
    const int half_minus = (s.at_minus + s.centre) / 2;
    const int half_plus = (s.at_plus + s.centre) / 2;
    const struct {
      int count;
      double deflection;
    } cases[] = {{s.at_minus, -1.0},
                 {half_minus, -0.5},
                 {s.centre, 0.0},
                 {half_plus, 0.5},
                 {s.at_plus, 1.0},
                 {s.at_minus + (s.at_minus - s.centre), -1.0},
                 {s.at_plus + (s.at_plus - s.centre), 1.0},
                 {0, s.at_plus > s.centre ? -1.0 : 1.0},
                 {65535, s.at_plus > s.centre ? 1.0 : -1.0}};
    for (const auto& k : cases) {
      EXPECT_DOUBLE_EQ(stick_deflection(c, k.count), k.deflection)
          << "channel " << c << " count " << k.count;
    }
  }
}

}  // namespace
}  // namespace rcheli
