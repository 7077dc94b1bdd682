// Flight conditions shared by the benchmarks: a private set of the nine
// model records, set up and flown into a hover or into forward flight.
#pragma once

#include "model/model.h"

namespace rcheli::bench {

struct Records {
  HeliState heli{};
  MainRotor main{};
  Fuselage body{};
  Wing wing{};
  HorizontalTail tail{};
  VerticalFin fin{};
  TailRotor tail_rotor{};
  ControlInputs controls{};
  SimExchange exchange{};

  void set_up() {
    model_set_defaults(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls, &exchange);
    model_reset(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls, &exchange);
    model_derive_constants(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls,
                           &exchange);
  }
  void step() {
    model_step(&heli, &main, &body, &wing, &tail, &fin, &tail_rotor, &controls, &exchange);
  }
};

enum class Condition {
  kHover,    // 20 ft up, built-in holds (w and r), initial controls
  kForward,  // 40 ft/s forward, nose down, all holds cleared, a little cyclic
};

// The records after the set-up sequence and `settle` steps in `condition`,
// with model_constants' holds set to match (the caller restores them).
Records flown_into(Condition condition, int settle);

// Every double of every record is finite.
bool all_finite(const Records& r);

}  // namespace rcheli::bench
