// Gusts: Dryden turbulence with the low-altitude length scales and
// intensities of MIL-F-8785C, from a seeded generator, advanced once a tick.
//
// Axes of the gusts, as the standard's near the ground: u along the mean
// wind (toward where it blows), v across it (to the right, seen from
// above, of a pilot facing downwind), w vertical (down). Each is a unit-
// variance Dryden process kept in GustState and scaled by its intensity at
// the helicopter's height when it is read, so that a change of height (or
// of level) changes the gusts at once and the series stays the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "sim/wind.h"

namespace rcheli {

enum class GustLevel { off, light, moderate, strong };

// "off", "light", "moderate", "strong".
std::optional<GustLevel> parse_gust_level(std::string_view name);
std::string_view gust_level_name(GustLevel level);

// The seed when none is given, so that every run is the same.
inline constexpr std::uint64_t kDefaultGustSeed = 1;

// Gusts read their height clamped to this range, ft. Below 10 ft the
// standard's vertical scale (L_w = h) would shrink below two rotor
// diameters, where a gust is no longer one velocity over the whole model;
// above 1000 ft the low-altitude model ends.
inline constexpr double kGustLowest = 10.0;
inline constexpr double kGustHighest = 1000.0;

// The 20-ft wind the gusts assume at least, ft/s (10 mph): gusts asked for
// in calm or light air are those of a 10-mph day, carried past at that
// day's mean speed, without its mean wind.
inline constexpr double kCalmGustWind = mph_to_ft_s(10.0);

// The turbulence at one height.
//
// W20 is the larger of the steady wind's 20-ft speed and kCalmGustWind.
// The standard's intensity is sigma_w = 0.1 W20; the levels scale it by the
// ratios of its reference winds for light, moderate and severe turbulence
// (15, 30 and 45 kn): light 0.5, moderate 1, strong 1.5, off 0. With
// b = 0.177 + 0.000823 h and h clamped as above:
//   sigma_u = sigma_v = sigma_w / b^0.4,  L_u = L_v = h / b^1.2,  L_w = h.
// Taylor's frozen field carries the gusts past a hovering model at the mean
// wind speed of W20 at that height (the model's own speed through the air
// is left out: it hovers or flies slowly next to the wind).
struct GustScales {
  double sigma_u;       // along-wind intensity, ft/s
  double sigma_v;       // cross-wind intensity, ft/s
  double sigma_w;       // vertical intensity, ft/s
  double length_u;      // along-wind scale, ft
  double length_v;      // cross-wind scale, ft
  double length_w;      // vertical scale, ft
  double frozen_speed;  // speed the gust field passes at, ft/s
};
GustScales gust_scales(GustLevel level, double wind_speed_20ft, double height);

// A plain record, copied with the flight: the generator and the filters.
struct GustState {
  std::uint64_t generator[4];  // xoshiro256** state, never all zero
  double u;                    // along-wind process, unit variance
  double v[2];                 // cross-wind filter: first and second stage
  double w[2];                 // vertical filter: first and second stage
};
static_assert(std::is_trivially_copyable_v<GustState>);

// The generator seeded (every seed gives its own series) and the filters
// drawn from their steady state, so the gusts need no time to build up.
GustState gust_start(std::uint64_t seed);

// One step of dt seconds at these scales: each filter is the exact
// discrete form of its Dryden shaping filter, so the series has the
// Dryden variance and correlation at every step length. Five normal
// deviates a step; nothing allocated.
void gust_advance(GustState* state, const GustScales& scales, double dt);

// The gust velocity now, in the gusts' axes, ft/s.
struct GustVelocity {
  double along;   // toward where the wind blows
  double across;  // to the right of it
  double down;    // vertical, down
};
GustVelocity gust_velocity(const GustState& state, const GustScales& scales);

}  // namespace rcheli
