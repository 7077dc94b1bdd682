#include "model/records.h"

namespace rcheli {

// Static storage: zero-filled before start-up runs; the constants carry
// their stored values.
HeliState heli_state;
ControlInputs control_inputs;
SimExchange sim_exchange;
ModelConstants model_constants;

}  // namespace rcheli
