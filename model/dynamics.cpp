#include "model/dynamics.h"

#include <cmath>

namespace rcheli {

void mat_mul(const double* a, const double* b, double* r) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      sum += a[i * 3 + 0] * b[0 * 3 + j];
      sum += a[i * 3 + 1] * b[1 * 3 + j];
      sum += a[i * 3 + 2] * b[2 * 3 + j];
      r[i * 3 + j] = sum;
    }
  }
}

void mat_vec(const double* m, const double* v, double* out) {
  for (int i = 0; i < 3; ++i) {
    double sum = 0.0;
    sum += m[i * 3 + 0] * v[0];
    sum += m[i * 3 + 1] * v[1];
    sum += m[i * 3 + 2] * v[2];
    out[i] = sum;
  }
}

void vec_add(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) {
    out[i] = b[i] + a[i];
  }
}

void mat_transpose(const double* src, double* dst) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      dst[i * 3 + j] = src[j * 3 + i];
    }
  }
}

namespace {

void set_matrix(double* m, double m00, double m01, double m02, double m10, double m11, double m12,
                double m20, double m21, double m22) {
  m[0] = m00;
  m[1] = m01;
  m[2] = m02;
  m[3] = m10;
  m[4] = m11;
  m[5] = m12;
  m[6] = m20;
  m[7] = m21;
  m[8] = m22;
}

// Pilot controls less rate damping. The roll rate damps the longitudinal
// cyclic and the pitch rate the lateral one: the cyclics are named after the
// flapping angle they drive (a1 is fed by -q, b1 by -p).
void form_effective_controls(const HeliState* heli, const SimExchange* exchange,
                             ControlInputs* controls) {
  const ModelConstants& k = model_constants;
  controls->collective = exchange->controls[0];
  controls->longitudinal_cyclic = exchange->controls[1] - heli->p * k.roll_rate_gain;
  controls->lateral_cyclic = exchange->controls[2] - heli->q * k.pitch_rate_gain;
  controls->tail_pitch = exchange->controls[3] - heli->r * k.yaw_rate_gain;
}

// Sums, one line per contributing component, in a fixed order.
void sum_totals(HeliState* heli, const MainRotor* main, const Fuselage* body, const Wing* wing,
                const HorizontalTail* tail, const VerticalFin* fin, const TailRotor* tail_rotor) {
  heli->force_x = main->force_x + wing->force_x + body->force_x;
  heli->force_y = tail_rotor->force_y + main->force_y + fin->force_y + body->force_y;
  heli->force_z = main->force_z + body->force_z + tail->force_z + wing->force_z;
  heli->moment_x = main->moment_x + body->moment_x + fin->moment_x + tail_rotor->moment_x;
  heli->moment_y = main->moment_y + body->moment_y + tail->moment_y;
  heli->moment_z = main->moment_z + fin->moment_z + tail_rotor->moment_z;
}

void apply_holds(HeliState* heli) {
  const ModelConstants& k = model_constants;
  if (k.hold_u_dot != 0) heli->u_dot = 0.0;
  if (k.hold_v_dot != 0) heli->v_dot = 0.0;
  if (k.hold_w_dot != 0) heli->w_dot = 0.0;
  if (k.hold_p_dot != 0) heli->p_dot = 0.0;
  if (k.hold_q_dot != 0) heli->q_dot = 0.0;
  if (k.hold_r_dot != 0) heli->r_dot = 0.0;
}

// Explicit Euler; every derivative comes from the state at entry.
void integrate(HeliState* heli) {
  const double dt = model_constants.dt;
  heli->u = heli->u + heli->u_dot * dt;
  heli->v = heli->v + heli->v_dot * dt;
  heli->w = heli->w + heli->w_dot * dt;
  heli->p = heli->p + heli->p_dot * dt;
  heli->q = heli->q + heli->q_dot * dt;
  heli->r = heli->r + heli->r_dot * dt;
  heli->x = heli->x + heli->x_dot * dt;
  heli->y = heli->y + heli->y_dot * dt;
  heli->z = heli->z + heli->z_dot * dt;
  heli->phi = heli->phi + heli->phi_dot * dt;
  heli->theta = heli->theta + heli->theta_dot * dt;
  heli->psi = heli->psi + heli->psi_dot * dt;
}

void publish(const HeliState* heli, const MainRotor* main, SimExchange* exchange) {
  double* s = exchange->state;
  s[0] = heli->u;
  s[1] = heli->v;
  s[2] = heli->w;
  s[3] = heli->p;
  s[4] = heli->q;
  s[5] = heli->r;
  s[6] = heli->x;
  s[7] = heli->y;
  s[8] = heli->z;
  s[9] = heli->phi;
  s[10] = heli->theta;
  s[11] = heli->psi;
  s[12] = main->a1;
  s[13] = main->b1;

  double* d = exchange->state_rates;
  d[0] = heli->u_dot;
  d[1] = heli->v_dot;
  d[2] = heli->w_dot;
  d[3] = heli->p_dot;
  d[4] = heli->q_dot;
  d[5] = heli->r_dot;
  d[6] = heli->x_dot;
  d[7] = heli->y_dot;
  d[8] = heli->z_dot;
  d[9] = heli->phi_dot;
  d[10] = heli->theta_dot;
  d[11] = heli->psi_dot;
  d[12] = main->a1_rate;
  d[13] = main->b1_rate;

  double* o = exchange->outputs;
  o[0] = heli->x;
  o[1] = heli->y;
  o[2] = heli->z;
  o[3] = rad_to_deg(heli->phi);
  o[4] = rad_to_deg(heli->theta);
  o[5] = rad_to_deg(heli->psi);
  o[6] = heli->x_dot;
  o[7] = heli->y_dot;
  o[8] = heli->z_dot;
  o[9] = rad_to_deg(heli->phi_dot);
  o[10] = rad_to_deg(heli->theta_dot);
  o[11] = rad_to_deg(heli->psi_dot);

  exchange->step_time = model_constants.dt * model_constants.time_scale;
}

}  // namespace

