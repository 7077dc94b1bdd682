// The flight options rcheli and rcheli-fly share, added to either program's
// command line from this one place so that names and meanings agree.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/aids.h"
#include "model/holds.h"

namespace CLI {
class App;
}

namespace rcheli {

// Hold flags in the model's order u, v, w, p, q, r (kHoldAxes).
using Holds = std::array<bool, kHoldAxes.size()>;

constexpr Holds holds_of(const ModelConstants& constants) {
  Holds holds{};
  for (std::size_t i = 0; i < kHoldAxes.size(); ++i) holds[i] = hold(constants, kHoldAxes[i]);
  return holds;
}

// The model's own: those of ModelConstants{} (the exact mode's).
inline constexpr Holds kBuiltInHolds = holds_of(ModelConstants{});
constexpr Holds built_in_holds() {
  return kBuiltInHolds;
}

// Sets the holds of model_constants.
void apply_holds(const Holds& holds);

// "none", or a comma list of u, v, w, p, q, r.
std::optional<Holds> parse_holds(std::string_view list);
// The list parse_holds reads back: "none", or the held axes in the model's
// order, e.g. "w,r".
std::string format_holds(const Holds& holds);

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

}  // namespace rcheli
