// Device axes to channel counts. Each stick's deflection d (-1 at one end,
// 0 centred, +1 at the other, from its calibration) is laid onto counts
// between the two ends below, linearly on each side of the centre, so that
// centred sticks give exactly kNeutralSticks.
//
// Positive d is roll right, pitch forward, collective up and yaw right, and
// always a larger control angle: the counts run the way the tick's gain on
// that channel says (kStickGains), so roll right and yaw right lower them.
// Each end lies a fixed number of counts from neutral; with the tick's gains
// (1 count of channel 2 is 1.0 mrad of collective, of channels 0 and 1
// 1.25 mrad of cyclic, of channel 3 1.67 mrad of tail pitch) that is:
//
//   channel 0 lateral cyclic       750 .. 550 .. 350   -14.3 .. 0 .. +14.3 deg (+-0.25 rad)
//   channel 1 longitudinal cyclic  300 .. 500 .. 700   -14.3 .. 0 .. +14.3 deg (+-0.25 rad)
//   channel 2 collective           340 .. 450 .. 650   -2.05 .. 4.25 .. 15.7 deg
//                                                      (-0.036 .. 0.074 .. 0.274 rad;
//                                                      hover, about 0.167 rad, near 543)
//   channel 3 tail stick term      700 .. 500 .. 300   -19.1 .. 0 .. +19.1 deg (+-0.333 rad),
//                                                      on top of 0.65 x collective
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "joystick_config.h"
#include "tools/tx/stick_source.h"

namespace rcheli::tx {

struct ChannelSpan {
  int at_minus = 0;  // counts at d = -1
  int centre = 0;    // counts at d = 0 (kNeutralSticks)
  int at_plus = 0;   // counts at d = +1
};

// Counts from neutral to the end at d = -1 and at d = +1: the collective
// goes a little below zero pitch, well past the hover.
struct ChannelTravel {
  int minus;
  int plus;
};
inline constexpr std::array<ChannelTravel, 4> kChannelTravel{{
    {200, 200},  // lateral cyclic
    {200, 200},  // longitudinal cyclic
    {110, 200},  // collective
    {200, 200},  // tail
}};

constexpr ChannelSpan channel_span(int channel) {
  const int centre = kNeutralSticks.channel[channel];
  const int direction = count_direction(kStickGains[channel]);
  return {centre - direction * kChannelTravel[channel].minus, centre,
          centre + direction * kChannelTravel[channel].plus};
}
inline constexpr std::array<ChannelSpan, 4> kChannelSpans{
    {channel_span(0), channel_span(1), channel_span(2), channel_span(3)}};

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
