// The hold flags by axis: each one, when set, forces its body acceleration
// to zero in every step. The built-in holds are ModelConstants{}'s. Both
// functions are constexpr, so that the built-in holds can be read at
// compile time.
#pragma once

#include <array>

#include "model/records.h"

namespace rcheli {

// In the model's order of the state: u, v, w (ft/s^2), p, q, r (rad/s^2).
enum class HoldAxis { u, v, w, p, q, r };

inline constexpr std::array<HoldAxis, 6> kHoldAxes{HoldAxis::u, HoldAxis::v, HoldAxis::w,
                                                   HoldAxis::p, HoldAxis::q, HoldAxis::r};

namespace detail {

// The flag of one axis, const or not with the record.
template <class Constants>
constexpr auto& hold_flag(Constants& k, HoldAxis axis) {
  switch (axis) {
    case HoldAxis::u:
      return k.hold_u_dot;
    case HoldAxis::v:
      return k.hold_v_dot;
    case HoldAxis::w:
      return k.hold_w_dot;
    case HoldAxis::p:
      return k.hold_p_dot;
    case HoldAxis::q:
      return k.hold_q_dot;
    case HoldAxis::r:
      break;
  }
  return k.hold_r_dot;  // r, and nothing else reaches here
}

}  // namespace detail

constexpr bool hold(const ModelConstants& constants, HoldAxis axis) {
  return detail::hold_flag(constants, axis) != 0;
}

constexpr void set_hold(ModelConstants& constants, HoldAxis axis, bool held) {
  detail::hold_flag(constants, axis) = held ? 1 : 0;
}

}  // namespace rcheli
