// Training aids, each flown on the model in fast time, in the air with the
// holds cleared: what the sticks command with each aid, that each writes
// only its own control angles, and what the ground does to them. Flights
// with a pilot in the loop, and the whole tick, are aided_flight_test's.
#include "sim/aids.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/flight_options.h"
#include "model/holds.h"
#include "model/record_set.h"
#include "sim/exact_tick.h"

namespace rcheli {
namespace {

constexpr double kDeg = 3.141593 / 180.0;  // rad per degree, with the model's pi
constexpr double kDt = 0.055;              // s per tick

struct Sticks {
  std::int32_t channel[4];  // lateral, longitudinal, collective, tail, counts
};
constexpr Sticks kCentred{{550, 500, 450, 500}};
// The model's hover trim in still air (lateral, longitudinal, collective, tail).
constexpr Sticks kHoverTrim{{549, 500, 544, 514}};

int ticks(double seconds) {
  return static_cast<int>(std::lround(seconds / kDt));
}

// The tick's own stick mapping: tick_step stores the angles it maps in
// sim_exchange.controls before its model step, which only reads them. It
// flies the globals, which nothing here uses otherwise.
void map_sticks_of_tick(const Sticks& sticks, double (&controls)[kControlCount]) {
  StickFrame frame{};
  std::copy(std::begin(sticks.channel), std::end(sticks.channel), frame.channel);
  model_setup();
  tick_step(frame);
  std::copy(std::begin(sim_exchange.controls), std::end(sim_exchange.controls), controls);
}

// The model in the air with every hold cleared, flown tick by tick through
// the stick mapping and the aids. Restores the constants when it ends.
class AidedFlight {
 public:
  explicit AidedFlight(const AidOptions& options, double z = -20.0) : options_(options) {
    saved_ = model_constants;
    for (HoldAxis axis : kHoldAxes) set_hold(model_constants, axis, false);
    m.set_up();
    m.heli.z = z;
  }
  ~AidedFlight() { model_constants = saved_; }
  AidedFlight(const AidedFlight&) = delete;
  AidedFlight& operator=(const AidedFlight&) = delete;

  void step(const Sticks& sticks) {
    double controls[kControlCount];
    map_sticks_of_tick(sticks, controls);
    apply_aids(options_, sticks.channel, m.heli, model_constants, aid, controls);
    std::copy(std::begin(controls), std::end(controls), m.exchange.controls);
    m.step();
  }

  RecordSet m;
  AidState aid;

