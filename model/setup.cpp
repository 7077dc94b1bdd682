/*
 * Brings the model's records from raw storage to a state ready for stepping, in three passes that
 * hand data on through the records. The first stores parameters and initial conditions, the second
 * copies those conditions into the live fields, and the third computes density, mass, inertia and
 * the components' derived values from the parameters. Parameters changed later take effect in
 * derived fields only when the third pass runs again.
 */
#include "model/setup.h"

#include <cmath>

#include "model/dynamics.h"

namespace rcheli {

void model_set_defaults(HeliState* heli, MainRotor* main, Fuselage* body, Wing* wing_record,
                        HorizontalTail* tail, VerticalFin* fin, TailRotor* tail_rotor_record,
                        ControlInputs* /*controls*/, SimExchange* exchange) {
  const double pi = model_constants.pi;

  heli->weight = 19.5;
  heli->accessory_power = 0.1;
  heli->ixx = 0.2184;
  heli->ixz = 0.0337;
  heli->iyy = 0.3214;
  heli->izz = 0.4608;
  heli->cg_station = 0.0;
  heli->cg_waterline = 10.91;

  // The array lengths are fixed by the record; model_constants carries the
  // same counts.
  for (int i = 0; i < kStateCount; ++i) {
    // Initial vectors are cleared along with the live ones, so a custom starting state has to be
    // written after this call and before model_reset.
    exchange->state[i] = 0.0;
    exchange->initial_state[i] = 0.0;
    exchange->state_rates[i] = 0.0;
    exchange->initial_state_rates[i] = 0.0;
  }
  for (int i = 0; i < kControlCount; ++i) {
    exchange->controls[i] = 0.0;
  }
  for (int i = 0; i < kOutputCount; ++i) {
    exchange->outputs[i] = 0.0;
    exchange->initial_outputs[i] = 0.0;
  }
  exchange->step_time = 0.0;
  // model_reset leaves this vector alone, so a reset by itself keeps the last wind.
  for (double& e : exchange->air_velocity) e = 0.0;  // still air until the driver says otherwise
  // Degrees converted with the system's pi: 4.25, -0.18, 0.58 and 4.5 deg.
  exchange->initial_controls[0] = pi * 0.02361111111111111;
  exchange->initial_controls[1] = pi * -0.001;
  exchange->initial_controls[2] = pi * 0.0032222222222222222;
  exchange->initial_controls[3] = pi * 0.025;

  main_rotor_set_defaults(main);
  fuselage_set_defaults(body);
  wing_set_defaults(wing_record);
  horizontal_tail_set_defaults(tail);
  vertical_fin_set_defaults(fin);
  // The product is taken once, here: a later change of the main rotor's rpm does not reach the
  // tail rotor.
  tail_rotor_set_defaults(main, tail_rotor_record);  // its rpm follows the main rotor's
}

void model_reset(HeliState* heli, MainRotor* main, Fuselage* /*body*/, Wing* /*wing*/,
                 HorizontalTail* /*tail*/, VerticalFin* /*fin*/, TailRotor* tail_rotor_record,
                 ControlInputs* controls, SimExchange* exchange) {
  for (int i = 0; i < kStateCount; ++i) {
    exchange->state[i] = exchange->initial_state[i];
    exchange->state_rates[i] = exchange->initial_state_rates[i];
  }
  for (int i = 0; i < kControlCount; ++i) {
    exchange->controls[i] = exchange->initial_controls[i];
  }
  for (int i = 0; i < kOutputCount; ++i) {
    exchange->outputs[i] = exchange->initial_outputs[i];
  }

  // Indices follow the order listed at kStateCount; elements 12 and 13 belong to the main rotor.
  const double* s = exchange->initial_state;
  heli->u = s[0];
  heli->v = s[1];
  heli->w = s[2];
  heli->p = s[3];
  heli->q = s[4];
  heli->r = s[5];
  heli->x = s[6];
  heli->y = s[7];
  heli->z = s[8];
  heli->phi = s[9];
  heli->theta = s[10];
  heli->psi = s[11];

  // Copied as they stand, without rate damping or collective mix.
  controls->collective = exchange->initial_controls[0];
  controls->longitudinal_cyclic = exchange->initial_controls[1];
  controls->lateral_cyclic = exchange->initial_controls[2];
  controls->tail_pitch = exchange->initial_controls[3];

  // z_dot matters beyond display: still_air hands the previous step's value to the components, so
  // the first step sees this one.
  const double* d = exchange->initial_state_rates;
  heli->u_dot = d[0];
  heli->v_dot = d[1];
  heli->w_dot = d[2];
  heli->p_dot = d[3];
  heli->q_dot = d[4];
  heli->r_dot = d[5];
  heli->x_dot = d[6];
  heli->y_dot = d[7];
  heli->z_dot = d[8];
  heli->phi_dot = d[9];
  heli->theta_dot = d[10];
  heli->psi_dot = d[11];

  main_rotor_reset(main, exchange);     // flapping (elements 12, 13) and v_i = 15
  tail_rotor_reset(tail_rotor_record);  // v_i = 10
}

void model_derive_constants(HeliState* heli, MainRotor* main, Fuselage* body, Wing* /*wing*/,
                            HorizontalTail* tail, VerticalFin* fin, TailRotor* tail_rotor_record,
                            ControlInputs* /*controls*/, SimExchange* /*exchange*/) {
  // A reference, because the density written below must reach the global that the force code
  // reads.
  ModelConstants& k = model_constants;

  // Density at altitude: rho = rho_0 c^1.4 / c with c = 1 - lapse * h.
  const double c = 1.0 - k.density_lapse * k.altitude;
  // With 800 ft, c is about 0.9945 and the density about 0.002373. Starting from sea_level_density
  // keeps repeated calls from compounding. c must stay positive, or pow returns NaN.
  k.air_density = std::pow(c, 1.4) / c * k.sea_level_density;
  // 19.5 / 32.17 gives about 0.606 slug.
  heli->mass = heli->weight / k.gravity;
  rigid_body_derive_constants(heli);  // the inertia and its inverse

  main_rotor_derive_constants(heli, main);
  fuselage_derive_constants(heli, body);
  tail_rotor_derive_constants(heli, tail_rotor_record);
  horizontal_tail_derive_constants(heli, tail);
  // The wing derives nothing that the model reads.
  vertical_fin_derive_constants(heli, fin);
}

}  // namespace rcheli
