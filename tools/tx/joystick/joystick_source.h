// A transmitter in USB joystick mode, a simulator dongle or any joystick as
// the virtual transmitter's stick source: each frame reads the device's
// raw axes and buttons through SDL and maps them to channel counts
// (stick_mapping.h).
//
// Unplugged in flight, it goes on sending unplugged_sticks() (cyclics and
// tail centred, collective held, no reset) and says so in status(); when a
// device with the same identity (SDL GUID) appears again it is picked up.
#pragma once

#include <memory>
#include <string>

#include "joystick_config.h"
#include "result.h"
#include "sdl_joystick.h"
#include "tools/tx/stick_source.h"

namespace rcheli::tx {

class JoystickSource : public StickSource {
 public:
  // Opens `device` (from list_devices() on this thread) to fly it with
  // `config`. Fails when the device cannot be opened or the mapping does
  // not fit it.
  static Result<std::unique_ptr<JoystickSource>> connect(const DeviceInfo& device,
                                                         JoystickConfig config);
  ~JoystickSource() override;
  JoystickSource(const JoystickSource&) = delete;
  JoystickSource& operator=(const JoystickSource&) = delete;

  bool sample(double seconds, TxSticks& out) override;  // never ends
  std::string status() const override;

  bool connected() const { return joystick_ != nullptr; }
  int reconnections() const { return reconnections_; }

 private:
  JoystickSource(SdlJoysticks sdl, const DeviceInfo& device, JoystickConfig config);
  bool open(int device_index);
  void close();

  SdlJoysticks sdl_;  // keeps SDL's joystick subsystem up for as long as the source lives
  JoystickConfig config_;
  std::string guid_;  // identity to pick up again after an unplug
  std::string name_;
  SDL_Joystick* joystick_ = nullptr;
  JoystickState state_;
  TxSticks last_ = kNeutralSticks;
  int reconnections_ = 0;
  std::string refused_;  // why a device with our identity was not taken back
};

}  // namespace rcheli::tx
