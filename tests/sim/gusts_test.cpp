// Gusts: the low-altitude Dryden scales, and long series from the
// generator against them.
#include "sim/gusts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/wind.h"

namespace rcheli {
namespace {

constexpr double kMph = 5280.0 / 3600.0;  // ft/s
constexpr double kDt = 0.055;             // s, one tick

// The standard's formulas at 15 mph (22 ft/s), moderate, by desk
// calculation: sigma_w = 2.2 ft/s at every height; at 1000 ft b = 1 and
// the three components agree.
TEST(GustScales, TheLowAltitudeFormulas) {
  const struct {
    double height, sigma_uv, length_uv, frozen_speed;
  } cases[] = {
      {10.0, 4.3185520, 75.639110, 18.883364},
      {100.0, 3.7748672, 505.16933, 29.236604},
      {1000.0, 2.2, 1000.0, 39.589844},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const GustScales s = gust_scales(GustLevel::moderate, 22.0, c.height);
    EXPECT_NEAR(s.sigma_w, 2.2, 1e-12);
    EXPECT_NEAR(s.sigma_u, c.sigma_uv, 1e-6);
    EXPECT_EQ(s.sigma_v, s.sigma_u);
    EXPECT_NEAR(s.length_u, c.length_uv, 1e-4);
    EXPECT_EQ(s.length_v, s.length_u);
    EXPECT_EQ(s.length_w, c.height);
    EXPECT_NEAR(s.frozen_speed, c.frozen_speed, 1e-5);
  }
}

bool same(const GustScales& a, const GustScales& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Levels scale the intensities 0 : 0.5 : 1 : 1.5 and leave the scales;
// calm air has the gusts of 10 mph; heights clamp to 10 to 1000 ft.
TEST(GustScales, LevelsCalmAirAndHeightLimits) {
  const GustScales moderate = gust_scales(GustLevel::moderate, 20.0 * kMph, 50.0);
  const struct {
    GustLevel level;
    double factor;
  } levels[] = {{GustLevel::off, 0.0},
                {GustLevel::light, 0.5},
                {GustLevel::moderate, 1.0},
                {GustLevel::strong, 1.5}};
  for (const auto& l : levels) {
    SCOPED_TRACE(gust_level_name(l.level));
    const GustScales s = gust_scales(l.level, 20.0 * kMph, 50.0);
    EXPECT_DOUBLE_EQ(s.sigma_u, l.factor * moderate.sigma_u);
    EXPECT_DOUBLE_EQ(s.sigma_w, l.factor * moderate.sigma_w);
    EXPECT_EQ(s.length_u, moderate.length_u);
    EXPECT_EQ(s.frozen_speed, moderate.frozen_speed);
    EXPECT_EQ(parse_gust_level(gust_level_name(l.level)), l.level);
  }
  EXPECT_FALSE(parse_gust_level("severe"));
  EXPECT_FALSE(parse_gust_level("Light"));

  // Strong gusts asked for in still air are there, as on a 10-mph day.
  const GustScales calm = gust_scales(GustLevel::strong, 0.0, 50.0);
  EXPECT_TRUE(same(calm, gust_scales(GustLevel::strong, 10.0 * kMph, 50.0)));
  EXPECT_NEAR(calm.sigma_w, 1.5 * 0.1 * 10.0 * kMph, 1e-12);
  EXPECT_GT(gust_scales(GustLevel::strong, 12.0 * kMph, 50.0).sigma_w, calm.sigma_w);

  EXPECT_TRUE(
      same(gust_scales(GustLevel::light, 22.0, 2.0), gust_scales(GustLevel::light, 22.0, 10.0)));
  EXPECT_TRUE(
      same(gust_scales(GustLevel::light, 22.0, -4.0), gust_scales(GustLevel::light, 22.0, 10.0)));
  EXPECT_TRUE(
      same(gust_scales(GustLevel::light, 22.0, NAN), gust_scales(GustLevel::light, 22.0, 10.0)));
  EXPECT_TRUE(
      same(gust_scales(GustLevel::light, 22.0, 4e3), gust_scales(GustLevel::light, 22.0, 1000.0)));
}

// Standard deviation and normalised autocorrelation of one long series.
struct Series {
  std::vector<double> values;
  double mean = 0.0;
  double variance = 0.0;

  // After the last value.
  void close() {
    double sum = 0.0;
    for (double v : values) sum += v;
    mean = sum / static_cast<double>(values.size());
    variance = covariance(0);
  }
  double deviation() const { return std::sqrt(variance); }
  double covariance(std::size_t lag) const {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < values.size(); ++i) {
      sum += (values[i] - mean) * (values[i + lag] - mean);
    }
    return sum / static_cast<double>(values.size() - lag);
  }
  double correlation(std::size_t lag) const { return covariance(lag) / variance; }

  // The lag, in steps and fractions of one, at which the correlation first
  // falls to `level`: bisection over the steps (the Dryden correlations
  // fall steadily to well past this level), then linear between them.
  double lag_at(double level, std::size_t longest) const {
    std::size_t above = 0, below = longest;
    if (!(correlation(below) < level)) return NAN;
    while (below - above > 1) {
      const std::size_t mid = (above + below) / 2;
      (correlation(mid) < level ? below : above) = mid;
    }
    const double a = correlation(above), b = correlation(below);
    return static_cast<double>(above) + (a - level) / (a - b);
  }
};

// Long series at fixed heights against the Dryden formulas. The length
// scale is read where the correlation has fallen to its Dryden value at
// half a scale, xi = L / 2: exp(-1/2) along the wind, 0.75 exp(-1/2) across
// and vertically (exp(-x) (1 - x / 2)), where it falls fastest. Each
// series is 6000 along-wind correlation times; over twelve seeds the
// estimates scattered by 1 to 2.5 % (one standard deviation) about the
// formulas, with no bias: 10 % is four of those, and below any wrong
// exponent, scale or filter.
TEST(GustSeries, DeviationsAndLengthScalesMatchDryden) {
  const struct {
    const char* name;
    GustLevel level;
    double wind_mph, height;
  } cases[] = {
      {"moderate, 15 mph, 10 ft", GustLevel::moderate, 15.0, 10.0},
      {"strong, calm, 40 ft", GustLevel::strong, 0.0, 40.0},
      {"light, 25 mph, 150 ft", GustLevel::light, 25.0, 150.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GustScales scales = gust_scales(c.level, c.wind_mph * kMph, c.height);
    const double step = scales.frozen_speed * kDt;  // ft the field passes per tick
    const double longest_time = scales.length_u / scales.frozen_speed;
    const std::size_t steps = static_cast<std::size_t>(6000.0 * longest_time / kDt);
    ASSERT_LT(steps, 3'000'000u);
    Series along, across, down;
    for (Series* s : {&along, &across, &down}) s->values.reserve(steps);
    GustState state = gust_start(7);
    for (std::size_t i = 0; i < steps; ++i) {
      gust_advance(&state, scales, kDt);
      const GustVelocity g = gust_velocity(state, scales);
      along.values.push_back(g.along);
      across.values.push_back(g.across);
      down.values.push_back(g.down);
    }
    for (Series* s : {&along, &across, &down}) s->close();
    const struct {
      const char* axis;
      const Series& series;
      double sigma, length, level;
    } axes[] = {
        {"along", along, scales.sigma_u, scales.length_u, std::exp(-0.5)},
        {"across", across, scales.sigma_v, scales.length_v, 0.75 * std::exp(-0.5)},
        {"down", down, scales.sigma_w, scales.length_w, 0.75 * std::exp(-0.5)},
    };
    for (const auto& a : axes) {
      SCOPED_TRACE(a.axis);
      EXPECT_NEAR(a.series.deviation(), a.sigma, 0.1 * a.sigma);
      const double half_scale_steps = 0.5 * a.length / step;
      const double lag =
          a.series.lag_at(a.level, static_cast<std::size_t>(4.0 * half_scale_steps) + 2);
      const double length = 2.0 * lag * step;
      EXPECT_NEAR(length, a.length, 0.1 * a.length);
      std::printf("%s %s: sigma %.3f (Dryden %.3f) ft/s, L %.1f (Dryden %.1f) ft\n", c.name, a.axis,
                  a.series.deviation(), a.sigma, length, a.length);
    }
  }
}

// A seed gives one series, bit for bit; another seed another.
TEST(GustSeries, SeedsRepeatAndDiffer) {
  const GustScales scales = gust_scales(GustLevel::moderate, 22.0, 10.0);
  const auto series = [&](std::uint64_t seed) {
    std::vector<GustVelocity> out;
    GustState state = gust_start(seed);
    for (int i = 0; i < 1000; ++i) {
      gust_advance(&state, scales, kDt);
      out.push_back(gust_velocity(state, scales));
    }
    return out;
  };
  const std::vector<GustVelocity> first = series(kDefaultGustSeed);
  const std::vector<GustVelocity> again = series(kDefaultGustSeed);
  EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(GustVelocity)), 0);
  for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{2}, ~std::uint64_t{0}}) {
    SCOPED_TRACE(seed);
    const std::vector<GustVelocity> other = series(seed);
    int equal = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (other[i].along == first[i].along) ++equal;
    }
    EXPECT_EQ(equal, 0);
  }
}

}  // namespace
}  // namespace rcheli
