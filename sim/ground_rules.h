// The two ground contacts, applied after every model step: the exact mode's
// ground rule and free flight's, which holds the helicopter up on its skids.
#pragma once

#include "model/records.h"

namespace rcheli {

// The exact mode's: at or below the ground (z >= 0) the helicopter rests:
// z becomes 0, and the horizontal motion, the rates and their
// accelerations, the horizontal earth velocities and the roll and pitch are
// cleared; w, z_dot and the heading stay the model's. Above the ground
// nothing changes.
void apply_exact_ground_rule(HeliState& s);

// Free flight's, for a helicopter at or below the ground that has not
// crashed: on its skids it rests level: it neither sinks into the ground
// nor slides, rolls, pitches or turns. Only an upward velocity is kept, so
// that it leaves on the step whose thrust first exceeds its weight; the
// climb rate z_dot is then w, as the body's z axis is the earth's.
void apply_free_ground_rule(HeliState& s);

}  // namespace rcheli
