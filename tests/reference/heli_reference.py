"""Independent reference of rcheli's flight model and the pure part of its tick.

A plain, literal Python reading of the model: the records, set-up, the main
and tail rotors, fuselage, wing, horizontal tail, vertical fin, the rigid-body
step, and the tick's stick mapping, reset switch, pose copy and ground rule.
Every formula is evaluated term by term in the written order, so that with
IEEE doubles and the same C library (math.sqrt, sin, cos, tan, pow) it
reproduces the C++ build bit for bit.

Deliberately written apart from the C++ sources: nothing here was taken from
model/ or app/. It is slow and simple on purpose.
"""

import math

# ---------------------------------------------------------------- constants

GRAVITY = 32.17  # ft/s^2
SEA_LEVEL_DENSITY = 0.002378  # slug/ft^3
ALTITUDE = 800.0  # ft
DENSITY_LAPSE = 6.8744e-06  # 1/ft
PI = 3.141593  # the stored pi, used everywhere
DT = 0.055  # s
TIME_SCALE = 1.0
YAW_RATE_GAIN = 0.08  # rad per rad/s
TAIL_COLLECTIVE_MIX = 0.65
ROLL_RATE_GAIN = 0.005  # rad per rad/s, damps longitudinal_cyclic
PITCH_RATE_GAIN = 0.005  # rad per rad/s, damps lateral_cyclic

LATERAL_STICK_GAIN = -0.071619784886  # degree per count
LATERAL_STICK_OFFSET = 39.3908816874  # degree
LONGITUDINAL_STICK_GAIN = 0.071619784886
LONGITUDINAL_STICK_OFFSET = -35.809892443
COLLECTIVE_STICK_GAIN = 0.057295827908
COLLECTIVE_STICK_OFFSET = -25.7831225589
TAIL_STICK_GAIN = -0.0954930465144
TAIL_STICK_OFFSET = 47.7465232572

ONE_180TH = 0.005555555555555556  # the stored 1/180
MINUS_ONE_12TH = -0.08333333333333333  # the stored -1/12: inches to feet, arm sign
ONE_30TH = 1.0 / 30.0
ONE_16TH = 1.0 / 16.0
ONE_12TH = 1.0 / 12.0
MINUS_8_3RDS = -8.0 / 3.0
MINUS_2_3RDS = -2.0 / 3.0
TWO_3RDS = 2.0 / 3.0

BUILT_IN_HOLDS = (False, False, True, False, False, True)

# ------------------------------------------------------- libm without raising
# CPython's math functions raise where C returns NaN (sin(inf), sqrt(-1)) and
# its division raises on a zero divisor. For ordinary arguments they call the
# C library or the FPU directly; these wrappers return what C returns
# elsewhere. inf - inf is the FPU's default NaN, as C's invalid operations give.


def _default_nan():
    inf = math.inf
    return inf - inf


def c_sqrt(x):
    return _default_nan() if x < 0.0 else math.sqrt(x)


def c_sin(x):
    return _default_nan() if math.isinf(x) else math.sin(x)


def c_cos(x):
    return _default_nan() if math.isinf(x) else math.cos(x)


def c_tan(x):
    return _default_nan() if math.isinf(x) else math.tan(x)


def c_div(a, b):
    if b != 0.0:
        return a / b
    if a != a:
        return a
    if a == 0.0:
        return _default_nan()
    negative = (math.copysign(1.0, a) < 0.0) != (math.copysign(1.0, b) < 0.0)
    return -math.inf if negative else math.inf


# ------------------------------------------------------------------ records


class Record:
    """A plain record of doubles, zero-filled at program start."""

    def __init__(self, *names):
        for n in names:
            setattr(self, n, 0.0)


