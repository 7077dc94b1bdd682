// The set of held accelerations as the command line and a recording's
// options name it: "none", or a comma list of u, v, w, p, q, r.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/holds.h"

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

}  // namespace rcheli
