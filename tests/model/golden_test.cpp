// Bit-exact reproducibility: long scripted free flights hashed step by step.
//
// The flight model promises the same bits for the same inputs on every
// build (no fused multiply-add, no reassociation; -ffp-contract=off). A
// change that alters any published value in any step changes the hash.
//
// When the model is changed on purpose, regenerate the values: run
//   rcheli_model_tests --gtest_filter='GoldenFlight.*'
// and copy the printed hashes into kGolden below, saying why in the commit.
// They also depend on the C library's sin, cos, tan and pow (glibc on
// Debian 12 here).
#include <cstdint>
#include <cstdio>

#include "tests/model/model_fixture.h"
#include "tests/support/fnv1a.h"

namespace rcheli::test {
namespace {

struct Flight {
  const char* name;
  bool with_surfaces;  // give the wing and the horizontal tail areas
  int steps;
  std::uint64_t golden;
};

// All six holds cleared, sticks swept slowly and out of phase; no ground
// rule (that belongs to the tick), so the flight wanders through climbs,
// descents, sideslip and backward flight. Far outside the envelope a free
// flight can tumble into the explicit Euler step's instability (a roll
// oscillation that flips sign every step); these lengths stay well short.
std::uint64_t fly(const Flight& flight, Model& m, int* steps_in_wake) {
  for (HoldAxis axis : kHoldAxes) set_hold(model_constants, axis, false);
  if (flight.with_surfaces) {
    m.wing.z_uw = -0.1;
    m.wing.z_stalled = -0.05;
    m.tail.station = -30.0;
    m.tail.waterline = 10.0;
    m.tail.z_uw = -0.1;
    m.tail.z_uu = -0.02;
    m.tail.z_stalled = -0.05;
    horizontal_tail_derive_constants(&m.heli, &m.tail);
  }
  Fnv1a hash;
  for (int i = 0; i < flight.steps; ++i) {
    const double t = i * 0.055;
    m.exchange.controls[0] = 0.167 + 0.02 * std::sin(0.7 * t);
    m.exchange.controls[1] = 0.01 * std::sin(0.31 * t);
    m.exchange.controls[2] = 0.01 * std::cos(0.23 * t);
    m.exchange.controls[3] = 0.15 + 0.02 * std::sin(0.5 * t);
    m.step();
    if (m.tail.wake_factor > 0.0) ++*steps_in_wake;
    hash.add(m.exchange.state, sizeof m.exchange.state);
    hash.add(m.exchange.state_rates, sizeof m.exchange.state_rates);
    hash.add(m.exchange.outputs, sizeof m.exchange.outputs);
  }
  return hash.value();
}

constexpr Flight kGolden[] = {
    {"default airframe", false, 4000, 0x5d73493db5bb3a41ULL},
    {"with wing and tail", true, 1500, 0x8d49c905d04d522bULL},
};

using GoldenFlight = ModelTest;

TEST_F(GoldenFlight, PublishedStateIsBitExact) {
  for (const Flight& flight : kGolden) {
    SCOPED_TRACE(flight.name);
    m.set_up();
    int steps_in_wake = 0;
    const std::uint64_t hash = fly(flight, m, &steps_in_wake);
    std::printf("%s: 0x%016llxULL\n", flight.name, static_cast<unsigned long long>(hash));
    // A flight that had gone non-finite or stayed put would guard little.
    ASSERT_TRUE(all_finite(m));
    EXPECT_GT(std::fabs(m.heli.x) + std::fabs(m.heli.y) + std::fabs(m.heli.z), 50.0);
    if (flight.with_surfaces) {
      EXPECT_GT(steps_in_wake, 0);
    }
    EXPECT_EQ(hash, flight.golden);
    model_constants = ModelConstants{};
  }
}

}  // namespace
}  // namespace rcheli::test
