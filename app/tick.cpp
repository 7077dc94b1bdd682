/*
 * Steps the model once per kFramesPerTick reads into the shared stick_frame.
 */
#include "app/tick.h"

namespace rcheli {

PortHandle stick_port = -1;

void on_tick() {
  for (int i = 0; i < kFramesPerTick; ++i) read_stick_frame(stick_port, &stick_frame);
  tick_step(stick_frame);
}

}  // namespace rcheli
