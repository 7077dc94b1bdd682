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

namespace CLI {
class App;
}

namespace rcheli {

struct FlightCommandLine {
  bool free_flight = false;
  std::string holds;      // as typed; empty when not given
  AidOptions aids;        // free flight's training aids
  bool beginner = false;  // --beginner given (rcheli adds its half speed)
};

// Adds --free-flight, --holds and the training aids' options (--gyro,
// --gyro-gain, --self-level, --altitude-hold, --beginner), which need
// --free-flight.
void add_flight_options(CLI::App& app, FlightCommandLine* line);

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
