// Device axes to channel counts. Each stick's deflection d (-1 at one end,
// 0 centred, +1 at the other, from its calibration) is laid onto counts
// between the two ends of its channel, linearly on each side of the centre, so that
// centred sticks give exactly kNeutralSticks.
//
// Positive d is roll right, pitch forward, collective up and yaw right, and
// always a larger control angle; the ends and the centre of each channel are
// kChannelSpans (sim/stick_range.h), the radio's full throw.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "joystick_config.h"
#include "sim/stick_range.h"
#include "tools/tx/stick_source.h"

namespace rcheli::tx {

// Deflection of a raw axis value: -1 at `minimum`, 0 at `centre`, +1 at
// `maximum`, linear on each side, clamped to [-1, 1].
double axis_deflection(int raw, const AxisCalibration& cal);
// Counts of `channel` for deflection d in [-1, 1], rounded to the nearest count.
std::uint16_t channel_counts(Channel channel, double d);

// What one read of the device gave; missing axes read as 0, missing buttons
// as released.
struct DeviceReading {
  std::span<const std::int16_t> axes;
  std::span<const std::uint8_t> buttons;  // 1 = pressed
};

bool reset_requested(const ResetSwitch& reset, const DeviceReading& reading);
// The frame payload for one reading: the four channels and bit 0 of the
// switch byte from the reset switch.
TxSticks map_sticks(const JoystickConfig& config, const DeviceReading& reading);

// What is sent while the device is unplugged: cyclics and tail centred so a
// model in the air stops manoeuvring, the collective held where it was so it
// neither drops nor climbs away, no reset request.
TxSticks unplugged_sticks(const TxSticks& last);

}  // namespace rcheli::tx
