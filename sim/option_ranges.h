// The ranges free flight's numeric options must lie in, the one place for
// the command line and for a recording's header alike: a value outside
// them is refused wherever it comes from (a header saying gyro_gain=1e308
// is no flight this program flies).
#pragma once

namespace rcheli {

struct OptionRange {
  double low;
  double high;
  bool low_open = false;  // low itself is outside
  constexpr bool contains(double v) const {
    return (low_open ? v > low : v >= low) && v <= high;  // false for NaN
  }
};

inline constexpr OptionRange kGyroGainRange{0.0, 1.5};                        // --gyro-gain, x
inline constexpr OptionRange kCrashSinkRateRange{0.0, 1000.0, true};          // ft/s
inline constexpr OptionRange kCrashTiltRange{0.0, 1.5707963267948966, true};  // rad, up to 90 deg
inline constexpr OptionRange kCrashGroundSpeedRange{0.0, 1000.0, true};       // ft/s
inline constexpr OptionRange kAidMaxAngleRange{0.0, 90.0, true};              // deg
inline constexpr OptionRange kAidMaxYawRateRange{0.0, 1000.0, true};          // deg/s
inline constexpr OptionRange kAidMaxClimbRange{0.0, 100.0, true};
// Where the pilot stands: --pilot-spot X,Y (ft from the take-off spot, each
// within a big field) and --eye-height.
inline constexpr OptionRange kPilotDistanceRange{-1000.0, 1000.0};  // ft
inline constexpr OptionRange kEyeHeightRange{0.5,
                                             100.0};  // ft: a step-ladder, a roof, a hill // ft/s

}  // namespace rcheli