class Model:
    """The nine model records plus the mutable constants and the hold flags."""

    def __init__(self, holds=BUILT_IN_HOLDS):
        self.holds = tuple(bool(h) for h in holds)
        self.air_density = SEA_LEVEL_DENSITY
        self.heli = Record(
            "u", "v", "w", "climb_power", "x_dot", "y_dot", "z_dot", "p", "q", "r",
            "weight", "total_power", "accessory_power",
            "force_x", "force_y", "force_z", "moment_x", "moment_y", "moment_z",
            "phi", "theta", "psi", "u_dot", "v_dot", "w_dot", "mass",
            "ixx", "ixz", "iyy", "izz", "p_dot", "q_dot", "r_dot",
            "phi_dot", "theta_dot", "psi_dot", "x", "y", "z",
            "cg_station", "cg_waterline")
        self.main = Record(
            "b1_deviation", "b1", "flap_cross_coupling", "a1", "lateral_speed_flap_gain",
            "a1_deviation", "forward_speed_flap_gain", "a1_rate", "flap_direct_gain",
            "flap_cross_gain", "b1_rate", "axial_velocity", "shaft_tilt", "blade_velocity",
            "omega", "radius", "twist", "thrust", "induced_velocity", "lift_slope",
            "blade_count", "chord", "speed_squared", "induced_velocity_squared", "arm_z",
            "arm_x", "induced_power", "profile_power", "blade_drag_area", "tip_speed",
            "power", "torque", "rotation_direction", "force_x", "force_y", "force_z",
            "moment_x", "hinge_offset_stiffness", "lift_moment_gain",
            "pitch_flap_coupling", "moment_y", "moment_z", "station", "waterline",
            "hinge_offset", "flap_inertia", "rpm", "profile_drag_coefficient",
            "inverse_flap_time_constant", "hover_thrust_coefficient",
            "lift_slope_solidity", "flap_factor")
        self.fuselage = Record(
            "local_w", "wake_arm_x", "arm_z", "arm_x", "force_x", "drag_area_x",
            "force_y", "drag_area_y", "force_z", "drag_area_z", "moment_x", "moment_y",
            "power", "station", "waterline")
        self.wing = Record(
            "local_w", "airspeed", "force_x", "z_uu", "z_uw", "force_z", "z_stalled",
            "power")
        self.htail = Record(
            "wake_distance", "arm_z", "arm_x", "wake_factor", "local_w", "airspeed",
            "force_z", "z_uu", "z_uw", "z_stalled", "moment_y", "station", "waterline")
        self.fin = Record(
            "local_v", "arm_x", "airspeed", "force_y", "y_uu", "y_uv", "y_stalled",
            "arm_z", "moment_z", "moment_x", "station", "waterline")
        self.tail = Record(
            "axial_velocity", "arm_x", "arm_z", "blade_velocity", "omega", "radius",
            "twist", "thrust", "induced_velocity", "lift_slope", "blade_count", "chord",
            "speed_squared", "induced_velocity_squared", "force_y", "moment_x",
            "moment_z", "power", "station", "waterline", "rpm")
        self.inputs = Record("collective", "longitudinal_cyclic", "lateral_cyclic",
                             "tail_pitch")
        # SimExchange
        self.state = [0.0] * 14
        self.initial_state = [0.0] * 14
        self.controls = [0.0] * 4
        self.initial_controls = [0.0] * 4
        self.outputs = [0.0] * 12
        self.initial_outputs = [0.0] * 12
        self.state_rates = [0.0] * 14
        self.initial_state_rates = [0.0] * 14
        self.step_time = 0.0


# ------------------------------------------------------------------ set-up


def model_set_defaults(m):
    h = m.heli
    h.weight = 19.5
    h.accessory_power = 0.1
    h.ixx = 0.2184
    h.ixz = 0.0337
    h.iyy = 0.3214
    h.izz = 0.4608
    h.cg_station = 0.0
    h.cg_waterline = 10.91
    for i in range(14):
        m.state[i] = 0.0
        m.initial_state[i] = 0.0
        m.state_rates[i] = 0.0
        m.initial_state_rates[i] = 0.0
    for i in range(4):
        m.controls[i] = 0.0
    for i in range(12):
        m.outputs[i] = 0.0
        m.initial_outputs[i] = 0.0
    m.step_time = 0.0
    m.initial_controls[0] = PI * 0.02361111111111111
    m.initial_controls[1] = PI * (-0.001)
    m.initial_controls[2] = PI * 0.0032222222222222222
    m.initial_controls[3] = PI * 0.025

    r = m.main
    r.shaft_tilt = 0.0
    r.radius = 2.25
    r.twist = 0.0
    r.lift_slope = 4.5
    r.blade_count = 2.0
    r.chord = 0.1979
    r.rotation_direction = -1.0
    r.pitch_flap_coupling = 0.0
    r.station = 0.0
    r.waterline = 0.0
    r.hinge_offset = 0.0
    r.flap_inertia = 0.0638
    r.rpm = 1500.0
    r.profile_drag_coefficient = 0.003

    f = m.fuselage
    f.drag_area_x = -0.424
    f.drag_area_y = -1.2518
    f.drag_area_z = -0.8861
    f.station = 3.0
    f.waterline = 12.0

    w = m.wing
    w.z_uu = 0.0
    w.z_uw = 0.0
    w.z_stalled = 0.0

    ht = m.htail
    ht.z_uu = 0.0
    ht.z_uw = 0.0
    ht.z_stalled = 0.0
    ht.station = 0.0
    ht.waterline = 0.0

    vf = m.fin
    vf.y_uu = 0.0
    vf.y_uv = -1.4339
    vf.y_stalled = -0.275
    vf.station = -41.5
    vf.waterline = 7.25

    t = m.tail
    t.radius = 0.5417
    t.twist = 0.0
    t.lift_slope = 3.0
    t.blade_count = 2.0
    t.chord = 0.099
    t.station = -41.5
    t.waterline = 7.25
    t.rpm = r.rpm * 4.6


