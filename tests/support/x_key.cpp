// x_key WINDOW_ID KEY...: presses and releases each key in the window, as
// typed on its keyboard. A KEY is one character ("p", "+", " ") or an X key
// name ("Left", "Home", "space").
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool send(Display* display, Window window, int type, unsigned keycode, unsigned state) {
  XEvent event{};
  event.xkey.type = type;
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.subwindow = None;
  event.xkey.time = CurrentTime;
  event.xkey.x = event.xkey.y = 1;
  event.xkey.x_root = event.xkey.y_root = 1;
  event.xkey.same_screen = True;
  event.xkey.keycode = keycode;
  event.xkey.state = state;
  const long mask = type == KeyPress ? KeyPressMask : KeyReleaseMask;
  return XSendEvent(display, window, True, mask, &event) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x_key WINDOW_ID KEY...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_key: no display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const char* key = argv[i];
    // One character is its own keysym (Latin-1); anything else is a name.
    const KeySym sym =
        std::strlen(key) == 1 ? static_cast<unsigned char>(key[0]) : XStringToKeysym(key);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "x_key: no key for '%s'\n", key);
      status = 1;
      continue;
    }
    // Shifted when the key's plain symbol is another one ('+' on '=').
    const unsigned state = XkbKeycodeToKeysym(display, code, 0, 0) == sym ? 0 : ShiftMask;
    if (!send(display, window, KeyPress, code, state) ||
        !send(display, window, KeyRelease, code, state)) {
      status = 1;
    }
  }
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
