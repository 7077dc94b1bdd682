// The options rcheli and rcheli-fly share.
#include "cli/flight_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace rcheli {
namespace {

// Parses `args` with the shared options; false for a refused line.
bool parse(const std::vector<std::string>& args, FlightCommandLine* line,
           PilotSpotCommandLine* pilot = nullptr) {
  CLI::App app;
  add_flight_options(app, line);
  // The pilot options are registered whether or not a caller wants them, so each test parses
  // against both option sets; this only receives the values nobody asked for.
  PilotSpotCommandLine unused;
  add_pilot_spot_options(app, pilot != nullptr ? pilot : &unused);
  // CLI11's vector overload of parse takes its arguments from the back, so the first one has to
  // stand last. Passed in plain order, {"--gyro", "off"} would be read with the value ahead of its
  // option.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError&) {
    // ParseError is the base class of CLI11's parsing exceptions, so an unknown option and a bad
    // value both end here. The callers read `line` only after a true result.
    return false;
  }
  return true;
}

// The shared command line fills the free flight's aids; every aid's option
// means free flight; --beginner is told apart for rcheli's half speed.
TEST(FlightCommandLineTest, AidOptionsReachTheFreeFlight) {
  struct Case {
    std::vector<std::string> args;
    bool parses;
    GyroMode gyro;
    bool self_level, altitude_hold, beginner;
  };
  // Rows without --gyro expect the heading gyro, and --beginner turns on self-level and altitude
  // hold together. In the refused "spin" row the fields after `parses` are fillers, never
  // compared.
  const Case cases[] = {
      {{"--free-flight"}, true, GyroMode::heading, false, false, false},
      {{"--free-flight", "--gyro", "off", "--self-level"}, true, GyroMode::off, true, false, false},
      {{"--free-flight", "--altitude-hold"}, true, GyroMode::heading, false, true, false},
      {{"--free-flight", "--beginner"}, true, GyroMode::heading, true, true, true},
      {{"--self-level"}, true, GyroMode::heading, true, false, false},
      {{"--beginner"}, true, GyroMode::heading, true, true, true},
      {{"--gyro", "rate"}, true, GyroMode::rate, false, false, false},
      {{"--gyro", "spin"}, false, GyroMode::heading, false, false, false},
  };
  for (const Case& c : cases) {
    // front() needs at least one argument, which every row here has.
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    FlightCommandLine line;
    ASSERT_EQ(parse(c.args, &line), c.parses);
    if (!c.parses) continue;
    // Holds also for rows that never name --free-flight, such as {"--self-level"}: the aid's
    // option alone has to set it.
    EXPECT_TRUE(line.free_flight);
    const FreeFlightOptions options = chosen_free_flight(line);
    EXPECT_EQ(options.aids.gyro, c.gyro);
    EXPECT_EQ(options.aids.self_level, c.self_level);
    EXPECT_EQ(options.aids.altitude_hold, c.altitude_hold);
    EXPECT_EQ(line.beginner, c.beginner);
    EXPECT_EQ(options.holds, Holds{});
  }
}

// The air and the lessons: each means free flight and reaches its options;
// a value out of range is refused; --holds alone is still the exact mode.
TEST(FlightCommandLineTest, AirAndLessonOptions) {
  struct Case {
    std::vector<std::string> args;
    bool parses;
    bool free_flight;
  };
  // Lessons 1 and 9 pass while 0 and 10 are refused, which pins both ends of the range. The last
  // two rows parse but must leave free flight off.
  const Case cases[] = {
      {{"--wind", "10"}, true, true},        {{"--wind", "8kn,90"}, true, true},
      {{"--wind", "gale"}, false, false},    {{"--wind", "200mph"}, false, false},
      {{"--gusts", "moderate"}, true, true}, {{"--gusts", "hurricane"}, false, false},
      {{"--seed", "42"}, true, true},        {{"--seed", "-1"}, false, false},
      {{"--lesson", "1"}, true, true},       {{"--lesson", "9"}, true, true},
      {{"--lesson", "0"}, false, false},     {{"--lesson", "10"}, false, false},
      {{"--holds", "w"}, true, false},       {{}, true, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    FlightCommandLine line;
    ASSERT_EQ(parse(c.args, &line), c.parses);
    if (c.parses) {
      EXPECT_EQ(line.free_flight, c.free_flight);
    }
  }
  FlightCommandLine line;
  ASSERT_TRUE(
      parse({"--wind", "10mph,90", "--gusts", "light", "--seed", "7", "--lesson", "3"}, &line));
  const FreeFlightOptions options = chosen_free_flight(line);
  // Miles per hour become feet per second: 10 * 5280 / 3600 is about 14.667. The tiny tolerance
  // allows for rounding when the conversion multiplies in another order.
  EXPECT_NEAR(options.air.wind.speed_20ft, 10.0 * 5280.0 / 3600.0, 1e-12);
  EXPECT_EQ(options.air.wind.from_deg, 90.0);
  EXPECT_EQ(options.air.gusts, GustLevel::light);
  EXPECT_EQ(options.air.seed, 7u);
  // An assertion that stops the test, because the next line dereferences the optional.
  ASSERT_TRUE(options.lesson);
  EXPECT_EQ(options.lesson->number, 3);
}

// Where the pilot stands: as given, else the lesson's stand, else 25 ft
// behind the pad; the eye height on its own.
TEST(FlightCommandLineTest, PilotSpot) {
  const std::optional<Lesson> nose_in = *find_lesson(9);
  struct Case {
    std::vector<std::string> args;
    bool parses;
    std::optional<Lesson> lesson;
    PilotSpot spot;
  };
  // The "=" form keeps the leading minus of -40 with the value. With lesson 9, a given spot of
  // 30,0 wins over the lesson's stand, and without one the stand is used. --eye-height 12 changes
  // the third number alone, leaving -25 and 0.
  const Case cases[] = {
      {{}, true, std::nullopt, PilotSpot{}},
      {{"--pilot-spot=-40,10"}, true, std::nullopt, PilotSpot{-40.0, 10.0, 5.5}},
      {{"--pilot-spot", "30,0"}, true, nose_in, PilotSpot{30.0, 0.0, 5.5}},
      {{}, true, nose_in, pilot_spot_for(PilotStand::nose_in)},
      {{"--eye-height", "12"}, true, std::nullopt, PilotSpot{-25.0, 0.0, 12.0}},
      {{"--pilot-spot", "1"}, false, std::nullopt, {}},
      {{"--pilot-spot", "1,2,3"}, false, std::nullopt, {}},
      {{"--pilot-spot", "5000,0"}, false, std::nullopt, {}},
      {{"--pilot-spot", "nan,0"}, false, std::nullopt, {}},
      {{"--eye-height", "0"}, false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Joined in a loop because some rows have no arguments at all.
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    FlightCommandLine line;
    PilotSpotCommandLine pilot;
    ASSERT_EQ(parse(c.args, &line, &pilot), c.parses);
    if (c.parses) {
      EXPECT_EQ(chosen_pilot_spot(pilot, c.lesson), c.spot);
    }
  }
}

}  // namespace
}  // namespace rcheli
