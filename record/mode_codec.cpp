/*
 * Turns the settings a flight was flown with into key=value words and back, and packs aids and
 * in-flight changes into the small values a tick record carries. recording_header builds the text;
 * recorded_mode compares the time step, picks the mode, then reads its keys through the get_
 * helpers. Those helpers share one convention: a missing key succeeds and leaves the caller's
 * value alone, while a bad value fills *error and returns false, which ends the reading.
 * apply_tick_changes and apply_recorded_aids put recorded values back into the options. No state
 * is kept between calls.
 */
#include "record/mode_codec.h"

#include <charconv>
#include <cmath>

#include "model/model.h"
#include "sim/option_ranges.h"

namespace rcheli {

namespace {

constexpr std::string_view kExact = "exact";
constexpr std::string_view kFreeFlight = "free-flight";

// to_chars writes no terminating zero, so the string is built up to the end pointer it returns.
// The shortest form of a double takes at most 24 characters, so 32 are enough.
std::string number_text(double seconds) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, seconds).ptr);
}

// Puts a space before the key, so the text must already hold a word: a leading space would make an
// empty first word, which options_text_error refuses.
void put_number(std::string* text, const char* key, double value) {
  char number[32];
  const auto end = std::to_chars(number, number + sizeof number, value).ptr;
  *text += ' ';
  *text += key;
  *text += '=';
  text->append(number, end);
}

// Parses into a local first, so *value changes only once the number has passed both checks.
bool get_number(std::string_view text, const char* key, const OptionRange& range, double* value,
                std::string* error) {
  const auto found = find_option(text, key);
  if (!found) return true;
  double read = 0.0;
  const auto [end, status] = std::from_chars(found->data(), found->data() + found->size(), read);
  // The end comparison refuses trailing characters: "8ft" reads as 8 but stops at "f". from_chars
  // also accepts "inf" and "nan", hence the isfinite test.
  if (status != std::errc() || end != found->data() + found->size() || !std::isfinite(read)) {
    *error = std::string(key) + "=" + std::string(*found) + " is not a finite number";
    return false;
  }
  if (!range.contains(read)) {
    *error = std::string(key) + "=" + std::string(*found) + " is outside " +
             (range.low_open ? "(" : "[") + number_text(range.low) + ", " +
             number_text(range.high) + "]";
    return false;
  }
  *value = read;
  return true;
}

// The holds of either mode, read the same way.
bool get_holds(std::string_view text, Holds* holds, std::string* error) {
  const auto found = find_option(text, "holds");
  if (!found) return true;
  const auto parsed = parse_holds(*found);
  if (!parsed) {
    *error = "holds=" + std::string(*found) + " is not 'none' or a list of u,v,w,p,q,r";
    return false;
  }
  *holds = *parsed;
  return true;
}

// The air: the wind as format_wind writes it, the gusts' level and seed.
bool get_air(std::string_view text, AirOptions* air, std::string* error) {
  if (const auto wind = find_option(text, "wind")) {
    const WindParse parsed = parse_wind(*wind);
    if (!parsed.wind) {
      *error = "wind=" + std::string(*wind) + ": " + parsed.error;
      return false;
    }
    air->wind = *parsed.wind;
  }
  // Fields are filled one after another, so when a later key fails *air already holds the earlier
  // ones. A caller must drop the options after false, as recorded_mode does with its local mode.
  if (const auto gusts = find_option(text, "gusts")) {
    const auto level = parse_gust_level(*gusts);
    if (!level) {
      *error = "gusts=" + std::string(*gusts) + " is not off, light, moderate or strong";
      return false;
    }
    air->gusts = *level;
  }
  if (const auto seed = find_option(text, "seed")) {
    // For an unsigned target from_chars takes no minus sign and reports overflow, so "-1" and 2^64
    // are both refused here and do not wrap.
    const auto [end, status] =
        std::from_chars(seed->data(), seed->data() + seed->size(), air->seed);
    if (status != std::errc() || end != seed->data() + seed->size()) {
      *error = "seed=" + std::string(*seed) + " is not a whole number from 0 to 2^64 - 1";
      return false;
    }
  }
  return true;
}

// The lesson by its number in the table.
bool get_lesson(std::string_view text, std::optional<Lesson>* lesson, std::string* error) {
  const auto found = find_option(text, "lesson");
  if (!found) return true;
  int number = 0;
  const auto [end, status] = std::from_chars(found->data(), found->data() + found->size(), number);
  // Text that is no whole number and a number missing from the table both end as nullptr, and so
  // share one message.
  const Lesson* row =
      status == std::errc() && end == found->data() + found->size() ? find_lesson(number) : nullptr;
  if (row == nullptr) {
    *error = "lesson=" + std::string(*found) + " is not a lesson this program has";
    return false;
  }
  *lesson = *row;
  return true;
}

