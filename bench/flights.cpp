#include "bench/flights.h"

#include <cmath>
#include <cstring>

namespace rcheli::bench {

namespace {

void set_holds(bool w, bool r) {
  ModelConstants& k = model_constants;
  k.hold_u_dot = k.hold_v_dot = k.hold_p_dot = k.hold_q_dot = 0;
  k.hold_w_dot = w;
  k.hold_r_dot = r;
}

template <class Record>
bool finite_record(const Record& record) {
  static_assert(sizeof(Record) % sizeof(double) == 0);
  for (std::size_t i = 0; i < sizeof(Record) / sizeof(double); ++i) {
    double value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + i * sizeof(double),
                sizeof(double));
    if (!std::isfinite(value)) return false;
  }
  return true;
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

bool all_finite(const Records& r) {
  return finite_record(r.heli) && finite_record(r.main) && finite_record(r.body) &&
         finite_record(r.wing) && finite_record(r.tail) && finite_record(r.fin) &&
         finite_record(r.tail_rotor) && finite_record(r.controls) && finite_record(r.exchange);
}

}  // namespace rcheli::bench
