// The options rcheli and rcheli-fly share.
#include "cli/flight_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace rcheli {
namespace {

// The shared command line fills the free flight's aids; the aids need
// --free-flight; --beginner is told apart for rcheli's half speed.
TEST(FlightCommandLineTest, AidOptionsReachTheFreeFlight) {
  struct Case {
    std::vector<std::string> args;
    bool parses;
    GyroMode gyro;
    bool self_level, altitude_hold, beginner;
  };
  const Case cases[] = {
      {{"--free-flight"}, true, GyroMode::heading, false, false, false},
      {{"--free-flight", "--gyro", "off", "--self-level"}, true, GyroMode::off, true, false, false},
      {{"--free-flight", "--altitude-hold"}, true, GyroMode::heading, false, true, false},
      {{"--free-flight", "--beginner"}, true, GyroMode::heading, true, true, true},
      {{"--self-level"}, false, GyroMode::heading, false, false, false},
      {{"--beginner"}, false, GyroMode::heading, false, false, false},
      {{"--gyro", "rate"}, false, GyroMode::heading, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    CLI::App app;
    FlightCommandLine line;
    add_flight_options(app, &line);
    std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
    bool parsed = true;
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError&) {
      parsed = false;
    }
    ASSERT_EQ(parsed, c.parses);
    if (!parsed) continue;
    const FreeFlightOptions options = chosen_free_flight(line);
    EXPECT_EQ(options.aids.gyro, c.gyro);
    EXPECT_EQ(options.aids.self_level, c.self_level);
    EXPECT_EQ(options.aids.altitude_hold, c.altitude_hold);
    EXPECT_EQ(line.beginner, c.beginner);
    EXPECT_EQ(options.holds, Holds{});
  }
}

}  // namespace
}  // namespace rcheli
