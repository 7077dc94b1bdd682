#include "sim/gusts.h"

#include <algorithm>
#include <cmath>

#include "model/numerics.h"
#include "sim/wind.h"

namespace rcheli {

namespace {

// --- the generator: xoshiro256**, seeded by splitmix64 --------------------
// Integer arithmetic only, so the series is the same on every machine; the
// normal deviates add the C library's log, sqrt and cos, as the model's
// own numbers depend on its sin, cos and pow.

std::uint64_t splitmix64(std::uint64_t* x) {
  std::uint64_t z = (*x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

std::uint64_t next(std::uint64_t* s) {
  const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

// The top 53 bits as a double in [0, 1), exactly.
double uniform(std::uint64_t* s) {
  return static_cast<double>(next(s) >> 11) * 0x1.0p-53;
}

// Box-Muller, one deviate from two uniforms: a fixed count of draws per
// deviate, no rejection loop. 1 - uniform is in (0, 1], so the log is
// finite. The angle uses the system's pi; its range then exceeds a turn by
// 2e-7 of one, far below what a series can show.
double normal(std::uint64_t* s) {
  const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform(s)));
  return radius * std::cos(2.0 * kPi * uniform(s));
}

// --- the Dryden shaping filters, discretised exactly ----------------------
// d = V dt / L, the step in length scales.

// Along the wind: first order, autocorrelation exp(-xi / L). The exact
// step of x' = -x V / L + noise keeps the unit variance.
void first_order_step(double* x, double d, double n) {
  *x = std::exp(-d) * *x + std::sqrt(-std::expm1(-2.0 * d)) * n;
}

// Across and vertical: (1 + sqrt(3) T s) / (1 + T s)^2 with T = L / V,
// autocorrelation exp(-xi / L) (1 - xi / (2 L)), realised as two equal
// first-order stages x1 (driven by unit white noise, variance 1) and x2
// (driven by x1; variance 1/2, covariance 1/2), read out as
// (sqrt(3) x1 + (1 - sqrt(3)) x2) / sqrt(2). One step is x <- Phi x + L n
// with Phi = e [[1, 0], [d, 1]], e = exp(-d), and L the Cholesky factor of
// the step's noise, P - Phi P Phi^T for the steady covariance P.
void second_order_step(double x[2], double d, double n1, double n2) {
  const double e = std::exp(-d);
  const double e2 = e * e;
  const double q11 = -std::expm1(-2.0 * d);  // 1 - e^2
  const double q12 = 0.5 * q11 - e2 * d;
  const double q22 = 0.5 * q11 - e2 * d * (d + 1.0);
  const double l11 = std::sqrt(q11);
  const double l21 = q12 / l11;
  const double l22 = std::sqrt(std::max(0.0, q22 - l21 * l21));  // rounding can make it -0
  const double x1 = x[0];
  const double x2 = x[1];
  x[0] = e * x1 + l11 * n1;
  x[1] = e * (d * x1 + x2) + l21 * n1 + l22 * n2;
}

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kSqrtHalf = 0.7071067811865476;

double second_order_output(const double x[2]) {
  return (kSqrt3 * x[0] + (1.0 - kSqrt3) * x[1]) * kSqrtHalf;
}

double level_factor(GustLevel level) {
  switch (level) {
    case GustLevel::light:
      return 0.5;
    case GustLevel::moderate:
      return 1.0;
    case GustLevel::strong:
      return 1.5;
    case GustLevel::off:
      break;
  }
  return 0.0;
}

constexpr std::string_view kLevelNames[] = {"off", "light", "moderate", "strong"};

}  // namespace

std::optional<GustLevel> parse_gust_level(std::string_view name) {
  for (int i = 0; i < 4; ++i) {
    if (name == kLevelNames[i]) return static_cast<GustLevel>(i);
  }
  return std::nullopt;
}

std::string_view gust_level_name(GustLevel level) {
  return kLevelNames[static_cast<int>(level)];
}

GustScales gust_scales(GustLevel level, double wind_speed_20ft, double height) {
  // Written so that a height or speed that is not a number takes the bound.
  const double h = !(height > kGustLowest) ? kGustLowest : std::min(height, kGustHighest);
  const double w20 = wind_speed_20ft > kCalmGustWind ? wind_speed_20ft : kCalmGustWind;
  const double b = 0.177 + 0.000823 * h;
  const double sigma_w = level_factor(level) * 0.1 * w20;
  const double sigma_uv = sigma_w / std::pow(b, 0.4);
  const double length_uv = h / std::pow(b, 1.2);
  return {sigma_uv, sigma_uv, sigma_w, length_uv, length_uv, h, w20 * wind_profile(h)};
}

GustState gust_start(std::uint64_t seed) {
  GustState state{};
  std::uint64_t x = seed;
  for (std::uint64_t& word : state.generator) word = splitmix64(&x);
  // Steady state: x1 ~ N(0, 1), x2 with variance 1/2 and covariance 1/2.
  std::uint64_t* s = state.generator;
  state.u = normal(s);
  for (double* stages : {state.v, state.w}) {
    const double n1 = normal(s);
    const double n2 = normal(s);
    stages[0] = n1;
    stages[1] = 0.5 * n1 + 0.5 * n2;
  }
  return state;
}

void gust_advance(GustState* state, const GustScales& scales, double dt) {
  std::uint64_t* s = state->generator;
  // Always five draws in this order, so the series never shifts.
  const double n_u = normal(s);
  const double n_v1 = normal(s);
  const double n_v2 = normal(s);
  const double n_w1 = normal(s);
  const double n_w2 = normal(s);
  const double travel = scales.frozen_speed * dt;  // ft the field passes in the step
  if (!(travel > 0.0)) return;
  first_order_step(&state->u, travel / scales.length_u, n_u);
  second_order_step(state->v, travel / scales.length_v, n_v1, n_v2);
  second_order_step(state->w, travel / scales.length_w, n_w1, n_w2);
}

GustVelocity gust_velocity(const GustState& state, const GustScales& scales) {
  return {scales.sigma_u * state.u, scales.sigma_v * second_order_output(state.v),
          scales.sigma_w * second_order_output(state.w)};
}

}  // namespace rcheli
