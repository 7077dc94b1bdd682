#include "app/flight_window.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/run_stats.h"
#include "link/safe_files.h"
#include "render/free_scene.h"
#include "render/hud.h"
#include "render/scene.h"

namespace rcheli {
namespace {

using Clock = FlightScreen::Clock;
using Seconds = std::chrono::duration<double>;

// Redraws after the last change: ImGui sizes a window from the frame
// before, so a panel that appears or grows is right one frame later.
constexpr int kSettleRedraws = 2;
// A wake this close before a grid point counts as on it: the timer's
// milliseconds may wake it a little early.
constexpr double kGridSlack = 0.002;  // s

// What one redraw shows; the window draws again only when it changes.
struct Picture {
  RenderPose pose;
  ViewOptions view;
  FieldView field;  // the sock turned or the target lit with nothing else changed
  HudView hud;
  bool operator==(const Picture&) const = default;
};

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;  // the window's frame, screen pixels
};

struct Loop {
  FlightScreen* screen = nullptr;
  bool help = false;
  std::vector<HelpLine> help_lines;
  int width = 800, height = 600;  // the window's, pixels
  Clock::time_point grid_start;
  std::optional<Picture> drawn;  // the picture on the screen
  int settle = 0;                // redraws still owed after the last change
  Placement windowed;            // where the window was before full screen
  std::FILE* swap_log = nullptr;
  bool swap_log_failed = false;
};

Loop loop;

Picture picture(Clock::time_point now) {
  Picture p;
  p.pose = loop.screen->drawn_pose();
  p.view = loop.screen->view();
  p.field = loop.screen->field();
  p.hud = loop.screen->hud(now, p.pose, loop.width, loop.height);
  p.hud.help = loop.help;
  p.hud.help_lines = loop.help_lines.data();
  p.hud.help_count = loop.help_lines.size();
  return p;
}

void log_swap(const RenderPose& p) {
  if (loop.swap_log == nullptr || loop.swap_log_failed) return;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Flushed at once: a benchmark reads it while the window flies.
  if (std::fprintf(loop.swap_log, "%lld %.17g %.17g %.17g %.17g %.17g %.17g\n",
                   static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec, p.x, p.y, p.z,
                   p.phi, p.theta, p.psi) < 0 ||
      std::fflush(loop.swap_log) != 0) {
    loop.swap_log_failed = true;
  }
}

void on_display() {
  const Picture p = picture(Clock::now());
  draw_free_scene(p.pose, p.view, p.field);
  hud_draw(p.hud);
  glutSwapBuffers();
  run_stats_count_redraw();
  log_swap(p.pose);
  loop.drawn = p;
}

// The next point of the grid after `now`, in whole milliseconds from now.
unsigned next_wake_ms(Clock::time_point now) {
  const double period = 1.0 / kRedrawsPerSecond;
  const double since = Seconds(now - loop.grid_start).count();
  const double next = (std::floor((since + kGridSlack) / period) + 1.0) * period;
  return static_cast<unsigned>(std::fmax(1.0, std::ceil((next - since) * 1000.0)));
}

void on_timer(int) {
  // A timer due as the window closes fires after it has gone: nothing to draw.
  if (glutGetWindow() == 0) return;
  const Clock::time_point now = Clock::now();
  loop.screen->advance(now);
  run_stats_wake();
  if (!loop.drawn || !(picture(now) == *loop.drawn)) {
    loop.settle = kSettleRedraws;
    glutPostRedisplay();
  } else if (loop.settle > 0) {
    --loop.settle;
    glutPostRedisplay();
  }
  glutTimerFunc(next_wake_ms(now), on_timer, 0);
}

void on_window_reshape(int width, int height) {
  loop.width = width;
  loop.height = height;
  on_reshape(width, height);
  hud_reshape(width, height);
}

// Full screen and back to the frame's place and size before it (the
// window manager would otherwise leave it where full screen put it).
void toggle_full_screen() {
  if (glutGet(GLUT_FULL_SCREEN) == 0) {
    loop.windowed = {glutGet(GLUT_WINDOW_X) - glutGet(GLUT_WINDOW_BORDER_WIDTH),
                     glutGet(GLUT_WINDOW_Y) - glutGet(GLUT_WINDOW_HEADER_HEIGHT),
                     glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)};
    glutFullScreen();
  } else {
    glutLeaveFullScreen();
    glutPositionWindow(loop.windowed.x, loop.windowed.y);
    glutReshapeWindow(loop.windowed.width, loop.windowed.height);
  }
}