def model_reset(m):
    h, r = m.heli, m.main
    for i in range(14):
        m.state[i] = m.initial_state[i]
        m.state_rates[i] = m.initial_state_rates[i]
    for i in range(4):
        m.controls[i] = m.initial_controls[i]
    for i in range(12):
        m.outputs[i] = m.initial_outputs[i]
    s = m.initial_state
    h.u, h.v, h.w = s[0], s[1], s[2]
    h.p, h.q, h.r = s[3], s[4], s[5]
    h.x, h.y, h.z = s[6], s[7], s[8]
    h.phi, h.theta, h.psi = s[9], s[10], s[11]
    r.a1, r.b1 = s[12], s[13]
    ci = m.inputs
    ci.collective = m.initial_controls[0]
    ci.longitudinal_cyclic = m.initial_controls[1]
    ci.lateral_cyclic = m.initial_controls[2]
    ci.tail_pitch = m.initial_controls[3]
    d = m.initial_state_rates
    h.u_dot, h.v_dot, h.w_dot = d[0], d[1], d[2]
    h.p_dot, h.q_dot, h.r_dot = d[3], d[4], d[5]
    h.x_dot, h.y_dot, h.z_dot = d[6], d[7], d[8]
    h.phi_dot, h.theta_dot, h.psi_dot = d[9], d[10], d[11]
    r.a1_rate, r.b1_rate = d[12], d[13]
    r.induced_velocity = 15.0
    m.tail.induced_velocity = 10.0


def model_derive_constants(m):
    h = m.heli
    c = 1.0 - DENSITY_LAPSE * ALTITUDE
    m.air_density = math.pow(c, 1.4) / c * SEA_LEVEL_DENSITY
    h.mass = h.weight / GRAVITY
    rho = m.air_density

    r = m.main
    r.omega = r.rpm * PI * ONE_30TH
    r.tip_speed = r.omega * r.radius
    r.blade_drag_area = r.profile_drag_coefficient * r.radius * r.chord * r.blade_count
    radius4 = r.radius * r.radius * r.radius * r.radius  # 2.25^4 is exact in any order
    r.inverse_flap_time_constant = (
        radius4 * rho * r.chord * r.lift_slope / r.flap_inertia
        * (1.0 - (r.hinge_offset / r.radius) * MINUS_8_3RDS) * r.omega * ONE_16TH)
    r.flap_cross_coupling = (
        r.omega * r.hinge_offset * 0.75 / r.radius / r.inverse_flap_time_constant
        + r.pitch_flap_coupling)
    ratio = r.omega / r.inverse_flap_time_constant
    r.flap_direct_gain = r.omega / (ratio * ratio + 1.0) * r.omega / r.inverse_flap_time_constant
    r.flap_cross_gain = 0.0
    r.hinge_offset_stiffness = (r.hinge_offset * r.flap_inertia * 1.5 / r.radius * r.omega
                                * r.omega * r.blade_count * 0.5)
    r.lift_moment_gain = (rho * r.chord * r.tip_speed * r.tip_speed * r.radius * r.hinge_offset
                          * r.lift_slope * r.blade_count * ONE_12TH)
    r.hover_thrust_coefficient = h.weight / (
        PI * rho * r.radius * r.radius * r.tip_speed * r.tip_speed)
    r.lift_slope_solidity = r.chord * r.lift_slope * r.blade_count / r.radius / PI
    ct = r.hover_thrust_coefficient
    r.lateral_speed_flap_gain = ((c_sqrt(ct * 0.5) - ct * (-8.0) / r.lift_slope_solidity)
                                 * (2.0 / r.omega / r.radius))
    r.forward_speed_flap_gain = -r.lateral_speed_flap_gain
    r.arm_z = (r.waterline - h.cg_waterline) * MINUS_ONE_12TH
    r.arm_x = (r.station - h.cg_station) * MINUS_ONE_12TH

    f = m.fuselage
    f.arm_z = (f.waterline - h.cg_waterline) * MINUS_ONE_12TH
    f.arm_x = (f.station - h.cg_station) * MINUS_ONE_12TH

    t = m.tail
    t.omega = (t.rpm * PI) * ONE_30TH
    t.arm_z = (t.waterline - h.cg_waterline) * MINUS_ONE_12TH
    t.arm_x = (t.station - h.cg_station) * MINUS_ONE_12TH

    for s in (m.htail, m.fin):
        s.arm_z = (s.waterline - h.cg_waterline) * MINUS_ONE_12TH
        s.arm_x = (s.station - h.cg_station) * MINUS_ONE_12TH