void rigid_body_derive_constants(HeliState* heli) {
  HeliState& h = *heli;
  // I is symmetric in the x-z plane; its inverse is formed from cofactors.
  set_matrix(h.inertia_matrix, h.ixx, 0.0, -h.ixz, 0.0, h.iyy, 0.0, -h.ixz, 0.0, h.izz);
  const double xz_minor = h.ixx * h.izz - h.ixz * h.ixz;
  const double det = h.iyy * xz_minor;
  const double j02 = h.iyy * h.ixz / det;
  set_matrix(h.inverse_inertia, h.iyy * h.izz / det, 0.0, j02, 0.0, xz_minor / det, 0.0, j02, 0.0,
             h.ixx * h.iyy / det);
}

namespace {

// The sines and cosines of the Euler angles at the step's entry.
struct Attitude {
  double sin_phi, cos_phi, sin_theta, cos_theta, sin_psi, cos_psi;
};

// The attitude's sines and cosines, and heli->dcm from them.
Attitude form_attitude(HeliState* heli) {
  HeliState& h = *heli;
  const Attitude a{std::sin(h.phi),   std::cos(h.phi), std::sin(h.theta),
                   std::cos(h.theta), std::sin(h.psi), std::cos(h.psi)};

  // Earth-to-body direction cosines: heading, then pitch, then roll.
  double roll[9];
  double pitch[9];
  double heading[9];
  set_matrix(roll, 1.0, 0.0, 0.0, 0.0, a.cos_phi, a.sin_phi, 0.0, -a.sin_phi, a.cos_phi);
  set_matrix(pitch, a.cos_theta, 0.0, -a.sin_theta, 0.0, 1.0, 0.0, a.sin_theta, 0.0, a.cos_theta);
  set_matrix(heading, a.cos_psi, a.sin_psi, 0.0, -a.sin_psi, a.cos_psi, 0.0, 0.0, 0.0, 1.0);
  double roll_pitch[9];
  mat_mul(roll, pitch, roll_pitch);
  mat_mul(roll_pitch, heading, h.dcm);
  return a;
}

// The body's motion relative to the air. In still air (every element of
// air_velocity zero, of either sign) it is the body's own motion, copied,
// never formed by a subtraction: z_dot - (-0.0) would turn a z_dot of -0.0
// into +0.0, and a non-finite attitude would put NaN into finite velocities.
// So the still-air step computes every bit it did before the air could
// move. Else the air's earth velocity is turned into body axes by this
// step's dcm and taken from (u, v, w), its vertical part from z_dot.
AirRelative air_relative(const HeliState& h, const double* air_velocity) {
  if (air_velocity[0] == 0.0 && air_velocity[1] == 0.0 && air_velocity[2] == 0.0) {
    return still_air(h);
  }
  double air_body[3];
  mat_vec(h.dcm, air_velocity, air_body);
  return {h.u - air_body[0], h.v - air_body[1], h.w - air_body[2], h.z_dot - air_velocity[2]};
}

// The rigid-body derivatives at the attitude form_attitude has set.
void derivatives_at(HeliState* heli, const Attitude& a) {
  HeliState& h = *heli;
  const double sin_phi = a.sin_phi;
  const double cos_phi = a.cos_phi;
  const double cos_theta = a.cos_theta;

  // Translation in body axes: V_dot = -(omega x V) + C g_earth + F / m.
  set_matrix(h.rate_skew, 0.0, -h.r, h.q, h.r, 0.0, -h.p, -h.q, h.p, 0.0);
  h.gravity_earth[0] = 0.0;
  h.gravity_earth[1] = 0.0;
  h.gravity_earth[2] = model_constants.gravity;
  h.force_vector[0] = h.force_x;
  h.force_vector[1] = h.force_y;
  h.force_vector[2] = h.force_z;
  const double velocity[3] = {h.u, h.v, h.w};
  double transport[3];
  mat_vec(h.rate_skew, velocity, transport);
  for (double& e : transport) e = -e;
  double gravity_body[3];
  mat_vec(h.dcm, h.gravity_earth, gravity_body);
  double specific_force[3];
  for (int i = 0; i < 3; ++i) specific_force[i] = h.force_vector[i] / h.mass;
  double partial[3];
  vec_add(transport, gravity_body, partial);
  double accel[3];
  vec_add(specific_force, partial, accel);
  h.u_dot = accel[0];
  h.v_dot = accel[1];
  h.w_dot = accel[2];

  // Rotation: omega_dot = I^-1 (M - omega x I omega), with I and its
  // inverse from the set-up.
  h.moment_vector[0] = h.moment_x;
  h.moment_vector[1] = h.moment_y;
  h.moment_vector[2] = h.moment_z;
  const double* inverse = h.inverse_inertia;
  double gyro_a[9];
  double gyro_b[9];
  mat_mul(inverse, h.rate_skew, gyro_a);
  mat_mul(gyro_a, h.inertia_matrix, gyro_b);
  const double rates[3] = {h.p, h.q, h.r};
  double gyroscopic[3];
  mat_vec(gyro_b, rates, gyroscopic);
  for (double& e : gyroscopic) e = -e;
  double moment_accel[3];
  mat_vec(inverse, h.moment_vector, moment_accel);
  double angular[3];
  vec_add(gyroscopic, moment_accel, angular);
  h.p_dot = angular[0];
  h.q_dot = angular[1];
  h.r_dot = angular[2];

  // Euler-angle rates; unbounded at theta = +-90 deg (not guarded).
  const double tan_theta = std::tan(h.theta);
  set_matrix(h.euler_rate_matrix, 1.0, tan_theta * sin_phi, tan_theta * cos_phi, 0.0, cos_phi,
             -sin_phi, 0.0, sin_phi / cos_theta, cos_phi / cos_theta);
  double euler_rates[3];
  mat_vec(h.euler_rate_matrix, rates, euler_rates);
  h.phi_dot = euler_rates[0];
  h.theta_dot = euler_rates[1];
  h.psi_dot = euler_rates[2];

  // Earth velocities: body-to-earth is the transpose of the dcm.
  double body_to_earth[9];
  mat_transpose(h.dcm, body_to_earth);
  double earth_velocity[3];
  mat_vec(body_to_earth, velocity, earth_velocity);
  h.x_dot = earth_velocity[0];
  h.y_dot = earth_velocity[1];
  h.z_dot = earth_velocity[2];
}

}  // namespace

