// The model step: effective controls, the components in their fixed order,
// the totals, the rigid-body equations in body axes with Euler angles, one
// explicit Euler step and the publication into the exchange record.
#pragma once

#include "model/fuselage_wing.h"
#include "model/main_rotor.h"
#include "model/records.h"
#include "model/tail_rotor.h"
#include "model/tails.h"

namespace rcheli {

// 3x3 matrices are nine doubles, row-major; vectors three doubles. Outputs
// must not overlap inputs. Sums start from 0 and add the terms in index
// order, so every result is reproducible to the bit.
void mat_mul(const double* a, const double* b, double* r);    // r = a b
void mat_vec(const double* m, const double* v, double* out);  // out = m v
void vec_add(const double* a, const double* b, double* out);  // out(i) = b(i) + a(i)
void mat_transpose(const double* src, double* dst);           // dst = src^T

// Advances the model by model_constants.dt. Call only after the set-up
// sequence has run at least once.
void model_step(HeliState* heli, MainRotor* main, Fuselage* body, Wing* wing_record,
                HorizontalTail* tail, VerticalFin* fin, TailRotor* tail_rotor_record,
                ControlInputs* controls, SimExchange* exchange);

// The rigid-body part of the step: from the state and the force and moment
// totals in heli to the body accelerations, the Euler-angle rates and the
// earth velocities (no holds, no integration).
void rigid_body_derivatives(HeliState* heli);

// Share of model_derive_constants: inertia_matrix and its inverse
// inverse_inertia from ixx, iyy, izz and ixz, which stay fixed until the
// next set-up.
void rigid_body_derive_constants(HeliState* heli);

}  // namespace rcheli
