// SDL's virtual joystick standing in for a transmitter in USB joystick mode.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "sdl_joystick.h"

namespace rcheli::tx::testing {

// Plugs a virtual device in on construction and unplugs it on destruction, and detach() then
// attach() replugs it with the same description. SDL's joystick subsystem must be running
// throughout the object's life, so a JoystickTest body is a fitting place for one. Copies are
// deleted because two owners would close one handle.
class VirtualJoystick {
 public:
  explicit VirtualJoystick(const char* name, int axes = 6, int buttons = 4,
                           Uint16 product = 0x4f54) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    d.naxes = static_cast<Uint16>(axes);
    d.nbuttons = static_cast<Uint16>(buttons);
    d.vendor_id = 0x1209;
    d.product_id = product;
    // The pointer is stored, not the text, and it is read again by a later attach() and by info(),
    // so the name must outlive this object; a string literal does.
    d.name = name;
    desc_ = d;
    attach();
  }
  ~VirtualJoystick() { detach(); }
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  // The index is a position in SDL's device list and can shift as devices come and go, so the
  // instance ID is what is kept. A separate void method also lets ASSERT_ be used, which a
  // constructor does not allow.
  void attach() {
    int index = SDL_JoystickAttachVirtualEx(&desc_);
    ASSERT_GE(index, 0) << SDL_GetError();
    handle_ = SDL_JoystickOpen(index);
    ASSERT_NE(handle_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(handle_);
  }
  // Unplugs the device: SDL reports it removed at once.
  void detach() {
    // Makes a second call harmless, such as the destructor's after a test has already unplugged
    // the device.
    if (!handle_) return;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
  }
  void axis(int a, Sint16 value) { ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle_, a, value), 0); }
  void button(int b, bool pressed) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(handle_, b, pressed ? 1 : 0), 0);
  }
  // Its entry in list_devices(), as the code under test sees it.
  DeviceInfo info() const {
    for (const DeviceInfo& d : list_devices())
      if (SDL_JoystickGetDeviceInstanceID(d.index) == id_) return d;
    // ASSERT_ needs a void function, so this records the failure and returns an empty entry
    // instead.
    ADD_FAILURE() << "virtual joystick " << desc_.name << " not listed";
    return {};
  }
  SDL_Joystick* handle() const { return handle_; }

 private:
  SDL_VirtualJoystickDesc desc_{};
  SDL_Joystick* handle_ = nullptr;
  SDL_JoystickID id_ = -1;
};

// Each test gets SDL's joystick subsystem and an empty configuration folder.
class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sdl_) << sdl_.error();
    char pattern[] = "/tmp/rcheli-joystick-XXXXXX";
    // mkdtemp writes the folder's real name over the X's, hence a writable array rather than a
    // literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path conf() const { return dir_ / "rcheli" / "transmitter.conf"; }

  Result<SdlJoysticks> sdl_ = SdlJoysticks::start();
  std::filesystem::path dir_;
};

}  // namespace rcheli::tx::testing