// Takes exactly one character, 0 or 1; "true" and "01" are refused.
bool get_flag(std::string_view text, const char* key, bool* value, std::string* error) {
  const auto found = find_option(text, key);
  if (!found) return true;
  if (*found != "0" && *found != "1") {
    *error = std::string(key) + "=" + std::string(*found) + " is not 0 or 1";
    return false;
  }
  *value = *found == "1";
  return true;
}

}  // namespace

// The keys must stay the same as in read_free_flight_options_text: a key renamed on one side only
// would be skipped as missing there, and the default flown without an error.
std::string free_flight_options_text(const FreeFlightOptions& options) {
  std::string text = "holds=" + format_holds(options.holds);
  put_number(&text, "crash_sink_rate", options.crash.sink_rate);
  put_number(&text, "crash_tilt", options.crash.tilt);
  put_number(&text, "crash_ground_speed", options.crash.ground_speed);
  const AidOptions& aids = options.aids;
  text += std::string(" gyro=") + gyro_mode_name(aids.gyro);
  put_number(&text, "gyro_gain", aids.gyro_gain);
  text += aids.self_level ? " self_level=1" : " self_level=0";
  text += aids.altitude_hold ? " altitude_hold=1" : " altitude_hold=0";
  put_number(&text, "aid_max_angle", aids.max_angle_deg);
  put_number(&text, "aid_max_yaw_rate", aids.max_yaw_rate_deg);
  put_number(&text, "aid_max_climb", aids.max_climb);
  const AirOptions& air = options.air;
  text += " wind=" + format_wind(air.wind);
  text += " gusts=" + std::string(gust_level_name(air.gusts));
  text += " seed=" + std::to_string(air.seed);
  // Written only when a lesson is flown; without the key the reader leaves options->lesson as it
  // was, empty for fresh options.
  if (options.lesson) text += " lesson=" + std::to_string(options.lesson->number);
  return text;
}

bool read_free_flight_options_text(std::string_view text, FreeFlightOptions* options,
                                   std::string* error) {
  if (!get_holds(text, &options->holds, error)) return false;
  AidOptions& aids = options->aids;
  if (const auto gyro = find_option(text, "gyro")) {
    const auto mode = parse_gyro_mode(*gyro);
    if (!mode) {
      *error = "gyro=" + std::string(*gyro) + " is not off, rate or heading";
      return false;
    }
    aids.gyro = *mode;
  }
  // The chain stops at the first failure, so *error describes the first bad key in this order, not
  // in the order of the text.
  return get_flag(text, "self_level", &aids.self_level, error) &&
         get_flag(text, "altitude_hold", &aids.altitude_hold, error) &&
         get_number(text, "crash_sink_rate", kCrashSinkRateRange, &options->crash.sink_rate,
                    error) &&
         get_number(text, "crash_tilt", kCrashTiltRange, &options->crash.tilt, error) &&
         get_number(text, "crash_ground_speed", kCrashGroundSpeedRange,
                    &options->crash.ground_speed, error) &&
         get_number(text, "gyro_gain", kGyroGainRange, &aids.gyro_gain, error) &&
         get_number(text, "aid_max_angle", kAidMaxAngleRange, &aids.max_angle_deg, error) &&
         get_number(text, "aid_max_yaw_rate", kAidMaxYawRateRange, &aids.max_yaw_rate_deg, error) &&
         get_number(text, "aid_max_climb", kAidMaxClimbRange, &aids.max_climb, error) &&
         get_air(text, &options->air, error) && get_lesson(text, &options->lesson, error);
}

RecordingHeader recording_header(const RecordedMode& mode) {
  RecordingHeader header;
  header.set_dt(model_constants.dt);
  if (mode.free_flight) {
    // The pilot's spot is no part of FreeFlightOptions, so its three keys are added here and read
    // back in recorded_mode.
    header.options = "mode=" + std::string(kFreeFlight) + " " + free_flight_options_text(mode.free);
    put_number(&header.options, "pilot_x", mode.pilot.x);
    put_number(&header.options, "pilot_y", mode.pilot.y);
    put_number(&header.options, "eye_height", mode.pilot.eye_height);
  } else {
    header.options = "mode=" + std::string(kExact) + " holds=" + format_holds(mode.holds);
  }
  return header;
}