 private:
  AidOptions options_;
  ModelConstants saved_;
};

double deg(double rad) {
  return rad / kDeg;
}

AidOptions only_gyro(GyroMode mode) {
  AidOptions o;
  o.gyro = mode;
  return o;
}
AidOptions all_aids() {
  return beginner(only_gyro(GyroMode::heading));
}

// Longest distance of a value from its start over a flight.
struct Excursion {
  double start = 0.0;
  double worst = 0.0;
  void see(double value) { worst = std::max(worst, std::fabs(value - start)); }
};

// --- heading-hold gyro ------------------------------------------------------

// A held tail stick turns at the commanded rate; centred again, the gyro
// holds the new heading.
TEST(HeadingHold, TailStickCommandsAYawRate) {
  AidedFlight f(all_aids());
  Sticks right = kCentred;
  right.channel[3] = 400;  // half right: 45 deg/s
  for (int i = 0; i < ticks(4); ++i) f.step(right);
  const double psi_before = f.m.heli.psi;
  for (int i = 0; i < ticks(4); ++i) f.step(right);
  const double rate = deg(f.m.heli.psi - psi_before) / (ticks(4) * kDt);
  std::printf("half right tail: %.2f deg/s\n", rate);
  EXPECT_NEAR(rate, 45.0, 2.0);
  for (int i = 0; i < ticks(3); ++i) f.step(kCentred);
  Excursion heading{f.m.heli.psi};
  for (int i = 0; i < ticks(20); ++i) {
    f.step(kCentred);
    heading.see(f.m.heli.psi);
  }
  EXPECT_LT(deg(heading.worst), 1.0);
}

// Rate mode: the tail stick commands a yaw rate and the gyro damps the rate
// toward it, without a heading to come back to. A torque change (collective
// up from the hover) turns the helicopter far more slowly than without it.
TEST(HeadingHold, RateModeDampsTheYawRate) {
  auto rate_after = [](GyroMode mode, const Sticks& sticks, double seconds) {
    AidOptions o = only_gyro(mode);
    AidedFlight f(o);
    for (int i = 0; i < ticks(seconds); ++i) f.step(sticks);
    return f.m.heli.r;
  };
  Sticks climb = kHoverTrim;
  climb.channel[2] = 570;
  const double r_off = deg(rate_after(GyroMode::off, climb, 2.0));
  climb.channel[3] = kCentred.channel[3];
  const double r_rate = deg(rate_after(GyroMode::rate, climb, 2.0));
  std::printf(
      "yaw rate 2 s after the collective goes up 26 counts: off %.2f deg/s, rate gyro %.2f deg/s\n",
      r_off, r_rate);
  EXPECT_GT(std::fabs(r_off), 5.0);
  EXPECT_LT(std::fabs(r_rate), 0.7 * std::fabs(r_off));

  Sticks left = kCentred;
  left.channel[3] = 600;  // half left: -45 deg/s
  AidOptions o = all_aids();
  o.gyro = GyroMode::rate;
  AidedFlight f(o);
  for (int i = 0; i < ticks(5); ++i) f.step(left);
  std::printf("rate gyro, half left tail: %.2f deg/s\n", deg(f.m.heli.r));
  EXPECT_NEAR(deg(f.m.heli.r), -45.0, 4.5);
}

// A spin of 1.5 rad/s with the stick centred stops within a second at every
// gain the option allows, in both modes, without a growing oscillation.
TEST(HeadingHold, StopsASpinAtEveryGain) {
  for (GyroMode mode : {GyroMode::rate, GyroMode::heading}) {
    for (double gain : {0.25, 1.0, 1.5}) {
      AidOptions o = all_aids();
      o.gyro = mode;
      o.gyro_gain = gain;
      AidedFlight f(o);
      f.m.heli.r = 1.5;
      for (int i = 0; i < ticks(1); ++i) f.step(kCentred);
      double worst = 0.0;
      for (int i = 0; i < ticks(2); ++i) {
        f.step(kCentred);
        worst = std::max(worst, std::fabs(f.m.heli.r));
      }
      EXPECT_LT(worst, 0.1) << gyro_mode_name(mode) << " gain " << gain;
    }
  }
}

// --- self-level ---------------------------------------------------------------

constexpr double kLevelBankDeg = 1.9;  // the bank that balances the tail's side thrust

// Let go at 20 degrees of bank: level again (at the trim bank) within 2 s,
// held there for the next 30 s.
TEST(SelfLevel, CentredCyclicLevelsFromABank) {
  AidedFlight f(all_aids());
  f.m.heli.phi = 20.0 * kDeg;
  for (int i = 0; i < ticks(2); ++i) f.step(kCentred);
  Excursion bank{kLevelBankDeg};
  Excursion pitch{0.0};
  for (int i = 0; i < ticks(30); ++i) {
    f.step(kCentred);
    bank.see(deg(f.m.heli.phi));
    pitch.see(deg(f.m.heli.theta));
  }
  std::printf("level after 2 s from 20 deg: bank within %.3f deg of trim, pitch %.3f deg\n",
              bank.worst, pitch.worst);
  EXPECT_LT(bank.worst, 2.0);
  EXPECT_LT(pitch.worst, 2.0);
}

// A held cyclic gives its angle: deflection times the limit, clamped at full
// stick. Bank is measured from the trim bank; forward stick pitches down.
TEST(SelfLevel, HeldCyclicGivesTheCommandedAngle) {
  struct Case {
    int lateral, longitudinal;  // counts
    double bank, pitch;         // deg expected
    double tolerance;           // deg
  };
  // At full bank the helicopter is near 50 ft/s sideways by the end of the
  // window, and the airframe's drag pitches it by about 2 degrees.
  const Case cases[] = {
      {450, 500, 15.0, 0.0, 1.0},   // half right
      {750, 500, -30.0, 0.0, 2.5},  // full left
      {990, 500, -30.0, 0.0, 2.5},  // past the end: still the limit
      {550, 600, 0.0, -15.0, 1.0},  // half forward
      {550, 300, 0.0, 30.0, 1.0},   // full back
      {450, 400, 15.0, 15.0, 1.0},  // both
  };
  for (const Case& c : cases) {
    AidedFlight f(all_aids());
    Sticks s = kCentred;
    s.channel[0] = c.lateral;
    s.channel[1] = c.longitudinal;
    Excursion bank{kLevelBankDeg + c.bank};
    Excursion pitch{c.pitch};
    for (int i = 0; i < ticks(3); ++i) f.step(s);
    for (int i = 0; i < ticks(1); ++i) {
      f.step(s);
      bank.see(deg(f.m.heli.phi));
      pitch.see(deg(f.m.heli.theta));
    }
    std::printf("sticks %d/%d: bank off by %.3f deg, pitch by %.3f deg\n", c.lateral,
                c.longitudinal, bank.worst, pitch.worst);
    EXPECT_LT(bank.worst, c.tolerance) << c.lateral << "/" << c.longitudinal;
    EXPECT_LT(pitch.worst, c.tolerance) << c.lateral << "/" << c.longitudinal;
  }
}

// --- altitude help -------------------------------------------------------------

TEST(AltitudeHelp, MidCollectiveHoldsTheHeight) {
  AidedFlight f(all_aids());
  Excursion height{f.m.heli.z};
  for (int i = 0; i < ticks(60); ++i) {
    f.step(kCentred);
    height.see(f.m.heli.z);
  }
  std::printf("mid collective 60 s: height within %.3f ft\n", height.worst);
  EXPECT_LT(height.worst, 0.5);
}

// The collective commands a climb (or sink) rate: deflection times 3 ft/s,
// each side of the mid count scaled to its own end.
TEST(AltitudeHelp, CollectiveCommandsAClimbRate) {
  struct Case {
    int collective;  // counts
    double climb;    // ft/s expected
  };
  const Case cases[] = {{650, 3.0}, {550, 1.5}, {395, -1.5}, {340, -3.0}};
  for (const Case& c : cases) {
    AidedFlight f(all_aids(), -60.0);
    Sticks s = kCentred;
    s.channel[2] = c.collective;
    for (int i = 0; i < ticks(5); ++i) f.step(s);
    const double z0 = f.m.heli.z;
    for (int i = 0; i < ticks(10); ++i) f.step(s);
    const double climb = -(f.m.heli.z - z0) / (ticks(10) * kDt);
    std::printf("collective %d: climbs %.3f ft/s\n", c.collective, climb);
    EXPECT_NEAR(climb, c.climb, 0.1) << c.collective;
    EXPECT_TRUE(all_finite(f.m));
  }
}

// --- only through the controls -------------------------------------------------

// Each aid writes only its own control angles; with every aid off the
// mapped angles pass through untouched.
TEST(AidsActOnlyThroughControls, EachAidWritesOnlyItsControls) {
  AidOptions level = only_gyro(GyroMode::off);
  level.self_level = true;
  AidOptions height = only_gyro(GyroMode::off);
  height.altitude_hold = true;
  struct Case {
    AidOptions options;
    bool writes[kControlCount];
  };
  const Case cases[] = {
      {only_gyro(GyroMode::off), {false, false, false, false}},
      {only_gyro(GyroMode::rate), {false, false, false, true}},
      {only_gyro(GyroMode::heading), {false, false, false, true}},
      {level, {false, true, true, false}},
      {height, {true, false, false, true}},
  };
  HeliState state{};
  state.z = -20.0;
  state.phi = 0.2;
  state.theta = -0.1;
  state.psi = 0.3;
  state.p = 0.1;
  state.q = -0.1;
  state.r = 0.4;
  state.z_dot = 1.0;
  const Sticks s{{500, 540, 500, 460}};
  for (const Case& c : cases) {
    double mapped[kControlCount];
    map_sticks_of_tick(s, mapped);
    double controls[kControlCount];
    std::copy(std::begin(mapped), std::end(mapped), controls);
    AidState aid;
    // The second call flies with the references the first one took.
    apply_aids(c.options, s.channel, state, model_constants, aid, controls);
    std::copy(std::begin(mapped), std::end(mapped), controls);
    apply_aids(c.options, s.channel, state, model_constants, aid, controls);
    for (int k = 0; k < kControlCount; ++k) {
      EXPECT_EQ(controls[k] != mapped[k], c.writes[k]) << "control " << k;
    }
  }
}

// Resting on the ground (z = 0, levelled by the ground contact, off its
// held heading), no integrator winds up: the aids take off from where they
// would start in the air.
TEST(AidsOnTheGround, IntegratorsHoldStill) {
  HeliState state{};
  state.psi = 0.2;
  AidState aid;
  aid.gyro_engaged = true;  // heading held 0.2 rad away
  double controls[kControlCount];
  for (int i = 0; i < ticks(30); ++i) {
    map_sticks_of_tick(kCentred, controls);
    apply_aids(all_aids(), kCentred.channel, state, model_constants, aid, controls);
  }
  EXPECT_EQ(aid.heading_integral, 0.0);
  EXPECT_EQ(aid.roll_integral, 0.0);
  EXPECT_EQ(aid.pitch_integral, 0.0);
  EXPECT_EQ(aid.collective_integral, 0.0);
  state.z = -0.01;  // just off the ground: they move again
  apply_aids(all_aids(), kCentred.channel, state, model_constants, aid, controls);
  EXPECT_NE(aid.heading_integral, 0.0);
  EXPECT_NE(aid.roll_integral, 0.0);
}

// --- options ---------------------------------------------------------------------

TEST(AidOptions, GyroModeNames) {
  for (GyroMode mode : {GyroMode::off, GyroMode::rate, GyroMode::heading}) {
    EXPECT_EQ(parse_gyro_mode(gyro_mode_name(mode)), mode);
  }
  for (const char* bad : {"", "Heading", "on", "heading ", "1"}) {
    EXPECT_FALSE(parse_gyro_mode(bad).has_value()) << "'" << bad << "'";
  }
}

TEST(AidOptions, BeginnerTurnsOnSelfLevelAndAltitudeHelpOnly) {
  AidOptions base;
  base.gyro = GyroMode::rate;
  base.gyro_gain = 0.5;
  const AidOptions b = beginner(base);
  EXPECT_TRUE(b.self_level);
  EXPECT_TRUE(b.altitude_hold);
  EXPECT_EQ(b.gyro, GyroMode::rate);
  EXPECT_EQ(b.gyro_gain, 0.5);
}

// The options as both programs add them, parsed from command lines.
TEST(AidOptions, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    GyroMode gyro;
    bool self_level, altitude_hold;
    double gain;
  };
  const Case cases[] = {
      {{}, true, GyroMode::heading, false, false, 1.0},
      {{"--gyro", "off"}, true, GyroMode::off, false, false, 1.0},
      {{"--gyro=rate", "--gyro-gain", "0.5"}, true, GyroMode::rate, false, false, 0.5},
      {{"--self-level"}, true, GyroMode::heading, true, false, 1.0},
      {{"--altitude-hold"}, true, GyroMode::heading, false, true, 1.0},
      {{"--beginner", "--gyro", "rate"}, true, GyroMode::rate, true, true, 1.0},
      {{"--gyro", "rate", "--beginner"}, true, GyroMode::rate, true, true, 1.0},
      {{"--gyro", "spin"}, false, GyroMode::heading, false, false, 1.0},
      {{"--gyro"}, false, GyroMode::heading, false, false, 1.0},
      {{"--gyro-gain", "3"}, false, GyroMode::heading, false, false, 1.0},
      {{"--altitude"}, false, GyroMode::heading, false, false, 1.0},
  };
  for (const Case& c : cases) {
    CLI::App app;
    AidOptions options;
    add_aid_options(app, options);
    std::vector<std::string> args(c.args.rbegin(), c.args.rend());  // CLI11 takes them reversed
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    bool ok = true;
    try {
      app.parse(args);
    } catch (const CLI::ParseError&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.ok) << line;
    if (!ok || !c.ok) continue;
    EXPECT_EQ(options.gyro, c.gyro) << line;
    EXPECT_EQ(options.self_level, c.self_level) << line;
    EXPECT_EQ(options.altitude_hold, c.altitude_hold) << line;
    EXPECT_EQ(options.gyro_gain, c.gain) << line;
  }
}

}  // namespace
}  // namespace rcheli
