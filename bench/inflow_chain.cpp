#include "bench/inflow_chain.h"

namespace rcheli::bench {

ChainInputs chain_inputs(const Records& before, const Records& after) {
  // after.heli.air: the motion through the air the step saw.
  return {after.main, main_rotor_pass_terms(after.heli.air, after.main), after.tail_rotor,
          tail_rotor_pass_terms(&before.heli, after.heli.air, after.tail_rotor)};
}

ChainResult inflow_chain(const ChainInputs& in, double main_vi, double tail_vi) {
  return {main_rotor_iteration(in.main, in.main_terms, main_vi),
          tail_rotor_iteration(in.tail, in.tail_terms, tail_vi)};
}

}  // namespace rcheli::bench
