#include "app/replay_timeline.h"

#include <algorithm>

#include "sim/exact_tick.h"
#include "sim/free_flight.h"

namespace rcheli {

ReplayTimeline::ReplayTimeline(const RecordedMode& mode, std::vector<RecordedTick> records)
    : records_(std::move(records)),
      driver_(mode),
      interval_(
          std::max(kMinSnapshotInterval, (records_.size() + kMaxSnapshots - 1) / kMaxSnapshots)) {
  snapshots_.reserve(records_.size() / interval_ + 1);
  driver_.begin();
  take_snapshot();
}

void ReplayTimeline::take_snapshot() {
  snapshots_.push_back({driver_, RecordSet::of_globals(), render_pose});
}

void ReplayTimeline::restore(const Snapshot& snapshot) {
  driver_ = snapshot.driver;
  snapshot.model.to_globals();
  render_pose = snapshot.render_pose;
}

void ReplayTimeline::fly_next() {
  if (at_end()) return;
  driver_.fly(records_[position()]);
  // The first time past each interval's end: its snapshot.
  if (position() % interval_ == 0 && position() / interval_ == snapshots_.size()) {
    take_snapshot();
  }
}

void ReplayTimeline::seek(std::size_t ticks) {
  ticks = std::min(ticks, size());
  const std::size_t nearest = std::min(ticks / interval_, snapshots_.size() - 1);
  // Onward from here when no snapshot lies between; else from the nearest.
  if (position() > ticks || position() < nearest * interval_) restore(snapshots_[nearest]);
  while (position() < ticks) fly_next();
}

const RecordedTick* ReplayTimeline::last() const {
  return position() > 0 ? &records_[position() - 1] : nullptr;
}

RenderPose ReplayTimeline::next_pose() const {
  if (at_end()) return pose();
  const RecordedTick& next = records_[position()];
  // A lesson taken up starts again on the pad: a jump, as a reset is.
  if ((next.flags & (kTickReset | kTickPaused | kTickNoSignal)) != 0 ||
      (next.changes.given & kChangeLesson) != 0) {
    return pose();
  }
  const RecordedMode& mode = driver_.mode();
  return mode.free_flight ? free_flight_next_pose(mode.free, driver_.free_state())
                          : exact_next_pose();
}

}  // namespace rcheli
