// The steady wind: its fall toward the ground, its velocity, and the
// SPEED[,FROM] text.
#include "sim/wind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace rcheli {
namespace {

// ln(h / 0.15 ft) / ln(20 ft / 0.15 ft), figures from a desk calculation.
TEST(WindProfile, LogarithmicFromTheGroundToTheTopOfTheSurfaceLayer) {
  EXPECT_EQ(wind_profile(20.0), 1.0);  // exactly: the speed given is the 20-ft one
  const struct {
    double height, share;
  } cases[] = {{2.0, 0.5293982}, {10.0, 0.8583347}, {200.0, 1.4706018}, {1000.0, 1.7995383}};
  for (const auto& c : cases) EXPECT_NEAR(wind_profile(c.height), c.share, 1e-7) << c.height;
  // Still at and below the roughness length, and under the ground.
  for (double h : {0.15, 0.1, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(wind_profile(h), 0.0) << h;
  }
  EXPECT_EQ(wind_profile(5000.0), wind_profile(1000.0));
  double previous = 0.0;
  for (double h = 0.2; h <= 1000.0; h *= 1.1) {
    ASSERT_GT(wind_profile(h), previous) << h;
    previous = wind_profile(h);
  }
}

// 10 mph (14.67 ft/s): from ahead it blows toward -x, from the right toward
// -y, from 225 (behind, left) toward +x +y. 1e-5 ft/s: the system's pi
// puts 90 degrees 3e-7 rad off.
TEST(SteadyWind, BlowsAwayFromWhereItComesFrom) {
  const double w = 10.0 * 5280.0 / 3600.0;
  const double diagonal = w * std::sqrt(0.5);
  const struct {
    double from, height, x, y;
  } cases[] = {
      {0.0, 20.0, -w, 0.0},
      {90.0, 20.0, 0.0, -w},
      {180.0, 20.0, w, 0.0},
      {225.0, 20.0, diagonal, diagonal},
      {270.0, 10.0, 0.0, w * 0.8583347},
      {90.0, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " deg at " << c.height << " ft");
    double v[3];
    steady_wind_velocity({w, c.from}, c.height, v);
    EXPECT_NEAR(v[0], c.x, 1e-5);
    EXPECT_NEAR(v[1], c.y, 1e-5);
    EXPECT_EQ(v[2], 0.0);
  }
}

TEST(ParseWind, SpeedsInEachUnitAndDirections) {
  const struct {
    const char* text;
    double speed;  // ft/s
    double from;   // deg
  } cases[] = {
      {"10", 10.0 * 5280.0 / 3600.0, 0.0},  // mph when no unit is given
      {"10mph,90", 10.0 * 5280.0 / 3600.0, 90.0},
      {" 10 MPH , 90 ", 10.0 * 5280.0 / 3600.0, 90.0},
      {"5m/s", 16.404199475065617, 0.0},
      {"18km/h,270", 16.404199475065617, 270.0},
      {"8kn,-90", 13.502478856809565, 270.0},
      {"12ft/s,45.5", 12.0, 45.5},
      {"0", 0.0, 0.0},
      {"-0,-0", 0.0, 0.0},
      {"100mph", kMaxWindSpeed, 0.0},
      {"44.7m/s,360", 146.6535433070866, 0.0},
      {"3.5kn,-360", 5.907334499854185, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const WindParse parsed = parse_wind(c.text);
    ASSERT_TRUE(parsed.wind) << parsed.error;
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_NEAR(parsed.wind->speed_20ft, c.speed, 1e-12);
    EXPECT_EQ(parsed.wind->from_deg, c.from);
    EXPECT_FALSE(std::signbit(parsed.wind->speed_20ft));
    EXPECT_FALSE(std::signbit(parsed.wind->from_deg));
    // The written form reads back as the same bits.
    const WindParse again = parse_wind(format_wind(*parsed.wind));
    ASSERT_TRUE(again.wind) << format_wind(*parsed.wind) << ": " << again.error;
    EXPECT_EQ(std::memcmp(&*again.wind, &*parsed.wind, sizeof(SteadyWind)), 0)
        << format_wind(*parsed.wind);
  }
}

TEST(ParseWind, RefusesWhatIsNotAWindInOneLine) {
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"", "expected a number"},
      {"abc", "expected a number"},
      {",90", "expected a number"},
      {"+10", "expected a number"},
      {"10furlongs", "unknown unit"},
      {"10 m/s/s", "unknown unit"},
      {"-5", "not negative"},
      {"nan", "finite"},
      {"inf mph", "finite"},
      {"1e999", "finite"},
      {"100.1mph", "above 100 mph"},
      {"45m/s", "above 100 mph"},
      {"10,abc", "wind direction: expected"},
      {"10,90deg", "wind direction: expected"},
      {"10,90,5", "wind direction: expected"},
      {"10mph,", "wind direction: expected"},
      {"10,400", "from -360 to 360"},
      {"10,nan", "from -360 to 360"},
      {std::string(65, '1'), "longer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const WindParse parsed = parse_wind(c.text);
    EXPECT_FALSE(parsed.wind);
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace rcheli
