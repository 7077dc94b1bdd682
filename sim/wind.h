// The steady wind: its speed at 20 ft, the direction it blows from, how it
// falls toward the ground, and the SPEED[,FROM] text a pilot types.
//
// Earth axes as the model's: x along the take-off heading, y to its right,
// z down, the ground at z = 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/field_marks.h"

namespace rcheli {

struct SteadyWind {
  double speed_20ft = 0.0;  // speed 20 ft above the ground, ft/s, 0 to kMaxWindSpeed
  double from_deg = 0.0;    // where it blows from, deg clockwise from the take-off
                            // heading seen from above (0 ahead, 90 right), [0, 360)

  bool operator==(const SteadyWind&) const = default;
};

// The height the speed is given at (the standard weather-mast height of the
// low-altitude turbulence model), ft.
inline constexpr double kWindReferenceHeight = 20.0;

// Roughness length of the ground, ft: the low-altitude turbulence standard's
// value for flight near the ground, about that of mown grass.
inline constexpr double kGroundRoughness = 0.15;

// Heights above this are flown in the wind of this height, ft: the log law
// holds in the surface layer, and the turbulence model's low-altitude
// scales end here.
inline constexpr double kWindProfileTop = 1000.0;

// Miles an hour, the unit a pilot reads the wind in, to ft/s and back; in
// the order parse_wind converts "N mph", so that a speed given either way
// is the same to the bit.
constexpr double mph_to_ft_s(double mph) {
  return mph * 5280.0 / 3600.0;
}
constexpr double ft_s_to_mph(double speed) {
  return speed * 3600.0 / 5280.0;
}

// The fastest wind accepted: 100 mph in ft/s. Beyond it no model flies.
inline constexpr double kMaxWindSpeed = mph_to_ft_s(100.0);

// Share of the 20-ft speed at a height, ft: the logarithmic profile of the
// surface layer, ln(h / z0) / ln(20 / z0) with z0 = kGroundRoughness. It is
// what the turbulence model is built on and follows from the roughness
// alone; a power law needs an exponent picked for the ground and the
// weather. Exactly 1 at 20 ft; 0 at and below z0 (and for a height that is
// not a number); heights above kWindProfileTop count as that height.
double wind_profile(double height);

// The horizontal unit vector the wind blows toward (the opposite of
// from_deg), earth axes.
struct Downwind {
  double x;
  double y;
};
Downwind downwind(const SteadyWind& wind);

// The steady wind's velocity at a height, earth axes, ft/s (z is 0).
void steady_wind_velocity(const SteadyWind& wind, double height, double velocity[3]);

// Parses SPEED[,FROM]: a speed with an optional unit (mph, m/s, km/h, kn,
// ft/s, any case, spaces allowed before it; mph when none is given, the unit
// pilots use for wind and the one the aids are measured in), then
// optionally a comma and the direction it blows from in degrees relative to
// the take-off heading (0 ahead, the default; 90 from the right; -360 to
// 360). The speed must be finite, not negative and at most 100 mph.
// Returns the wind, or a one-line reason that does not repeat the input.
struct WindParse {
  std::optional<SteadyWind> wind;
  std::string error;  // empty when wind is set
};
WindParse parse_wind(std::string_view text);

// The text parse_wind reads back as exactly this wind, e.g.
// "14.666666666666666ft/s,90": for recordings and option echoes.
std::string format_wind(const SteadyWind& wind);

// The windsock in the steady wind at its head (kWindsockHeight): the 20-ft
// speed times the ground profile there. The gusts are left out: a sock
// shows the mean wind a pilot reads it for, and a cloth sock is too slow
// to follow them.
WindsockView windsock_view(const SteadyWind& wind);

}  // namespace rcheli
