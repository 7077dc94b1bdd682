/*
 * Translates between a comma list of axis letters, an array of flags and the model's global
 * constants; a letter's position in kHoldNames is its index in Holds and kHoldAxes.
 */
#include "sim/hold_set.h"

#include "model/model.h"

namespace rcheli {

namespace {

// The axes' names, in kHoldAxes' order.
constexpr std::string_view kHoldNames = "uvwpqr";
// Checks the length only; the order has to be kept by hand.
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
    // An empty name fails the size test, so "", "u," and "u,,v" are rejected whole.
    if (name.size() != 1 || kHoldNames.find(name[0]) == std::string_view::npos) {
      return std::nullopt;
    }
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

}  // namespace rcheli
