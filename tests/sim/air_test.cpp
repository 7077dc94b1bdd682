// The air of one tick: steady wind at the height plus the gusts, turned
// into earth axes.
#include "sim/air.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/records.h"

namespace rcheli {
namespace {

bool same(const GustState& a, const GustState& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// No wind and no gusts: +0.0 in each element (the model's still air) and
// the gusts left as they were. With gusts off the steady wind is all.
TEST(AirForTick, WithoutGustsItIsTheSteadyWind) {
  const GustState start = gust_start(3);
  GustState gusts = start;
  double air[3] = {1.0, 1.0, 1.0};
  for (double from : {0.0, 180.0, 300.0}) {
    air_for_tick({0.0, from}, GustLevel::off, &gusts, 20.0, air);
    for (double e : air) {
      EXPECT_EQ(e, 0.0);
      EXPECT_FALSE(std::signbit(e)) << from;
    }
  }
  const SteadyWind wind{15.0 * 5280.0 / 3600.0, 120.0};
  for (double height : {-1.0, 3.0, 20.0, 400.0}) {
    double steady[3];
    steady_wind_velocity(wind, height, steady);
    air_for_tick(wind, GustLevel::off, &gusts, height, air);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(air[i], steady[i]) << height;
  }
  EXPECT_TRUE(same(gusts, start));
}

// With gusts each call is one step of the tick's dt at the height's
// scales, and the gust adds along the wind (toward where it blows), across
// it (to the right of that) and down. From ahead the axes are -x and -y;
// from the right -y and +x (1e-5 ft/s: the system's pi puts 90 deg 3e-7
// rad off).
TEST(AirForTick, GustsAdvanceOnceAndAddInTheWindsAxes) {
  const struct {
    double from;
    double along[2], across[2];
  } cases[] = {{0.0, {-1.0, 0.0}, {0.0, -1.0}}, {90.0, {0.0, -1.0}, {1.0, 0.0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const SteadyWind wind{10.0 * 5280.0 / 3600.0, c.from};
    const double height = 30.0;
    GustState gusts = gust_start(11);
    GustState expected = gusts;
    const GustScales scales = gust_scales(GustLevel::moderate, wind.speed_20ft, height);
    double steady[3];
    steady_wind_velocity(wind, height, steady);
    for (int tick = 0; tick < 5; ++tick) {
      double air[3];
      air_for_tick(wind, GustLevel::moderate, &gusts, height, air);
      gust_advance(&expected, scales, model_constants.dt);
      ASSERT_TRUE(same(gusts, expected)) << tick;
      const GustVelocity g = gust_velocity(expected, scales);
      EXPECT_NEAR(air[0], steady[0] + g.along * c.along[0] + g.across * c.across[0], 1e-5);
      EXPECT_NEAR(air[1], steady[1] + g.along * c.along[1] + g.across * c.across[1], 1e-5);
      EXPECT_EQ(air[2], g.down);
      EXPECT_GT(std::fabs(g.along) + std::fabs(g.across) + std::fabs(g.down), 0.0);
    }
  }
}

}  // namespace
}  // namespace rcheli
