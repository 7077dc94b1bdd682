// The air the helicopter flies in for one tick: the steady wind at its
// height and, when asked for, the gusts. The free-flight tick calls it
// before model_step and writes the result into SimExchange::air_velocity.
#pragma once

#include "sim/gusts.h"
#include "sim/wind.h"

namespace rcheli {

// The air's velocity at the helicopter, earth axes (x along the take-off
// heading, y to its right, z down), ft/s, into air_velocity: the steady
// wind at `height` (ft above the ground, -z of the model) plus, unless
// `level` is off, the gusts advanced one step of model_constants.dt at that
// height and turned from the wind's axes into the earth's. With gusts off
// the gust state is left alone; with no wind as well every element is
// exactly +0.0, the still air in which the model keeps its own bits.
void air_for_tick(const SteadyWind& wind, GustLevel level, GustState* gusts, double height,
                  double air_velocity[3]);

}  // namespace rcheli
