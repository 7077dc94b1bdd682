// Mapping and calibration of a USB transmitter (joystick mode, simulator
// dongle or any joystick): which device axis drives which of the four
// channels, reversal, the reset switch, and each axis' measured range.
//
// Saved as transmitter.conf, a small line-based text file:
//
//   # rcheli-tx transmitter mapping and calibration
//   format = 1
//   device = 0300fa671209000090...     SDL joystick GUID; absent: any device
//   name = EdgeTX Radiomaster TX16S    for the pilot, never matched
//   lateral = 0                        device axis of each channel,
//   longitudinal = 1 reversed          "reversed" flips its sense
//   collective = 2
//   tail = 3
//   reset = button 0                   or: axis 5 above 0, axis 5 below 0, none
//   axis 0 = -32768 0 32767            minimum centre maximum, raw axis units
//
// One "key = value" per line; lines starting with '#' and blank lines are
// ignored. format, the four channels and reset are required, every key at
// most once. An axis without an "axis N" line is taken over its full raw
// range with the centre at 0. A file with any fault is rejected whole.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace rcheli::tx {

// Channel order on the wire.
enum class Channel { kLateral = 0, kLongitudinal = 1, kCollective = 2, kTail = 3 };
inline constexpr std::array<const char*, 4> kChannelKeys{"lateral", "longitudinal", "collective",
                                                         "tail"};

inline constexpr int kAxisRawMin = -32768;  // SDL's raw axis range
inline constexpr int kAxisRawMax = 32767;
inline constexpr int kMaxDeviceInputs = 256;  // highest axis or button index + 1 accepted
// Least distance between the centre and either end of a calibrated axis, raw
// units; below this a stick's few counts of noise would swing the channel.
inline constexpr int kMinHalfSpan = 256;

struct ChannelAxis {
  int axis = 0;           // device axis index
  bool reversed = false;  // flip the axis' sense
  bool operator==(const ChannelAxis&) const = default;
};

struct AxisCalibration {
  int minimum = kAxisRawMin;  // raw value at one end
  int centre = 0;             // raw value with the stick centred
  int maximum = kAxisRawMax;  // raw value at the other end
  bool operator==(const AxisCalibration&) const = default;
};

struct ResetSwitch {
  enum class Kind { kNone, kButton, kAxisAbove, kAxisBelow };
  Kind kind = Kind::kNone;
  int index = 0;      // button or axis index
  int threshold = 0;  // raw axis value the switch position lies beyond (axis kinds)
  bool operator==(const ResetSwitch&) const = default;
};

struct JoystickConfig {
  std::string device;  // SDL GUID string of the device; empty: any device
  std::string name;    // device name when saved, for the pilot
  std::array<ChannelAxis, 4> channel{};
  ResetSwitch reset;
  std::map<int, AxisCalibration> calibration;  // by axis index
  bool operator==(const JoystickConfig&) const = default;
};

// The common mode-2 layout of transmitters in joystick mode and of simulator
// dongles: axes in AETR order (0 roll, 1 pitch, 2 throttle/collective,
// 3 rudder), none reversed, the first button resets the model.
JoystickConfig default_config();

// The calibration of `axis`: the saved one or the full raw range.
AxisCalibration axis_calibration(const JoystickConfig& config, int axis);

struct ConfigError {
  int line = 0;  // 1-based; 0 when the fault is not on one line (a missing key)
  std::string message;
  std::string to_string() const;  // "line 7: ..." or the bare message
};

// The record, only when the whole text is sound.
Result<JoystickConfig, ConfigError> parse_config(std::string_view text);
std::string format_config(const JoystickConfig& config);
// Fails when the record could not be saved and read back, saying why.
Result<void> check_config(const JoystickConfig& config);

// config_dir()/transmitter.conf; empty when there is no home.
std::filesystem::path config_path();

// The saved record; nullopt when there is no file. A damaged file fails with
// "PATH: line N: ...".
Result<std::optional<JoystickConfig>> load_config(const std::filesystem::path& path);
// Writes through replace_file (link/safe_files.h), so a failed save leaves
// the old file intact and nothing that is not a regular file is replaced;
// creates the folder.
Result<void> save_config(const std::filesystem::path& path, const JoystickConfig& config);

}  // namespace rcheli::tx
