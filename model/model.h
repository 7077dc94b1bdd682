// The flight model: records, components, set-up operations and the step.
#pragma once

#include "model/dynamics.h"
#include "model/fuselage_wing.h"
#include "model/holds.h"
#include "model/main_rotor.h"
#include "model/records.h"
#include "model/setup.h"
#include "model/tail_rotor.h"
#include "model/tails.h"
