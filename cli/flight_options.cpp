#include "cli/flight_options.h"

#include <CLI/CLI.hpp>

#include "sim/option_ranges.h"

namespace rcheli {

void add_flight_options(CLI::App& app, FlightCommandLine* line) {
  CLI::Option* free_flight = app.add_flag(
      "--free-flight", line->free_flight,
      "Free flight: ground contact that holds the helicopter up, crashes, and no holds "
      "unless --holds names some");
  app.add_option("--holds", line->holds,
                 "Accelerations held at zero: a comma list of u,v,w,p,q,r, or none (default: " +
                     format_holds(kBuiltInHolds) + "; none in free flight)")
      ->type_name("LIST|none");
  add_aid_options(app, line->aids, &line->beginner);
  for (const char* aid :
       {"--gyro", "--gyro-gain", "--self-level", "--altitude-hold", "--beginner"}) {
    app.get_option(aid)->needs(free_flight);
  }
}

std::optional<Holds> chosen_holds(const FlightCommandLine& line) {
  if (line.holds.empty()) return line.free_flight ? Holds{} : built_in_holds();
  return parse_holds(line.holds);
}

std::string holds_error(const FlightCommandLine& line) {
  return "--holds: '" + line.holds + "' is not 'none' or a comma list of u,v,w,p,q,r";
}

void add_aid_options(CLI::App& app, AidOptions& options, bool* beginner_given) {
  app.add_option_function<std::string>(
         "--gyro",
         [&options](const std::string& text) {
           // The check below lets only the three names through.
           options.gyro = parse_gyro_mode(text).value_or(options.gyro);
         },
         "Tail gyro: off, rate (damps the yaw rate) or heading (holds the heading)")
      ->check(CLI::IsMember({"off", "rate", "heading"}))
      ->default_str(gyro_mode_name(options.gyro));
  app.add_option("--gyro-gain", options.gyro_gain, "Scale of the tail gyro's gains")
      ->check(CLI::Range(kGyroGainRange.low, kGyroGainRange.high))
      ->capture_default_str();
  app.add_flag("--self-level", options.self_level,
               "Cyclic commands bank and pitch angles; centred sticks level the helicopter");
  app.add_flag("--altitude-hold", options.altitude_hold,
               "Collective commands a climb rate; mid collective holds the height");
  app.add_flag_callback(
      "--beginner",
      [&options, beginner_given] {
        options = beginner(options);
        if (beginner_given != nullptr) *beginner_given = true;
      },
      "Self-level and altitude help together (and half speed in the live window)");
}

FreeFlightOptions chosen_free_flight(const FlightCommandLine& line) {
  FreeFlightOptions options;
  options.holds = chosen_holds(line).value_or(Holds{});
  options.aids = line.aids;
  return options;
}

}  // namespace rcheli