std::optional<RecordedMode> recorded_mode(const RecordingHeader& header, std::string* error) {
  // An exact comparison is right here: the header keeps the bits of the double, so nothing is lost
  // by rounding on the way through a file.
  if (header.dt() != model_constants.dt) {
    *error = "recorded with a time step of " + number_text(header.dt()) + " s; this model steps " +
             number_text(model_constants.dt) + " s";
    return std::nullopt;
  }
  const auto mode_name = find_option(header.options, "mode");
  RecordedMode mode;
  // An optional without a value compares unequal to both names, so a header without a mode falls
  // through to the last message.
  if (mode_name == kFreeFlight) {
    mode.free_flight = true;
    if (!read_free_flight_options_text(header.options, &mode.free, error) ||
        !get_number(header.options, "pilot_x", kPilotDistanceRange, &mode.pilot.x, error) ||
        !get_number(header.options, "pilot_y", kPilotDistanceRange, &mode.pilot.y, error) ||
        !get_number(header.options, "eye_height", kEyeHeightRange, &mode.pilot.eye_height, error)) {
      return std::nullopt;
    }
    return mode;
  }
  if (mode_name == kExact) {
    if (!get_holds(header.options, &mode.holds, error)) return std::nullopt;
    return mode;
  }
  *error = mode_name ? "mode '" + std::string(*mode_name) + "' is not one this program flies"
                     : std::string("no mode in the header's options");
  return std::nullopt;
}

// kAidsGiven marks the byte as holding aids, so a tick flown with them all off differs from a
// record that says nothing about them.
std::uint8_t recorded_aids(const AidOptions& aids) {
  std::uint8_t bits = kAidsGiven;
  if (aids.self_level) bits |= kAidSelfLevel;
  if (aids.altitude_hold) bits |= kAidAltitudeHold;
  // Spelled out rather than cast, so the recorded numbers do not depend on the order of GyroMode:
  // off 0, rate 1, heading 2.
  const int gyro = aids.gyro == GyroMode::off ? 0 : aids.gyro == GyroMode::rate ? 1 : 2;
  return static_cast<std::uint8_t>(bits | gyro << kAidGyroShift);
}

// A change record holds the gust level as its number in GustLevel.
static_assert(static_cast<int>(GustLevel::off) == 0 && static_cast<int>(GustLevel::light) == 1 &&
              static_cast<int>(GustLevel::moderate) == 2 &&
              static_cast<int>(GustLevel::strong) == 3);

// Fills in the current values whether asked for or not; only the bits in `given` say which of them
// count. The lesson bit is dropped when no lesson is set, as there is no number to record.
TickChanges recorded_changes(const FreeFlightOptions& options, std::uint8_t given) {
  TickChanges c;
  c.given = given & kAllChanges;
  c.wind_speed = options.air.wind.speed_20ft;
  c.wind_from = options.air.wind.from_deg;
  c.gusts = static_cast<std::uint8_t>(options.air.gusts);
  c.lesson = options.lesson ? static_cast<std::uint16_t>(options.lesson->number) : 0;
  if (!options.lesson) c.given &= static_cast<std::uint8_t>(~kChangeLesson);
  return c;
}

// Wind and gusts go in before the lesson is looked at, so when one tick changes both, the restart
// already sees the new air.
void apply_tick_changes(const TickChanges& changes, FreeFlightOptions* options, PilotSpot* pilot,
                        FreeFlightState* state) {
  AirOptions& air = options->air;
  if ((changes.given & kChangeWindSpeed) != 0) air.wind.speed_20ft = changes.wind_speed;
  if ((changes.given & kChangeWindFrom) != 0) air.wind.from_deg = changes.wind_from;
  if ((changes.given & kChangeGusts) != 0) air.gusts = static_cast<GustLevel>(changes.gusts);
  if ((changes.given & kChangeLesson) == 0) return;
  const Lesson* lesson = find_lesson(changes.lesson);
  if (lesson == nullptr) return;  // the reader refuses it first
  options->lesson = *lesson;
  // pilot_spot_for replaces the whole spot, so the eye height is carried across by hand.
  const double eye_height = pilot->eye_height;
  *pilot = pilot_spot_for(lesson->stand);
  pilot->eye_height = eye_height;
  // Its first attempt, not one more of the lesson before.
  free_flight_restart(*options, state);
  state->lesson.attempts = 1;
}

void apply_recorded_aids(std::uint8_t bits, AidOptions* aids) {
  if ((bits & kAidsGiven) == 0) return;
  aids->self_level = (bits & kAidSelfLevel) != 0;
  aids->altitude_hold = (bits & kAidAltitudeHold) != 0;
  // A two-bit field: 0 is off, 1 is rate, and both 2 and 3 give heading.
  const int gyro = (bits >> kAidGyroShift) & 3;
  aids->gyro = gyro == 0 ? GyroMode::off : gyro == 1 ? GyroMode::rate : GyroMode::heading;
}

}  // namespace rcheli
