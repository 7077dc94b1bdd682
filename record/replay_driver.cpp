#include "record/replay_driver.h"

#include "model/model.h"
#include "sim/exact_tick.h"

namespace rcheli {

void ReplayDriver::begin() {
  records_ = 0;
  exact_ticks_ = 0;
  if (mode_.free_flight) {
    free_flight_begin(mode_.free, &free_state_);
  } else {
    apply_holds(mode_.holds);
    model_setup();
    render_pose = RenderPose{};
  }
}

void ReplayDriver::begin_at(double z) {
  begin();
  heli_state.z = z;
  if (!mode_.free_flight) return;
  if (z < 0.0) free_state_.phase = FlightPhase::airborne;
  free_state_.current.z = z;
}

void ReplayDriver::fly(const RecordedTick& record) {
  ++records_;
  const bool reset = (record.flags & kTickReset) != 0;
  const bool stepped = (record.flags & (kTickPaused | kTickNoSignal)) == 0;
  if (mode_.free_flight) {
    // What was changed in flight first, as the live flight took it before
    // this tick.
    if (record.changes.given != 0) {
      apply_tick_changes(record.changes, &mode_.free, &mode_.pilot, &free_state_);
    }
    apply_recorded_aids(record.aids, &mode_.free.aids);
    if (stepped) {
      free_flight_tick(mode_.free, record.frame, reset, &free_state_);
    } else if (reset) {
      free_flight_restart(mode_.free, &free_state_);
    }
    return;
  }
  // The exact tick resets on the switch, which its flag repeats; it never
  // pauses, so a not-stepped record (not written by rcheli) only resets.
  if (stepped) {
    StickFrame frame = record.frame;
    if (reset) frame.switches |= 1;
    tick_step(frame);
    ++exact_ticks_;
  } else if (reset) {
    model_setup();
  }
}

RenderPose ReplayDriver::pose() const {
  return mode_.free_flight ? free_state_.current : render_pose;
}

std::uint64_t ReplayDriver::model_ticks() const {
  return mode_.free_flight ? free_state_.ticks : exact_ticks_;
}

}  // namespace rcheli