def model_setup(m):
    model_set_defaults(m)
    model_reset(m)
    model_derive_constants(m)


# ------------------------------------------------------------- main rotor


def main_rotor_inflow(m):
    h, r, ci = m.heli, m.main, m.inputs
    rho = m.air_density
    u, v, w, p, q = h.u, h.v, h.w, h.p, h.q

    r.flap_factor = 0.7
    # First-order tip-path plane: each angle relaxes to its quasi-steady value.
    r.b1_deviation = (r.lateral_speed_flap_gain * v + (r.b1 - ci.lateral_cyclic)
                      + r.flap_cross_coupling * r.a1)
    r.a1_deviation = ((ci.longitudinal_cyclic + r.a1 - r.flap_cross_coupling * r.b1)
                      + r.forward_speed_flap_gain * u)
    r.a1_rate = -r.flap_direct_gain * r.a1_deviation - r.flap_cross_gain * r.b1_deviation - q
    r.b1_rate = r.flap_cross_gain * r.a1_deviation - r.flap_direct_gain * r.b1_deviation - p
    r.a1 = r.a1 + r.a1_rate * DT
    r.b1 = r.b1 + r.b1_rate * DT
    r.a1 = r.a1 * r.flap_factor
    r.b1 = r.b1 * r.flap_factor

    r.axial_velocity = (r.a1 - r.shaft_tilt) * u + w - r.b1 * v
    r.blade_velocity = (r.axial_velocity
                        - (ci.collective - r.twist * (-0.75)) * r.omega * r.radius * MINUS_2_3RDS)

    # Blade-element thrust against momentum inflow, five fixed passes.
    vi = r.induced_velocity
    for _ in range(5):
        r.thrust = ((r.blade_velocity - vi) * r.lift_slope * r.blade_count * r.chord * r.omega
                    * r.radius * r.radius * rho * 0.25)
        r.speed_squared = (r.axial_velocity - 2.0 * vi) * r.axial_velocity + u * u + v * v
        a = r.thrust * 0.5 / (r.radius * r.radius * PI * rho)
        b = r.speed_squared * 0.5
        r.induced_velocity_squared = c_sqrt(a * a + b * b) - r.speed_squared * 0.5
        vi = c_sqrt(abs(r.induced_velocity_squared))
        r.induced_velocity = vi


def main_rotor_forces(m):
    h, r, ci = m.heli, m.main, m.inputs
    rho = m.air_density
    u, v = h.u, h.v

    r.induced_power = r.thrust * r.induced_velocity
    h.climb_power = h.weight * h.z_dot
    r.profile_power = ((r.tip_speed * r.tip_speed - (v * v + u * u) * (-4.6)) * r.blade_drag_area
                       * 0.25 * rho * 0.5 * r.tip_speed)
    r.force_x = -((r.a1 - r.shaft_tilt) * r.thrust)
    r.power = r.induced_power + m.fuselage.power + h.climb_power + r.profile_power
    r.torque = c_div(r.power * r.rotation_direction, r.omega)
    r.force_y = r.thrust * r.b1
    r.force_z = -r.thrust
    s = r.flap_inertia * (r.flap_factor * r.flap_factor - 1.0) * r.omega * r.omega
    r.moment_x = ((ci.lateral_cyclic + r.a1 - r.pitch_flap_coupling * r.b1) * r.lift_moment_gain
                  + r.force_y * r.arm_z + r.hinge_offset_stiffness * r.b1 - 0.3 * s * r.b1)
    r.moment_y = (r.force_z * r.arm_x - 0.3 * s * r.a1 - r.force_x * r.arm_z
                  + (ci.longitudinal_cyclic - r.b1 - r.pitch_flap_coupling * r.a1)
                  * r.lift_moment_gain
                  + r.hinge_offset_stiffness * r.a1)
    r.moment_z = r.torque


