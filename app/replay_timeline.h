// A recording's ticks flown again for the replay window: forward one tick
// at a time, and to any tick at once. A jump flies on from the nearest
// snapshot of the flight state at or before the tick wanted (the model's
// nine records, the pose and the driver, free flight's state in it), taken
// every few hundred ticks on the way forward, so that a step back on a
// million-tick recording costs at most an interval of ticks, never the
// flight from the start. It leaves the globals exactly as flying from the
// start would.
#pragma once

#include <cstddef>
#include <vector>

#include "model/record_set.h"
#include "record/mode_codec.h"
#include "record/recording_file.h"
#include "record/replay_driver.h"
#include "sim/pose.h"

namespace rcheli {

class ReplayTimeline {
 public:
  // Ticks between snapshots: at least kMinSnapshotInterval, more for
  // recordings of over kMaxSnapshots of them (a snapshot is about 3 kB).
  static constexpr std::size_t kMinSnapshotInterval = 256;
  static constexpr std::size_t kMaxSnapshots = 1024;

  // Begins the flight (the driver's start on the model's globals) at tick 0.
  ReplayTimeline(const RecordedMode& mode, std::vector<RecordedTick> records);

  std::size_t size() const { return records_.size(); }
  std::size_t position() const { return static_cast<std::size_t>(driver_.records()); }
  bool at_end() const { return position() >= size(); }
  std::size_t snapshot_interval() const { return interval_; }

  // Flies the next record (none at the end).
  void fly_next();
  // To `ticks` records flown (at most size()).
  void seek(std::size_t ticks);

  const ReplayDriver& driver() const { return driver_; }
  // The record flown last, or null at the start.
  const RecordedTick* last() const;
  // The pose after the last record, and the pose the next record will
  // leave: a stepped record's next pose; the same pose before a record
  // that stands, resets or takes up a lesson (they jump) and at the end.
  RenderPose pose() const { return driver_.pose(); }
  RenderPose next_pose() const;

 private:
  struct Snapshot {
    ReplayDriver driver;
    RecordSet model;
    RenderPose render_pose;
  };
  void take_snapshot();
  void restore(const Snapshot& snapshot);

  std::vector<RecordedTick> records_;
  ReplayDriver driver_;
  std::size_t interval_;
  std::vector<Snapshot> snapshots_;  // [k]: after k * interval_ records
};

}  // namespace rcheli
