/*
 * Picks the X display name, opens that display and closes it again at once, and turns a failure
 * into a one-line message.
 */
#include "app/display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace rcheli {

std::string display_problem(int argc, char** argv) {
  const char* name = nullptr;
  // Stops one short so that argv[i + 1] exists: a trailing -display is ignored, and of several the
  // last wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0) name = argv[i + 1];
  }
  if (name == nullptr) {
    name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
      return "no X display (DISPLAY is not set): run it in a desktop session, or over ssh -X "
             "from one";
    }
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    return "cannot open the X display '" + std::string(name) +
           "' (DISPLAY): is it running, and may this user draw on it (xhost, XAUTHORITY)?";
  }
  XCloseDisplay(display);
  return {};
}

}  // namespace rcheli