# ------------------------------------------------------------- tail rotor


def tail_rotor_forces(m):
    h, t, ci = m.heli, m.tail, m.inputs
    rho = m.air_density
    u, v, w, p, q, rr = h.u, h.v, h.w, h.p, h.q, h.r

    t.axial_velocity = -((v - t.arm_x * rr) + t.arm_z * p)
    t.blade_velocity = (t.axial_velocity
                        + (ci.tail_pitch + 0.75 * t.twist) * t.radius * t.omega * TWO_3RDS)
    radius_sq = t.radius * t.radius
    for _ in range(30):
        t.thrust = ((t.blade_velocity - t.induced_velocity) * t.chord * t.lift_slope
                    * t.blade_count * t.radius * t.radius * t.omega * rho * 0.25)
        a = t.arm_x * q + w
        t.speed_squared = (a * a + u * u
                           + (t.axial_velocity - 2.0 * t.induced_velocity) * t.axial_velocity)
        hh = t.speed_squared * 0.5
        k = (t.thrust * 0.5) / (radius_sq * PI * rho)
        t.induced_velocity_squared = c_sqrt(k * k + hh * hh) - hh
        t.induced_velocity = c_sqrt(abs(t.induced_velocity_squared))
    t.force_y = t.thrust * m.main.rotation_direction
    t.moment_x = t.arm_z * t.force_y
    t.moment_z = t.force_y * t.arm_x * m.main.rotation_direction
    t.power = t.thrust * t.induced_velocity


# ------------------------------------------------------- fuselage and wing


def fuselage_forces(m):
    h, f, r = m.heli, m.fuselage, m.main
    rho = m.air_density
    u, v, w = h.u, h.v, h.w

    f.local_w = w - r.induced_velocity
    # Wake skew: the downwash drifts aft by u / (vi - w) per foot of height.
    # A zero net downwash would make the drift unbounded; it is taken as 0.
    den = r.induced_velocity - w
    drift = 0.0 if den == 0.0 else (u / den) * (r.arm_z - f.arm_z)
    f.wake_arm_x = (f.arm_x - r.arm_x) - drift
    f.force_x = abs(u) * f.drag_area_x * (rho * 0.5) * u
    f.force_y = abs(u) * f.drag_area_y * (rho * 0.5) * v
    f.moment_x = f.force_y * f.arm_z
    f.force_z = abs(f.local_w) * f.drag_area_z * (rho * 0.5) * f.local_w
    f.moment_y = f.force_z * f.wake_arm_x - f.force_x * f.arm_z
    f.power = -(f.force_x * u) - f.force_y * v - f.force_z * f.local_w


def wing_forces(m):
    h, g, r = m.heli, m.wing, m.main
    rho = m.air_density
    u, w = h.u, h.w

    g.local_w = w - r.induced_velocity
    g.airspeed = c_sqrt(g.local_w * g.local_w + u * u)
    lift = (g.z_uu * u + g.z_uw * g.local_w) * u
    lift_sq = lift * lift
    if g.airspeed == 0.0 or lift_sq == 0.0:
        g.force_x = 0.0  # no airspeed means no lift, hence no induced drag
    else:
        g.force_x = lift_sq * ((rho * 0.5) / PI / g.airspeed / g.airspeed)
    g.force_z = lift * (rho * 0.5)
    if not (abs(u) * 0.3 >= abs(g.local_w)):
        g.force_z = abs(g.airspeed) * g.z_stalled * (rho * 0.5) * g.local_w
    g.power = abs(g.force_x * u)


# ------------------------------------------------------------------ tails


