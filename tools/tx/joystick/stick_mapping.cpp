/*
 * Turns one raw reading into a frame payload, with no state of its own. For each channel
 * map_sticks() reads the axis, scales it by its calibration, applies the reversal and converts the
 * deflection to counts.
 */
#include "stick_mapping.h"

#include <algorithm>
#include <cmath>

namespace rcheli::tx {
namespace {

int read_axis(const DeviceReading& r, int axis) {
  return axis >= 0 && static_cast<std::size_t>(axis) < r.axes.size() ? r.axes[axis] : 0;
}

}  // namespace

double axis_deflection(int raw, const AxisCalibration& cal) {
  double d = 0.0;
  // This also keeps both divisors below above zero.
  if (cal.minimum >= cal.centre || cal.centre >= cal.maximum) return 0.0;  // not a calibration
  // Each side has its own scale. With -30000 1000 31000, raw 16000 gives 15000/30000 = 0.5 and raw
  // -14500 gives -15500/31000 = -0.5.
  if (raw >= cal.centre) {
    d = static_cast<double>(raw - cal.centre) / (cal.maximum - cal.centre);
  } else {
    d = static_cast<double>(raw - cal.centre) / (cal.centre - cal.minimum);
  }
  return std::clamp(d, -1.0, 1.0);
}

std::uint16_t channel_counts(Channel channel, double d) {
  return static_cast<std::uint16_t>(
      std::lround(counts_at_deflection(static_cast<int>(channel), std::clamp(d, -1.0, 1.0))));
}

bool reset_requested(const ResetSwitch& reset, const DeviceReading& reading) {
  switch (reset.kind) {
    case ResetSwitch::Kind::kNone:
      return false;
    case ResetSwitch::Kind::kButton:
      return reset.index >= 0 && static_cast<std::size_t>(reset.index) < reading.buttons.size() &&
             reading.buttons[reset.index] != 0;
    case ResetSwitch::Kind::kAxisAbove:
      // Strict, so a reading equal to the threshold requests nothing.
      return read_axis(reading, reset.index) > reset.threshold;
    case ResetSwitch::Kind::kAxisBelow:
      return read_axis(reading, reset.index) < reset.threshold;
  }
  return false;
}

TxSticks map_sticks(const JoystickConfig& config, const DeviceReading& reading) {
  TxSticks out;
  for (int c = 0; c < 4; ++c) {
    const ChannelAxis& ca = config.channel[c];
    double d = axis_deflection(read_axis(reading, ca.axis), axis_calibration(config, ca.axis));
    // Reversing the deflection, not the raw value, keeps the calibrated centre at 0.
    out.channel[c] = channel_counts(static_cast<Channel>(c), ca.reversed ? -d : d);
  }
  out.switches = reset_requested(config.reset, reading) ? 1 : 0;
  return out;
}

TxSticks unplugged_sticks(const TxSticks& last) {
  TxSticks out = kNeutralSticks;
  out.channel[2] = last.channel[2];
  out.switches = 0;
  return out;
}

}  // namespace rcheli::tx
