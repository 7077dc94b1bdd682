#include "bench/flights.h"

namespace rcheli::bench {

namespace {

// The built-in holds, or none.
void set_holds(bool built_in) {
  for (HoldAxis axis : kHoldAxes) {
    set_hold(model_constants, axis, built_in && hold(ModelConstants{}, axis));
  }
}

}  // namespace

Records flown_into(Condition condition, int settle) {
  Records r;
  r.set_up();
  if (condition == Condition::kHover || condition == Condition::kHoverInWind) {
    set_holds(true);
    r.heli.z = -20.0;  // ft, in the air
    if (condition == Condition::kHoverInWind) {
      // Earth axes, ft/s: the step takes the moving air's branch.
      r.exchange.air_velocity[0] = -22.0;
      r.exchange.air_velocity[1] = -3.0;
      r.exchange.air_velocity[2] = -1.0;
    }
  } else {
    set_holds(false);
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