def horizontal_tail_forces(m):
    h, ht, r = m.heli, m.htail, m.main
    rho = m.air_density
    u, v, w, q = h.u, h.v, h.w, h.q
    vi = r.induced_velocity
    big_r = r.radius

    den = vi - w
    drift = 0.0 if den == 0.0 else (u / den) * (r.arm_z - ht.arm_z)
    ht.wake_distance = drift - ((ht.arm_x - r.arm_x) - big_r)
    if den != 0.0 and ht.wake_distance > 0.0 and ht.wake_distance < big_r:
        ht.wake_factor = (1.0 - ht.wake_distance / big_r) + (1.0 - ht.wake_distance / big_r)
    else:
        ht.wake_factor = 0.0
    ht.local_w = (w - vi * ht.wake_factor) + ht.arm_x * q
    ht.airspeed = c_sqrt((ht.local_w * ht.local_w + v * v) + u * u)
    ht.force_z = abs(u) * (ht.z_uw * ht.local_w + ht.z_uu * u) * (rho * 0.5)
    if not (abs(u) * 0.3 >= abs(ht.local_w)):
        ht.force_z = abs(ht.airspeed) * ht.z_stalled * (rho * 0.5) * ht.local_w
    ht.moment_y = ht.force_z * ht.arm_x


def vertical_fin_forces(m):
    h, vf = m.heli, m.fin
    rho = m.air_density
    u, v, rr = h.u, h.v, h.r
    d = m.main.rotation_direction

    vf.local_v = (m.tail.induced_velocity + v) - vf.arm_x * rr
    vf.airspeed = c_sqrt(vf.local_v * vf.local_v + u * u)
    vf.force_y = abs(u) * (vf.y_uu * u + vf.y_uv * vf.local_v) * (rho * 0.5) * d
    if not (abs(u) * 0.3 >= abs(vf.local_v)):
        vf.force_y = abs(vf.airspeed) * vf.y_stalled * (rho * 0.5) * d * vf.local_v
    vf.moment_x = vf.arm_z * vf.force_y
    vf.moment_z = -(vf.force_y * vf.arm_x)


# -------------------------------------------------------- 3x3 utilities


def mat_mul(a, b):
    out = [0.0] * 9
    for i in range(3):
        for j in range(3):
            acc = 0.0
            acc = acc + a[i * 3 + 0] * b[0 * 3 + j]
            acc = acc + a[i * 3 + 1] * b[1 * 3 + j]
            acc = acc + a[i * 3 + 2] * b[2 * 3 + j]
            out[i * 3 + j] = acc
    return out


def mat_vec(mm, v):
    out = [0.0] * 3
    for i in range(3):
        acc = 0.0
        acc = acc + mm[i * 3 + 0] * v[0]
        acc = acc + mm[i * 3 + 1] * v[1]
        acc = acc + mm[i * 3 + 2] * v[2]
        out[i] = acc
    return out


def vec_add(a, b):
    return [b[i] + a[i] for i in range(3)]


def mat_transpose(src):
    return [src[j * 3 + i] for i in range(3) for j in range(3)]


# ------------------------------------------------------------ model step


