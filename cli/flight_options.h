// The flight options rcheli and rcheli-fly share, added to either program's
// command line from this one place so that names and meanings agree.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "sim/aids.h"
#include "sim/free_flight.h"
#include "sim/hold_set.h"
#include "sim/pilot_spot.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace rcheli {

struct FlightCommandLine {
  bool free_flight = false;  // --free-flight, or any option only free flight has
  std::string holds;         // as typed; empty when not given
  AidOptions aids;           // free flight's training aids
  bool beginner = false;     // --beginner given (rcheli adds its half speed)
  AirOptions air;            // --wind, --gusts, --seed
  int lesson = 0;            // --lesson N; 0 when not given
};

// Adds --free-flight, --holds, the training aids' options (--gyro,
// --gyro-gain, --self-level, --altitude-hold, --beginner), the air's
// (--wind, --gusts, --seed) and --lesson. Every option but --holds means
// free flight: giving it sets line->free_flight.
void add_flight_options(CLI::App& app, FlightCommandLine* line);

// Makes `option` mean free flight: once given, line->free_flight is set.
void implies_free_flight(CLI::Option* option, FlightCommandLine* line);

// Where free flight's pilot stands (--pilot-spot X,Y and --eye-height FT,
// in ft from the take-off spot), as rcheli and rcheli-screenshot take it.
struct PilotSpotCommandLine {
  PilotSpot spot;
  bool spot_given = false;  // --pilot-spot
  bool eye_given = false;   // --eye-height
};
void add_pilot_spot_options(CLI::App& app, PilotSpotCommandLine* line);

// The spot chosen: as given, else where the lesson has the pilot stand,
// else the default; the eye height as given or the default.
PilotSpot chosen_pilot_spot(const PilotSpotCommandLine& line, const std::optional<Lesson>& lesson);

// The holds chosen: as given, else the model's own in the exact mode and
// none in free flight. Empty for a list that does not parse.
std::optional<Holds> chosen_holds(const FlightCommandLine& line);

// The one-line complaint about a --holds list that does not parse.
std::string holds_error(const FlightCommandLine& line);

// --gyro off|rate|heading, --gyro-gain X, --self-level, --altitude-hold and
// --beginner, bound to `options` (which must outlive the parse); a given
// --beginner also sets *beginner_given.
void add_aid_options(CLI::App& app, AidOptions& options, bool* beginner_given = nullptr);

// The free flight a command line chose: its holds (which must parse, see
// chosen_holds) and its training aids.
FreeFlightOptions chosen_free_flight(const FlightCommandLine& line);

}  // namespace rcheli
