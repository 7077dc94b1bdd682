// A private set of the nine model records, for code that flies the model
// without the global instances: tests, benchmarks, studies.
//
// Private are the nine records only. Every set reads and writes the one
// global model_constants: its set-up writes air_density there, and the step
// reads the holds, dt and the rest from it. Sets therefore run one after
// another on one thread, never at the same time, and each flies with the
// constants as they stand when it steps.
#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>

#include "model/model.h"

namespace rcheli {

struct RecordSet {
  HeliState heli{};
  MainRotor main{};
  Fuselage body{};
  Wing wing{};
  HorizontalTail tail{};
  VerticalFin fin{};
  TailRotor tail_rotor{};
  ControlInputs controls{};
  SimExchange exchange{};

  // The set-up sequence, always in this order.
  void set_up() {
    model_set_defaults(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls, &exchange);
    model_reset(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls, &exchange);
    model_derive_constants(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls,
                           &exchange);
  }
  void step() {
    model_step(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls, &exchange);
  }

  // A copy of the simulator's global records, and back: to fly one step
  // twice from the same state.
  static RecordSet of_globals() {
    return {heli_state,   rcheli::main_rotor, fuselage,       rcheli::wing, horizontal_tail,
            vertical_fin, rcheli::tail_rotor, control_inputs, sim_exchange};
  }
  void to_globals() const {
    heli_state = heli;
    rcheli::main_rotor = main;
    fuselage = body;
    rcheli::wing = wing;
    horizontal_tail = tail;
    vertical_fin = fin;
    rcheli::tail_rotor = tail_rotor;
    control_inputs = controls;
    sim_exchange = exchange;
  }
};

// Every double of one record is finite (the model's records hold nothing
// but doubles; ModelConstants, with its integer flags, is not for this).
template <class Record>
requires(!std::is_base_of_v<RecordSet, Record>) bool all_finite(const Record& record) {
  static_assert(sizeof(Record) % sizeof(double) == 0);
  for (std::size_t i = 0; i < sizeof(Record) / sizeof(double); ++i) {
    double value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + i * sizeof(double),
                sizeof(double));
    if (!std::isfinite(value)) return false;
  }
  return true;
}

inline bool all_finite(const RecordSet& m) {
  return all_finite(m.heli) && all_finite(m.main) && all_finite(m.body) && all_finite(m.wing) &&
         all_finite(m.tail) && all_finite(m.fin) && all_finite(m.tail_rotor) &&
         all_finite(m.controls) && all_finite(m.exchange);
}

}  // namespace rcheli