def model_step(m):
    h, ci = m.heli, m.inputs
    r, t, f, g, ht, vf = m.main, m.tail, m.fuselage, m.wing, m.htail, m.fin

    # 1. Effective controls: pilot controls less rate damping.
    ci.collective = m.controls[0]
    ci.longitudinal_cyclic = m.controls[1] - h.p * ROLL_RATE_GAIN
    ci.lateral_cyclic = m.controls[2] - h.q * PITCH_RATE_GAIN
    ci.tail_pitch = m.controls[3] - h.r * YAW_RATE_GAIN

    # 2. Components.
    main_rotor_inflow(m)
    fuselage_forces(m)
    main_rotor_forces(m)
    tail_rotor_forces(m)
    horizontal_tail_forces(m)
    wing_forces(m)
    h.total_power = g.power + r.power + t.power - h.accessory_power * (-550.0)
    vertical_fin_forces(m)

    # 4. Totals.
    h.force_x = r.force_x + g.force_x + f.force_x
    h.force_y = t.force_y + r.force_y + vf.force_y + f.force_y
    h.force_z = r.force_z + f.force_z + ht.force_z + g.force_z
    h.moment_x = r.moment_x + f.moment_x + vf.moment_x + t.moment_x
    h.moment_y = r.moment_y + f.moment_y + ht.moment_y
    h.moment_z = r.moment_z + vf.moment_z + t.moment_z

    # 5. Earth-to-body direction cosines, heading then pitch then roll.
    sphi, cphi = c_sin(h.phi), c_cos(h.phi)
    sth, cth = c_sin(h.theta), c_cos(h.theta)
    spsi, cpsi = c_sin(h.psi), c_cos(h.psi)
    rx = [1.0, 0.0, 0.0, 0.0, cphi, sphi, 0.0, -sphi, cphi]
    ry = [cth, 0.0, -sth, 0.0, 1.0, 0.0, sth, 0.0, cth]
    rz = [cpsi, spsi, 0.0, -spsi, cpsi, 0.0, 0.0, 0.0, 1.0]
    dcm = mat_mul(mat_mul(rx, ry), rz)

    # 6. Translational accelerations: gravity + F/m - omega x V.
    u, v, w, p, q, rr = h.u, h.v, h.w, h.p, h.q, h.r
    skew = [0.0, -rr, q, rr, 0.0, -p, -q, p, 0.0]
    c = [-x for x in mat_vec(skew, [u, v, w])]
    gb = mat_vec(dcm, [0.0, 0.0, GRAVITY])
    fm = [h.force_x / h.mass, h.force_y / h.mass, h.force_z / h.mass]
    acc = vec_add(fm, vec_add(c, gb))
    h.u_dot, h.v_dot, h.w_dot = acc

    # 7. Angular accelerations: J (M - omega x I omega).
    inertia = [h.ixx, 0.0, -h.ixz, 0.0, h.iyy, 0.0, -h.ixz, 0.0, h.izz]
    det = h.iyy * (h.ixx * h.izz - h.ixz * h.ixz)
    j = [0.0] * 9
    j[0] = h.iyy * h.izz / det
    j[2] = h.iyy * h.ixz / det
    j[6] = h.iyy * h.ixz / det
    j[4] = (h.ixx * h.izz - h.ixz * h.ixz) / det
    j[8] = h.ixx * h.iyy / det
    p2 = mat_mul(mat_mul(j, skew), inertia)
    hv = [-x for x in mat_vec(p2, [p, q, rr])]
    mv = mat_vec(j, [h.moment_x, h.moment_y, h.moment_z])
    h.p_dot, h.q_dot, h.r_dot = vec_add(hv, mv)

    # 8. Euler-angle rates.
    tth = c_tan(h.theta)
    euler = [1.0, tth * sphi, tth * cphi,
             0.0, cphi, -sphi,
             0.0, c_div(sphi, cth), c_div(cphi, cth)]
    h.phi_dot, h.theta_dot, h.psi_dot = mat_vec(euler, [p, q, rr])

    # 9. Earth-axis velocities.
    h.x_dot, h.y_dot, h.z_dot = mat_vec(mat_transpose(dcm), [u, v, w])

    # 10. Holds.
    if m.holds[0]:
        h.u_dot = 0.0
    if m.holds[1]:
        h.v_dot = 0.0
    if m.holds[2]:
        h.w_dot = 0.0
    if m.holds[3]:
        h.p_dot = 0.0
    if m.holds[4]:
        h.q_dot = 0.0
    if m.holds[5]:
        h.r_dot = 0.0

    # 11. Explicit Euler.
    h.u = h.u + h.u_dot * DT
    h.v = h.v + h.v_dot * DT
    h.w = h.w + h.w_dot * DT
    h.p = h.p + h.p_dot * DT
    h.q = h.q + h.q_dot * DT
    h.r = h.r + h.r_dot * DT
    h.x = h.x + h.x_dot * DT
    h.y = h.y + h.y_dot * DT
    h.z = h.z + h.z_dot * DT
    h.phi = h.phi + h.phi_dot * DT
    h.theta = h.theta + h.theta_dot * DT
    h.psi = h.psi + h.psi_dot * DT

    # 12. Publication.
    m.state[:] = [h.u, h.v, h.w, h.p, h.q, h.r, h.x, h.y, h.z, h.phi, h.theta, h.psi,
                  r.a1, r.b1]
    m.state_rates[:] = [h.u_dot, h.v_dot, h.w_dot, h.p_dot, h.q_dot, h.r_dot, h.x_dot,
                        h.y_dot, h.z_dot, h.phi_dot, h.theta_dot, h.psi_dot,
                        r.a1_rate, r.b1_rate]
    m.outputs[:] = [h.x, h.y, h.z,
                    h.phi * 180.0 / PI, h.theta * 180.0 / PI, h.psi * 180.0 / PI,
                    h.x_dot, h.y_dot, h.z_dot,
                    h.phi_dot * 180.0 / PI, h.theta_dot * 180.0 / PI,
                    h.psi_dot * 180.0 / PI]
    m.step_time = DT * TIME_SCALE


