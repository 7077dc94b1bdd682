// The exact mode's ground contact, applied by the tick after every step.
#pragma once

#include "model/records.h"

namespace rcheli {

// At or below the ground (z >= 0) the helicopter rests: z becomes 0, and
// the horizontal motion, the rates and their accelerations, the horizontal
// earth velocities and the roll and pitch are cleared; w, z_dot and the
// heading stay the model's. Above the ground nothing changes.
void apply_ground_rule(HeliState& s);

}  // namespace rcheli
