// Flight conditions shared by the benchmarks: a private set of the nine
// model records, set up and flown into a hover or into forward flight.
#pragma once

#include "model/model.h"
#include "model/record_set.h"

namespace rcheli::bench {

using Records = RecordSet;

enum class Condition {
  kHover,        // 20 ft up, built-in holds (w and r), initial controls
  kForward,      // 40 ft/s forward, nose down, all holds cleared, a little cyclic
  kHoverInWind,  // as kHover, in 15 mph of air from ahead, a little from the right and below
};

// The records after the set-up sequence and `settle` steps in `condition`,
// with model_constants' holds set to match (the caller restores them).
Records flown_into(Condition condition, int settle);

}  // namespace rcheli::bench
