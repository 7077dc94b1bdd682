/*
 * Overwrites the state in place: the first rule tests z itself, while the second acts
 * unconditionally, so its caller must decide that there is contact.
 */
#include "sim/ground_rules.h"

namespace rcheli {

void apply_exact_ground_rule(HeliState& s) {
  if (s.z >= 0.0) {
    s.z = 0.0;
    s.u = 0.0;
    s.v = 0.0;
    s.u_dot = 0.0;
    s.v_dot = 0.0;
    s.p = 0.0;
    s.q = 0.0;
    s.r = 0.0;
    s.p_dot = 0.0;
    s.q_dot = 0.0;
    s.r_dot = 0.0;
    s.x_dot = 0.0;
    s.y_dot = 0.0;
    s.phi = 0.0;
    s.theta = 0.0;
  }
}

void apply_free_ground_rule(HeliState& s) {
  s.z = 0.0;
  s.phi = 0.0;
  s.theta = 0.0;
  s.u = 0.0;
  s.v = 0.0;
  // Positive w is downward, so only sinking is cancelled; a climb passes on.
  if (s.w > 0.0) s.w = 0.0;
  s.p = 0.0;
  s.q = 0.0;
  s.r = 0.0;
  s.u_dot = 0.0;
  s.v_dot = 0.0;
  s.p_dot = 0.0;
  s.q_dot = 0.0;
  s.r_dot = 0.0;
  s.x_dot = 0.0;
  s.y_dot = 0.0;
  s.z_dot = s.w;  // level: the body's z axis is the earth's
}

}  // namespace rcheli
