/*
 * Turns wind text into a SteadyWind in ft/s and degrees, and that into velocities by height.
 * Parsing splits at the first comma, converts the speed, folds the direction into 0 up to 360, and
 * reports the first failure as text with no wind. A logarithmic profile scales the one stored
 * speed for both the velocity and the windsock, so the two agree at equal heights.
 */
#include "sim/wind.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "model/numerics.h"

namespace rcheli {

namespace {

// Longer text is not a wind.
constexpr std::size_t kMaxWindText = 64;

// Speed in ft/s is number * feet / seconds: 15 mph is 15 * 5280 / 3600 = 22.
struct SpeedUnit {
  std::string_view name;
  double feet;     // feet in the unit's length
  double seconds;  // seconds in the unit's time
};

// One international foot is 0.3048 m exactly.
constexpr std::array<SpeedUnit, 5> kSpeedUnits{{
    {"mph", 5280.0, 3600.0},
    {"m/s", 1.0 / 0.3048, 1.0},
    {"km/h", 1000.0 / 0.3048, 3600.0},
    {"kn", 1852.0 / 0.3048, 3600.0},
    {"ft/s", 1.0, 1.0},
}};

constexpr std::string_view kUnitList = "mph, m/s, km/h, kn or ft/s";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A number at the start of text: its value (infinite when out of range)
// and what follows it.
std::optional<double> leading_number(std::string_view text, std::string_view* rest) {
  // std::from_chars takes no leading space or plus sign but does accept inf and nan, so callers
  // check the range themselves. Its out-of-range error covers underflow as well, so a number too
  // tiny for a double also becomes infinite and is refused.
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    value = std::numeric_limits<double>::infinity();
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  *rest = text.substr(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The shortest text that reads back as the same double (room for any).
std::string shortest(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

WindParse failure(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

}  // namespace

double wind_profile(double height) {
  // At the roughness height the logarithm is zero, and below it negative, which would turn the
  // wind round; the negated test also sends NaN to 0.
  if (!(height > kGroundRoughness)) return 0.0;
  if (height > kWindProfileTop) height = kWindProfileTop;
  return std::log(height / kGroundRoughness) / std::log(kWindReferenceHeight / kGroundRoughness);
}

Downwind downwind(const SteadyWind& wind) {
  // From 0 gives (-1, 0), a headwind at the starting heading; from 90 gives about (0, -1), blowing
  // to the left.
  const double from = deg_to_rad(wind.from_deg);
  return {-std::cos(from), -std::sin(from)};
}

void steady_wind_velocity(const SteadyWind& wind, double height, double velocity[3]) {
  const double speed = wind.speed_20ft * wind_profile(height);
  const Downwind toward = downwind(wind);
  velocity[0] = speed * toward.x;
  velocity[1] = speed * toward.y;
  velocity[2] = 0.0;
}

WindParse parse_wind(std::string_view text) {
  if (text.size() > kMaxWindText) return failure("wind: longer than a speed and a direction");
  // Without a comma find returns npos, and substr then takes the whole text as the speed.
  const std::size_t comma = text.find(',');
  const std::string_view speed_text = trimmed(text.substr(0, comma));

  std::string_view unit_text;
  const std::optional<double> number = leading_number(speed_text, &unit_text);
  if (!number) {
    return failure("wind speed: expected a number and a unit, e.g. 10mph or 10mph,90");
  }
  unit_text = trimmed(unit_text);
  const SpeedUnit* unit = &kSpeedUnits[0];  // mph when none is written
  if (!unit_text.empty()) {
    unit = nullptr;
    for (const SpeedUnit& u : kSpeedUnits) {
      if (same_letters(unit_text, u.name)) unit = &u;
    }
    if (unit == nullptr) return failure("wind speed: unknown unit; use " + std::string(kUnitList));
  }
  if (!std::isfinite(*number) || *number < 0.0) {
    return failure("wind speed: must be a finite number, not negative");
  }
  SteadyWind wind;
  wind.speed_20ft = *number * unit->feet / unit->seconds + 0.0;  // -0 is 0
  if (!(wind.speed_20ft <= kMaxWindSpeed)) return failure("wind speed: above 100 mph");

  if (comma != std::string_view::npos) {
    std::string_view after;
    const std::optional<double> from = leading_number(trimmed(text.substr(comma + 1)), &after);
    if (!from || !after.empty()) {
      return failure("wind direction: expected the degrees it blows from, 0 ahead, 90 right");
    }
    // Infinity and NaN fail here too, ahead of fmod, which would make NaN of either.
    if (!(*from >= -360.0 && *from <= 360.0)) {
      return failure("wind direction: must be from -360 to 360 degrees");
    }
    // fmod keeps the sign, so -90 stays -90 and then becomes 270, while 360 becomes 0.
    double degrees = std::fmod(*from, 360.0);
    if (degrees < 0.0) degrees += 360.0;
    if (degrees >= 360.0) degrees -= 360.0;  // a tiny negative value rounds up to 360
    wind.from_deg = degrees + 0.0;           // -0 is 0
  }
  return {wind, {}};
}

std::string format_wind(const SteadyWind& wind) {
  // ft/s has a factor of 1, so parse_wind reads back the same speed: 15mph,-90 is written
  // 22ft/s,270.
  return shortest(wind.speed_20ft) + "ft/s," + shortest(wind.from_deg);
}

WindsockView windsock_view(const SteadyWind& wind) {
  return {wind.speed_20ft * wind_profile(kWindsockHeight), wind.from_deg};
}

}  // namespace rcheli