void rigid_body_derivatives(HeliState* heli) {
  derivatives_at(heli, form_attitude(heli));
}

void model_step(HeliState* heli, MainRotor* main, Fuselage* body, Wing* wing_record,
                HorizontalTail* tail, VerticalFin* fin, TailRotor* tail_rotor_record,
                ControlInputs* controls, SimExchange* exchange) {
  form_effective_controls(heli, exchange, controls);
  // The attitude first: its dcm turns the air's velocity into body axes
  // here and serves the rigid body after the components (which leave the
  // attitude alone).
  const Attitude attitude = form_attitude(heli);
  const AirRelative air = air_relative(*heli, exchange->air_velocity);
  heli->air = air;

  // Components in order: main rotor flapping and inflow, fuselage, main
  // rotor forces, tail rotor, horizontal tail, wing, total power, vertical
  // fin. The fuselage needs the main rotor's new induced velocity, the main
  // rotor's power the fuselage's drag power, and the fin the tail rotor's
  // new induced velocity. All see the body's motion through the air.
  main_rotor_inflow(heli, air, main, controls);
  fuselage_forces(air, main, body);
  main_rotor_forces(heli, air, main, body, controls);  // climb power from last step's z_dot
  tail_rotor_forces(heli, air, main, tail_rotor_record, controls);
  horizontal_tail_forces(heli, air, main, tail);
  wing_forces(air, main, wing_record);
  // Horsepower to ft*lb/s: the three powers plus 550 * accessory_power.
  heli->total_power =
      wing_record->power + main->power + tail_rotor_record->power - heli->accessory_power * -550.0;
  vertical_fin_forces(heli, air, main, fin, tail_rotor_record);

  sum_totals(heli, main, body, wing_record, tail, fin, tail_rotor_record);
  derivatives_at(heli, attitude);
  apply_holds(heli);
  integrate(heli);
  publish(heli, main, exchange);
}

}  // namespace rcheli
