// What a recording's header says about how its flight was flown: the mode
// and every option that changes how its ticks fly, as the key=value words
// of the header's options text (docs/recording.md), and the aids byte of
// each recorded tick. The one place that writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "record/recording_file.h"
#include "sim/aids.h"
#include "sim/free_flight.h"
#include "sim/hold_set.h"
#include "sim/pilot_spot.h"

namespace rcheli {

// Which tick flew a flight, with what.
struct RecordedMode {
  bool free_flight = false;
  Holds holds = kBuiltInHolds;  // the exact mode's (free flight keeps its own in `free`)
  FreeFlightOptions free;       // free flight only
  PilotSpot pilot;              // free flight only: where the flight was seen from
};

// The header a live flight in `mode` records: the options text ("mode=exact
// holds=w,r", "mode=free-flight holds=none crash_...") and the model's dt.
RecordingHeader recording_header(const RecordedMode& mode);

// The mode a header records. Empty with *error saying why for a mode this
// program does not fly, an option that does not read, or a time step that
// is not this model's (the flight would not be the same).
std::optional<RecordedMode> recorded_mode(const RecordingHeader& header, std::string* error);

// The aids byte of a free-flight tick flown with `aids`, and the aids a
// record's byte gives (kept as they are when the byte holds none).
std::uint8_t recorded_aids(const AidOptions& aids);
void apply_recorded_aids(std::uint8_t bits, AidOptions* aids);

// What was changed in flight (1.2 change records): `given` kChange* bits
// with the values `options` now has.
TickChanges recorded_changes(const FreeFlightOptions& options, std::uint8_t given);

// The one way a change made in flight takes effect, live and in a replay
// alike: the wind and the gusts from the next tick on; a lesson taken up
// from its start (the model back on the pad as after a reset, its first
// attempt, the pilot at the lesson's spot with the same eye height).
void apply_tick_changes(const TickChanges& changes, FreeFlightOptions* options, PilotSpot* pilot,
                        FreeFlightState* state);

// The options as a recording's key=value words (docs/recording.md), every
// option that changes how the ticks fly, e.g. "holds=none
// crash_sink_rate=8 crash_tilt=0.436332313 crash_ground_speed=10".
// Numbers in their shortest exact form, so they read back bit for bit.
std::string free_flight_options_text(const FreeFlightOptions& options);

// Reads the words free_flight_options_text writes from valid options text
// into *options; keys missing keep their defaults (a recording made before
// the option existed), unknown keys are ignored. False with *error naming
// the key for a value that does not read.
bool read_free_flight_options_text(std::string_view text, FreeFlightOptions* options,
                                   std::string* error);

}  // namespace rcheli
