/*
 * Holds one SDL joystick open and turns its state into stick frames, one for each sample() call.
 * connect() hands out a source only after the device has opened and the mapping fits it. From then
 * on sample() updates SDL, closes a device that has gone, looks for its GUID among those present
 * and maps what it reads. A null joystick_ is the unplugged state, and last_ carries the
 * collective across it.
 */
#include "joystick_source.h"

#include <utility>

#include "stick_mapping.h"

namespace rcheli::tx {

JoystickSource::JoystickSource(SdlJoysticks sdl, const DeviceInfo& device, JoystickConfig config)
    : sdl_(std::move(sdl)), config_(std::move(config)), guid_(device.guid), name_(device.name) {}

Result<std::unique_ptr<JoystickSource>> JoystickSource::connect(const DeviceInfo& device,
                                                                JoystickConfig config) {
  Result<SdlJoysticks> sdl = SdlJoysticks::start();
  if (!sdl) return Failure{sdl.error()};
  std::unique_ptr<JoystickSource> source(
      new JoystickSource(std::move(*sdl), device, std::move(config)));
  // refused_ is still empty when SDL could not open the device, so SDL's own text gives the reason
  // then.
  if (!source->open(device.index)) {
    const std::string why = source->refused_.empty() ? SDL_GetError() : source->refused_;
    return Failure{"cannot use joystick \"" + device.name + "\": " + why};
  }
  return source;
}

// The body runs before the members are destroyed, so the joystick closes while sdl_ still holds
// the subsystem up.
JoystickSource::~JoystickSource() {
  close();
}

bool JoystickSource::open(int device_index) {
  SDL_Joystick* j = SDL_JoystickOpen(device_index);
  if (!j) return false;
  Result<void> fits = check_fits(config_, SDL_JoystickNumAxes(j), SDL_JoystickNumButtons(j));
  if (!fits) {
    refused_ = fits.error();
    SDL_JoystickClose(j);
    return false;
  }
  refused_.clear();
  joystick_ = j;
  return true;
}

void JoystickSource::close() {
  if (joystick_) SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
}

bool JoystickSource::sample(double /*seconds*/, TxSticks& out) {
  // Reads the devices and notices plugging and unplugging.
  SDL_JoystickUpdate();

  // Closing comes before the search, so a device that is already back can be reopened in the same
  // call.
  if (joystick_ && !SDL_JoystickGetAttached(joystick_)) close();
  if (!joystick_) {
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n && !joystick_; ++i)
      if (guid_of_device(i) == guid_ && open(i)) ++reconnections_;
  }
  if (joystick_) {
    read_state(joystick_, state_);
    last_ = map_sticks(config_, DeviceReading{state_.axes, state_.buttons});
    out = last_;
  } else {
    out = unplugged_sticks(last_);
  }
  return true;
}

std::string JoystickSource::status() const {
  if (joystick_)
    return "\"" + name_ + "\" " + (reconnections_ > 0 ? "connected again" : "connected");
  std::string s = "\"" + name_ + "\" UNPLUGGED: cyclic and tail centred, collective held";
  if (!refused_.empty()) return s + "; it is back but " + refused_;
  return s + "; plug it back in";
}

}  // namespace rcheli::tx
