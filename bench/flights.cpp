#include "bench/flights.h"

namespace rcheli::bench {

namespace {

void set_holds(bool w, bool r) {
  ModelConstants& k = model_constants;
  k.hold_u_dot = k.hold_v_dot = k.hold_p_dot = k.hold_q_dot = 0;
  k.hold_w_dot = w;
  k.hold_r_dot = r;
}

}  // namespace

Records flown_into(Condition condition, int settle) {
  Records r;
  r.set_up();
  if (condition == Condition::kHover) {
    set_holds(true, true);
    r.heli.z = -20.0;  // ft, in the air
  } else {
    set_holds(false, false);
    r.heli.z = -50.0;
    r.heli.u = 40.0;                 // ft/s
    r.heli.theta = -0.1;             // rad, nose down
    r.exchange.controls[0] = 0.17;   // collective, rad
    r.exchange.controls[1] = -0.01;  // longitudinal cyclic, rad
    r.exchange.controls[2] = 0.005;  // lateral cyclic, rad
    r.exchange.controls[3] = 0.15;   // tail pitch, rad
  }
  for (int i = 0; i < settle; ++i) r.step();
  return r;
}

}  // namespace rcheli::bench
