/*
 * Turns the flight part of a command line into settings in two stages. The add functions register
 * options with CLI11, whose bindings and callbacks write into structs the caller owns while the
 * parse runs. The chosen functions then read those structs and settle what depends on several
 * options at once, such as the default holds or the pilot's place, so they give meaningful answers
 * only after the parse.
 */
#include "cli/flight_options.h"

#include <CLI/CLI.hpp>

#include "cli/plain_errors.h"
#include "sim/lesson.h"
#include "sim/option_ranges.h"
#include "sim/wind.h"

namespace rcheli {

namespace {

void add_air_options(CLI::App& app, AirOptions* air) {
  app.add_option_function<std::string>(
         "--wind",
         [air](const std::string& text) {
           const WindParse parsed = parse_wind(text);
           // Throwing ValidationError sends a bad wind text down the same error path as CLI11's
           // own checks, and air->wind keeps its earlier value.
           if (!parsed.wind) throw CLI::ValidationError("--wind", parsed.error);
           air->wind = *parsed.wind;
         },
         "Steady wind SPEED[,FROM]: its speed 20 ft up (mph unless m/s, km/h, kn or ft/s "
         "follows, e.g. 8kn) and the direction it blows from, degrees clockwise from the "
         "take-off heading (0 ahead, the default; 90 from the right); weaker toward the ground")
      ->type_name("SPEED[,FROM]");
  app.add_option_function<std::string>(
         "--gusts",
         [air](const std::string& text) {
           // The check below lets only the four names through.
           air->gusts = parse_gust_level(text).value_or(air->gusts);
         },
         "Turbulence on top of the wind: off, light, moderate or strong")
      ->type_name("off|light|moderate|strong")
      ->check(one_of({"off", "light", "moderate", "strong"}))
      ->default_str("off");
  // capture_default_str reads the seed at this moment for the help, so defaults must be in the
  // struct before the options are added.
  app.add_option("--seed", air->seed, "The gusts' generator: the same seed flies the same air")
      ->type_name("N")
      ->check(whole_number_or_more())
      ->capture_default_str();
}

}  // namespace

void implies_free_flight(CLI::Option* option, FlightCommandLine* line) {
  // The value's text is ignored: --seed 0 turns free flight on just as --seed 7 does.
  option->each([line](const std::string&) { line->free_flight = true; });
}

void add_flight_options(CLI::App& app, FlightCommandLine* line) {
  app.add_flag("--free-flight", line->free_flight,
               "Free flight: ground contact that holds the helicopter up, crashes, and no holds "
               "unless --holds names some; any option below but --holds means it too");
  // No check is attached, so a malformed list gets through the parse; the caller has to test
  // chosen_holds before flying.
  app.add_option("--holds", line->holds,
                 "Accelerations held at zero: a comma list of u,v,w,p,q,r, or none (default: " +
                     format_holds(kBuiltInHolds) + "; none in free flight)")
      ->type_name("LIST|none");
  add_aid_options(app, line->aids, &line->beginner);
  add_air_options(app, &line->air);
  // The lower bound keeps 0 free to mean no lesson, and chosen_free_flight relies on the whole
  // range when it looks the number up.
  app.add_option("--lesson", line->lesson,
                 "Fly hover lesson N (rcheli --lessons lists them): an instructor flies the "
                 "sticks the lesson does not give you, toward its target")
      ->type_name("N")
      ->check(whole_number(1, static_cast<int>(lessons().size())));
  // get_option throws for a name not yet registered, so this loop has to follow the calls that add
  // these options.
  for (const char* name : {"--gyro", "--gyro-gain", "--self-level", "--altitude-hold", "--beginner",
                           "--wind", "--gusts", "--seed", "--lesson"}) {
    implies_free_flight(app.get_option(name), line);
  }
}

void add_pilot_spot_options(CLI::App& app, PilotSpotCommandLine* line) {
  // The comma splits the text into exactly two numbers, so -25,0 arrives as xy[0] = -25 and xy[1]
  // = 0 and the indexing stays in bounds.
  app.add_option_function<std::vector<double>>(
         "--pilot-spot",
         [line](const std::vector<double>& xy) {
           line->spot.x = xy[0];
           line->spot.y = xy[1];
           line->spot_given = true;
         },
         "Where you stand, X,Y ft from the take-off spot: X along the take-off heading, Y to its "
         "right (default -25,0: 25 ft behind it, looking at its tail)")
      ->type_name("X,Y")
      ->check(number(kPilotDistanceRange.low, kPilotDistanceRange.high))
      ->expected(2)
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_option_function<double>(
         "--eye-height",
         [line](double feet) {
           // spot_given stays untouched, so a lesson's own standing place still applies when only
           // the height is typed.
           line->spot.eye_height = feet;
           line->eye_given = true;
         },
         "Height of your eye above the ground, ft (default 5.5)")
      ->type_name("FT")
      ->check(number(kEyeHeightRange.low, kEyeHeightRange.high));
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
      ->type_name("off|rate|heading")
      ->check(one_of({"off", "rate", "heading"}))
      ->default_str(gyro_mode_name(options.gyro));
  app.add_option("--gyro-gain", options.gyro_gain, "Scale of the tail gyro's gains")
      ->type_name("X")
      ->check(number(kGyroGainRange.low, kGyroGainRange.high))
      ->capture_default_str();
  app.add_flag("--self-level", options.self_level,
               "Cyclic commands bank and pitch angles; centred sticks level the helicopter");
  app.add_flag("--altitude-hold", options.altitude_hold,
               "Collective commands a climb rate; mid collective holds the height");
  // beginner() gets the options as they stand and its result replaces them all. CLI11 runs
  // callbacks in the order options were added, so being last lets it see a --gyro given on the
  // same line.
  app.add_flag_callback(
      "--beginner",
      [&options, beginner_given] {
        options = beginner(options);
        if (beginner_given != nullptr) *beginner_given = true;
      },
      "Self-level and altitude help together (and half speed in the live window)");
}

// With a lesson and --eye-height 6, the place comes from the lesson's stand and the height is 6;
// adding --pilot-spot overrides the place too.
PilotSpot chosen_pilot_spot(const PilotSpotCommandLine& line, const std::optional<Lesson>& lesson) {
  PilotSpot spot = line.spot_given ? line.spot
                   : lesson        ? pilot_spot_for(lesson->stand)
                                   : PilotSpot{};
  spot.eye_height = line.spot.eye_height;  // the default unless given
  return spot;
}

FreeFlightOptions chosen_free_flight(const FlightCommandLine& line) {
  FreeFlightOptions options;
  // An unparsable list would silently become Holds{} here, hence the need to test chosen_holds
  // first.
  options.holds = chosen_holds(line).value_or(Holds{});
  options.aids = line.aids;
  options.air = line.air;
  if (line.lesson != 0) options.lesson = *find_lesson(line.lesson);
  return options;
}

}  // namespace rcheli
