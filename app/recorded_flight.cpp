/*
 * Converts a flight's mode to and from a recording header's options text, and flies recorded ticks
 * again through the model. Reading a header yields a mode only if the time step, the mode name and
 * the options are all accepted. A RecordedFlight built on that mode needs begin() before the first
 * fly(). Free flight keeps its state in the object, while the exact mode drives the shared model
 * and render_pose, so two exact flights cannot run side by side.
 */
#include "app/recorded_flight.h"

#include <charconv>

#include "app/tick.h"
#include "model/model.h"

namespace rcheli {

namespace {

constexpr std::string_view kExact = "exact";
constexpr std::string_view kFreeFlight = "free-flight";

// Gives the shortest text that reads back as the same double, so steps that differ only in the
// last bit still print differently. Such text takes at most 24 characters, so the buffer suffices.
std::string seconds_text(double seconds) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, seconds).ptr);
}

}  // namespace

RecordingHeader recording_header(const RecordedMode& mode) {
  RecordingHeader header;
  header.set_dt(model_constants.dt);
  if (mode.free_flight) {
    header.options = "mode=" + std::string(kFreeFlight) + " " + free_flight_options_text(mode.free);
  } else {
    header.options = "mode=" + std::string(kExact) + " holds=" + format_holds(mode.holds);
  }
  return header;
}

std::optional<RecordedMode> recorded_mode(const RecordingHeader& header, std::string* error) {
  if (header.dt() != model_constants.dt) {
    *error = "recorded with a time step of " + seconds_text(header.dt()) + " s; this model steps " +
             seconds_text(model_constants.dt) + " s";
    return std::nullopt;
  }
  const auto mode_name = find_option(header.options, "mode");
  RecordedMode mode;
  // A missing mode equals neither name and falls through to the last message.
  if (mode_name == kFreeFlight) {
    mode.free_flight = true;
    if (!read_free_flight_options_text(header.options, &mode.free, error)) return std::nullopt;
    return mode;
  }
  if (mode_name == kExact) {
    // Without a holds option the mode keeps its default, kBuiltInHolds.
    if (const auto holds = find_option(header.options, "holds")) {
      const auto parsed = parse_holds(*holds);
      if (!parsed) {
        *error = "holds=" + std::string(*holds) + " is not 'none' or a list of u,v,w,p,q,r";
        return std::nullopt;
      }
      mode.holds = *parsed;
    }
    return mode;
  }
  *error = mode_name ? "mode '" + std::string(*mode_name) + "' is not one this program flies"
                     : std::string("no mode in the header's options");
  return std::nullopt;
}

void RecordedFlight::begin() {
  records_ = 0;
  exact_ticks_ = 0;
  if (mode_.free_flight) {
    free_flight_begin(mode_.free, &free_state_);
  } else {
    apply_holds(mode_.holds);
    model_setup();
    // render_pose is global and may still hold an earlier flight's last pose.
    render_pose = RenderPose{};
  }
}

std::uint8_t recorded_aids(const AidOptions& aids) {
  // Set even with every aid off, which tells that case from a byte that holds no aids. Self-level
  // with the heading gyro gives kAidsGiven | kAidSelfLevel | 2 << kAidGyroShift.
  std::uint8_t bits = kAidsGiven;
  if (aids.self_level) bits |= kAidSelfLevel;
  if (aids.altitude_hold) bits |= kAidAltitudeHold;
  const int gyro = aids.gyro == GyroMode::off ? 0 : aids.gyro == GyroMode::rate ? 1 : 2;
  return static_cast<std::uint8_t>(bits | gyro << kAidGyroShift);
}

void apply_recorded_aids(std::uint8_t bits, AidOptions* aids) {
  if ((bits & kAidsGiven) == 0) return;
  aids->self_level = (bits & kAidSelfLevel) != 0;
  aids->altitude_hold = (bits & kAidAltitudeHold) != 0;
  const int gyro = (bits >> kAidGyroShift) & 3;
  aids->gyro = gyro == 0 ? GyroMode::off : gyro == 1 ? GyroMode::rate : GyroMode::heading;
}

void RecordedFlight::fly(const TickRecord& record) {
  ++records_;
  const bool reset = (record.flags & kTickReset) != 0;
  const bool stepped = (record.flags & (kTickPaused | kTickNoSignal)) == 0;
  if (mode_.free_flight) {
    // Kept in mode_, so a record without aids flies with the last ones given; paused records
    // change them too.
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
    // A reset leaves this count running, so model time runs on across it.
    ++exact_ticks_;
  } else if (reset) {
    model_setup();
  }
}

RenderPose RecordedFlight::pose() const {
  return mode_.free_flight ? free_state_.current : render_pose;
}

std::uint64_t RecordedFlight::model_ticks() const {
  return mode_.free_flight ? free_state_.ticks : exact_ticks_;
}

}  // namespace rcheli
