// The set-up operations. They always run in the order model_set_defaults,
// model_reset, model_derive_constants, so the derived values come from the
// built-in parameters.
#pragma once

#include "model/fuselage_wing.h"
#include "model/main_rotor.h"
#include "model/records.h"
#include "model/tail_rotor.h"
#include "model/tails.h"

namespace rcheli {

// Stores every built-in parameter, clears the exchange vectors and sets the
// initial controls.
void model_set_defaults(HeliState* heli, MainRotor* main, Fuselage* body, Wing* wing_record,
                        HorizontalTail* tail, VerticalFin* fin, TailRotor* tail_rotor_record,
                        ControlInputs* controls, SimExchange* exchange);

// Installs the initial conditions of the exchange record: state, rates,
// controls, outputs, flapping, and the rotors' starting induced velocities.
void model_reset(HeliState* heli, MainRotor* main, Fuselage* body, Wing* wing_record,
                 HorizontalTail* tail, VerticalFin* fin, TailRotor* tail_rotor_record,
                 ControlInputs* controls, SimExchange* exchange);

// Air density and mass, then the components' derived values in the order
// main rotor (needs the density), fuselage, tail rotor, horizontal tail,
// wing, vertical fin. Writes model_constants.air_density.
void model_derive_constants(HeliState* heli, MainRotor* main, Fuselage* body, Wing* wing_record,
                            HorizontalTail* tail, VerticalFin* fin, TailRotor* tail_rotor_record,
                            ControlInputs* controls, SimExchange* exchange);

}  // namespace rcheli