void press(Key key) {
  const auto command = key_command(key, loop.screen->kind(), loop.screen->keyboard_sticks(),
                                   loop.screen->in_lesson());
  if (!command) return;
  switch (command->action) {
    case KeyAction::full_screen:
      toggle_full_screen();
      break;
    case KeyAction::help:
      loop.help = !loop.help;
      break;
    case KeyAction::quit:
      glutLeaveMainLoop();
      break;
    default:
      loop.screen->act(*command, Clock::now());
      break;
  }
}

void on_key(unsigned char key, int, int) {
  press(Key{key, false});
}
void on_special(int key, int, int) {
  press(Key{key, true});
}
void on_key_up(unsigned char key, int, int) {
  loop.screen->release(Key{key, false}, Clock::now());
}
void on_special_up(int key, int, int) {
  loop.screen->release(Key{key, true}, Clock::now());
}

// The class the desktop entry names (StartupWMClass), so that the desktop
// shows the entry's name and icon for the window. GLUT has no call for it.
void set_window_class() {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (display == nullptr || window == 0) return;
  XClassHint hint;
  char name[sizeof kWindowClass];
  std::copy(std::begin(kWindowClass), std::end(kWindowClass), name);
  hint.res_name = name;
  hint.res_class = name;
  XSetClassHint(display, window, &hint);
  XFlush(display);
}

void open_window(int* argc, char** argv) {
  glutInit(argc, argv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(800, 600);
  glutInitWindowPosition(100, 100);
  glutCreateWindow(window_title(*argc > 0 ? argv[0] : nullptr).c_str());
  set_window_class();
  set_fixed_rendering_state();
  hud_start();
}

}  // namespace

std::string window_title(const char* argv0) {
  const std::string path = argv0 != nullptr ? argv0 : "";
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.empty() ? "rcheli" : name;
}

int run_flight_window(int argc, char** argv, FlightScreen* screen) {
  loop.screen = screen;
  loop.help_lines = help_lines(screen->kind(), screen->keyboard_sticks(), screen->in_lesson());
  if (const char* path = std::getenv("RCHELI_SWAP_LOG"); path != nullptr && *path != '\0') {
    std::string error;
    loop.swap_log = open_log(path, false, &error);  // no link followed, no hang on a FIFO
    if (loop.swap_log == nullptr) {
      std::fprintf(stderr, "rcheli: cannot write %s\n", error.c_str());
      return 1;
    }
  }
  open_window(&argc, argv);
  glutDisplayFunc(on_display);
  glutReshapeFunc(on_window_reshape);
  glutKeyboardFunc(on_key);
  glutSpecialFunc(on_special);
  if (screen->keyboard_sticks()) {
    // Sticks move on press and release; a key's auto-repeat would be taken
    // for more presses.
    glutIgnoreKeyRepeat(1);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialUpFunc(on_special_up);
  }
  loop.grid_start = Clock::now();
  screen->advance(loop.grid_start);
  glutTimerFunc(0, on_timer, 0);
  glutMainLoop();
  loop.screen = nullptr;
  int status = 0;
  if (loop.swap_log != nullptr) {
    if (std::fclose(loop.swap_log) != 0) loop.swap_log_failed = true;
    if (loop.swap_log_failed) {
      std::fprintf(stderr, "rcheli: cannot write the swap log\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace rcheli
