/*
 * Converts holds between a typed list, an array of flags and the model's constants, and registers
 * the flight options on a CLI11 app. The command line keeps the list as text; chosen_holds turns
 * it into flags later, and apply_holds writes flags into the global model_constants.
 */
#include "app/flight_options.h"

#include <CLI/CLI.hpp>

#include "model/model.h"

namespace rcheli {

namespace {

// The axes' names, in kHoldAxes' order.
constexpr std::string_view kHoldNames = "uvwpqr";
// A letter's position is used as the index into Holds, so the two lists must have the same length.
static_assert(kHoldNames.size() == kHoldAxes.size());

}  // namespace

void apply_holds(const Holds& holds) {
  for (std::size_t i = 0; i < holds.size(); ++i) set_hold(model_constants, kHoldAxes[i], holds[i]);
}

std::optional<Holds> parse_holds(std::string_view list) {
  Holds holds{};
  if (list == "none") return holds;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    // An empty name fails the size test, so "u,,w", a trailing comma and an empty list are all
    // rejected.
    if (name.size() != 1 || kHoldNames.find(name[0]) == std::string_view::npos) {
      return std::nullopt;
    }
    // Sets the flag by the letter's place: w is at 2. A repeated letter changes nothing, so u,u
    // reads as u.
    holds[kHoldNames.find(name[0])] = true;
    if (comma == std::string_view::npos) return holds;
    list.remove_prefix(comma + 1);
  }
}

std::string format_holds(const Holds& holds) {
  std::string list;
  for (std::size_t i = 0; i < holds.size(); ++i) {
    if (!holds[i]) continue;
    if (!list.empty()) list += ',';
    list += kHoldNames[i];
  }
  return list.empty() ? "none" : list;
}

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
  // get_option finds only registered options, so this has to follow add_aid_options.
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

}  // namespace rcheli