# ------------------------------------------------------------------ tick


class Pose:
    def __init__(self):
        self.phi = self.theta = self.psi = self.x = self.y = self.z = 0.0


def map_sticks(m, channel):
    """Stick counts to control angles, rad, into SimExchange controls."""
    c0, c1, c2, c3 = (float(c) for c in channel)
    m.controls[0] = ((c2 * COLLECTIVE_STICK_GAIN + COLLECTIVE_STICK_OFFSET) + 4.25) * PI * ONE_180TH
    m.controls[1] = (c1 * LONGITUDINAL_STICK_GAIN + LONGITUDINAL_STICK_OFFSET) * PI * ONE_180TH
    m.controls[2] = (c0 * LATERAL_STICK_GAIN + LATERAL_STICK_OFFSET) * PI * ONE_180TH
    m.controls[3] = (TAIL_COLLECTIVE_MIX * m.controls[0]
                     + (c3 * TAIL_STICK_GAIN + TAIL_STICK_OFFSET) * PI * ONE_180TH)


def tick(m, pose, channel, switches):
    """One simulation tick on the last of its three frames."""
    h = m.heli
    map_sticks(m, channel)
    if switches & 1:
        model_setup(m)
    model_step(m)
    pose.phi, pose.theta, pose.psi, pose.x, pose.y = h.phi, h.theta, h.psi, h.x, h.y
    if h.z >= 0.0:
        pose.z = 0.0
        h.z = 0.0
        h.u = h.v = 0.0
        h.u_dot = h.v_dot = 0.0
        h.p = h.q = h.r = 0.0
        h.p_dot = h.q_dot = h.r_dot = 0.0
        h.x_dot = h.y_dot = 0.0
        h.phi = h.theta = 0.0
    else:
        pose.z = h.z


# ------------------------------------------------------- frames and rows


def decode_frames(data):
    """Frames as the decoder reads them: hunt 0x0D, then the next nine bytes
    whatever they are. Returns (channels, switches) tuples; a last frame cut
    short is dropped."""
    frames = []
    i, n = 0, len(data)
    while True:
        while i < n and data[i] != 0x0D:
            i += 1
        if i + 10 > n:
            return frames
        b = data[i + 1:i + 10]
        channel = tuple(b[2 * k] * 256 + b[2 * k + 1] for k in range(4))
        frames.append((channel, b[8]))
        i += 10


CSV_COLUMNS = (
    "tick,collective,longitudinal_cyclic,lateral_cyclic,tail_pitch,u,v,w,p,q,r,x,y,z,"
    "phi,theta,psi,a1,b1,main_thrust,main_induced_velocity,tail_thrust,"
    "tail_induced_velocity,total_power,force_x,force_y,force_z,moment_x,moment_y,"
    "moment_z,render_z").split(",")


def row(m, pose):
    h = m.heli
    return [m.controls[0], m.controls[1], m.controls[2], m.controls[3],
            h.u, h.v, h.w, h.p, h.q, h.r, h.x, h.y, h.z, h.phi, h.theta, h.psi,
            m.main.a1, m.main.b1, m.main.thrust, m.main.induced_velocity,
            m.tail.thrust, m.tail.induced_velocity, h.total_power,
            h.force_x, h.force_y, h.force_z, h.moment_x, h.moment_y, h.moment_z, pose.z]


def fly(data, holds=BUILT_IN_HOLDS, start_z=None, ticks=None, flown=None):
    """The headless runner's rows (without the tick number) for a byte stream.
    With a list as `flown`, each tick also appends (channel counts, switch
    byte, x_dot, y_dot, z_dot) to it: what the tick flew and the earth
    velocities it left."""
    m = Model(holds)
    model_setup(m)
    if start_z is not None:
        m.heli.z = start_z
    pose = Pose()
    frames = decode_frames(data)
    rows = []
    for k in range(len(frames) // 3):
        if ticks is not None and k >= ticks:
            break
        channel, switches = frames[3 * k + 2]
        tick(m, pose, channel, switches)
        rows.append(row(m, pose))
        if flown is not None:
            h = m.heli
            flown.append((channel, switches, h.x_dot, h.y_dot, h.z_dot))
    return rows
