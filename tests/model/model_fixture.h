// A private set of the nine model records, so that tests never touch the
// global instances, and helpers shared by the model's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/model.h"
#include "model/record_set.h"
#include "sim/ground_rules.h"

namespace rcheli::test {

// The records plus the tick's ground rule, which some long-run tests apply.
struct Model : RecordSet {
  void apply_exact_ground_rule() { rcheli::apply_exact_ground_rule(heli); }
};

using rcheli::all_finite;

// The worked examples give rounded figures. A value agrees with a figure
// when it lies within half a unit of the figure's last digit.
inline ::testing::AssertionResult RoundsTo(const char* actual_expr, const char* /*figure_expr*/,
                                           double actual, const char* figure) {
  const std::string text(figure);
  const std::size_t dot = text.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
  const double expected = std::strtod(figure, nullptr);
  const double half_unit = 0.5 * std::pow(10.0, -decimals);
  if (std::fabs(actual - expected) <= half_unit * (1.0 + 1e-9)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual_expr << " = " << ::testing::PrintToString(actual)
                                       << " does not round to " << figure;
}
#define EXPECT_ROUNDS_TO(actual, figure) \
  EXPECT_PRED_FORMAT2(::rcheli::test::RoundsTo, actual, figure)

// Each test starts from the stored constants and the set-up rest state of
// its own records, and leaves the global constants as it found them.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_constants = ModelConstants{};
    m.set_up();
  }
  void TearDown() override { model_constants = ModelConstants{}; }

  Model m;
};

}  // namespace rcheli::test
