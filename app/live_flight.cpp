#include "app/live_flight.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "app/hud_view.h"
#include "app/run_stats.h"
#include "link/frame_reader.h"
#include "model/model.h"
#include "record/replay_driver.h"
#include "render/hud.h"
#include "render/scene.h"
#include "render/view.h"
#include "sim/keyboard_sticks.h"
#include "sim/pose.h"

namespace rcheli {
namespace {

using Clock = NewestFrameReader::Clock;
using Seconds = std::chrono::duration<double>;

constexpr double kRedrawPeriod = 1.0 / 60.0;  // s while flying
constexpr double kQuietPeriod = 0.1;          // s while nothing moves: paused, waiting, wrecked
constexpr int kMaxStepsPerWake = 4;           // a stalled loop drops time rather than racing

struct Live {
  FreeFlightOptions options;
  FreeFlightState flight;
  NewestFrameReader reader{-1};
  int com = 0;
  double step = 0.055;       // model time step, s
  double accumulated = 0.0;  // real time owed to the model, in model seconds
  double standing = 0.0;     // time owed to ticks that do not step (paused, no signal), s
  Clock::time_point last;    // when time was last accounted
  bool paused = false;
  int slow_motion = 1;
  bool reset_key = false;
  bool help = false;
  StickFrame flown_previous{};  // frames behind the two poses, for the latency log
  StickFrame flown_current{};
  std::FILE* swap_log = nullptr;  // RCHELI_SWAP_LOG
  ViewOptions view;
  bool keyboard_sticks = false;
  KeyboardSticks keys;
  Clock::time_point keys_moved;  // when the keyboard sticks were last advanced
  int width = 800, height = 600;
  LiveRecorder* recorder = nullptr;
};

Live* live = nullptr;

bool waiting() {
  return !live->keyboard_sticks && !live->reader.has_frame();
}

bool no_signal(Clock::time_point now) {
  return !live->keyboard_sticks && live->reader.has_frame() &&
         Seconds(now - live->reader.newest_arrival()).count() > kNoSignalAfter;
}

// The sticks flown now: the keyboard's, or the newest frame from the port.
StickFrame sticks(Clock::time_point now) {
  if (!live->keyboard_sticks) return live->reader.newest();
  live->keys.advance(Seconds(now - live->keys_moved).count());
  live->keys_moved = now;
  return live->keys.frame();
}

bool running(Clock::time_point now) {
  return !live->paused && !waiting() && !no_signal(now);
}

// A tick of the recording and the state log, after the flight has done it.
void record(const StickFrame& frame, std::uint8_t flags) {
  live->recorder->tick(frame, flags, recorded_aids(live->options.aids), live->flight.current.z,
                       model_time(live->flight.ticks));
}

// Flags of a tick that does not step: paused wins over no signal.
std::uint8_t standing_flags(Clock::time_point now) {
  return live->paused ? kTickPaused : no_signal(now) ? kTickNoSignal : 0;
}

void restart_now(Clock::time_point now) {
  free_flight_restart(live->options, &live->flight);
  live->accumulated = 0.0;
  // Before the first frame the flight is at its start anyway: nothing to record.
  if (!waiting()) record(live->reader.newest(), kTickReset | standing_flags(now));
}

// Reads the port and gives the model the time that has passed.
void advance(Clock::time_point now) {
  if (!live->keyboard_sticks) live->reader.drain(now);
  const StickFrame frame = sticks(now);
  if (live->reset_key && !running(now)) {
    // Nothing is flying to carry the key: start again at once.
    restart_now(now);
    live->reset_key = false;
  }
  if (!running(now) && !waiting()) {
    // The model stands, and the recording keeps the time it stood, one
    // record per step's worth.
    live->standing += Seconds(now - live->last).count() / live->slow_motion;
    for (int steps = 0; live->standing >= live->step; ++steps) {
      if (steps == kMaxStepsPerWake) {
        live->standing = 0.0;
        break;
      }
      live->standing -= live->step;
      record(frame, standing_flags(now));
    }
  } else {
    live->standing = 0.0;
  }
  if (running(now)) {
    live->accumulated += Seconds(now - live->last).count() / live->slow_motion;
    int steps = 0;
    while (live->accumulated >= live->step) {
      live->accumulated -= live->step;
      const FlownTick flown =
          free_flight_tick(live->options, frame, live->reset_key, &live->flight);
      live->reset_key = false;
      record(flown.frame, flown.reset ? kTickReset : 0);
      live->flown_previous = live->flown_current;
      live->flown_current = flown.frame;
      run_stats_count_tick();
      if (++steps == kMaxStepsPerWake) {
        live->accumulated = std::fmin(live->accumulated, live->step);
        break;
      }
    }
  }
  live->last = now;
}

HudView hud_view(Clock::time_point now, const RenderPose& pose) {
  HudView v = flight_hud_view(pose, &live->flight, live->options.aids, live->view, live->width,
                              live->height);
  if (live->keyboard_sticks) {
    show_sticks(live->keys.frame(), &v);
  } else if (live->reader.has_frame()) {
    show_sticks(live->reader.newest(), &v);
  }
  v.waiting = waiting();
  v.com = live->com;
  v.no_signal = no_signal(now);
  v.paused = live->paused;
  v.slow_motion = live->slow_motion;
  v.help = live->help;
  v.keyboard_sticks = live->keyboard_sticks;
  return v;
}

void log_swap(double alpha) {
  if (live->swap_log == nullptr || live->flight.phase == FlightPhase::crashed) return;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The frame the drawn pose depends on: the newest step's once it shows.
  const StickFrame& f = alpha > 0.0 ? live->flown_current : live->flown_previous;
  std::fprintf(live->swap_log, "%lld %d %d %d %d\n",
               static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec, f.channel[0],
               f.channel[1], f.channel[2], f.channel[3]);
}

void on_display() {
  const Clock::time_point now = Clock::now();
  const double alpha = live->accumulated / live->step;
  const RenderPose pose = interpolated_pose(live->flight, alpha);
  draw_scene(pose, live->view);
  hud_draw(hud_view(now, pose));
  glutSwapBuffers();
  run_stats_count_redraw();
  log_swap(alpha);
}

void on_timer(int) {
  // A timer due as the window closes fires after it has gone: nothing to draw.
  if (glutGetWindow() == 0) return;
  const Clock::time_point now = Clock::now();
  advance(now);
  glutPostRedisplay();
  // Wake for the next redraw, or sooner when a step falls due before it.
  const bool moving = running(now) && live->flight.phase != FlightPhase::crashed;
  double wait = moving ? kRedrawPeriod : kQuietPeriod;
  if (running(now)) {
    wait = std::fmin(wait, (live->step - live->accumulated) * live->slow_motion);
  }
  glutTimerFunc(static_cast<unsigned>(std::ceil(std::fmax(wait, 0.001) * 1000.0)), on_timer, 0);
}

GyroMode next_gyro(GyroMode mode) {
  switch (mode) {
    case GyroMode::heading:
      return GyroMode::rate;
    case GyroMode::rate:
      return GyroMode::off;
    case GyroMode::off:
      break;
  }
  return GyroMode::heading;
}

// The stick a letter moves with keyboard sticks, if any.
std::optional<StickKey> stick_key(unsigned char key) {
  switch (key) {
    case 'a':
    case 'A':
      return StickKey::yaw_left;
    case 'd':
    case 'D':
      return StickKey::yaw_right;
    case 'w':
      return StickKey::collective_up;
    case 'W':
      return StickKey::collective_up_fine;
    case 's':
      return StickKey::collective_down;
    case 'S':
      return StickKey::collective_down_fine;
    default:
      return std::nullopt;
  }
}

std::optional<StickKey> stick_special(int key) {
  switch (key) {
    case GLUT_KEY_LEFT:
      return StickKey::roll_left;
    case GLUT_KEY_RIGHT:
      return StickKey::roll_right;
    case GLUT_KEY_UP:
      return StickKey::pitch_forward;
    case GLUT_KEY_DOWN:
      return StickKey::pitch_back;
    default:
      return std::nullopt;
  }
}

// The sticks move on from the time up to now before a key changes them.
void press_stick(StickKey key) {
  sticks(Clock::now());
  live->keys.press(key);
}

void release_stick(StickKey key) {
  sticks(Clock::now());
  live->keys.release(key);
  // Shift may come up before the letter: the letter's release ends both steps.
  if (key == StickKey::collective_up || key == StickKey::collective_up_fine) {
    live->keys.release(StickKey::collective_up);
    live->keys.release(StickKey::collective_up_fine);
  }
  if (key == StickKey::collective_down || key == StickKey::collective_down_fine) {
    live->keys.release(StickKey::collective_down);
    live->keys.release(StickKey::collective_down_fine);
  }
}

}  // namespace

void open_flight_window(int* argc, char** argv) {
  glutInit(argc, argv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(800, 600);
  glutInitWindowPosition(100, 100);
  glutCreateWindow(*argc > 0 && argv[0] != nullptr ? argv[0] : "rcheli");
  set_fixed_rendering_state();
  hud_start();
}

bool window_key(unsigned char key, bool* help) {
  switch (key) {
    case kKeyFullScreen:
    case 'F':
      glutFullScreenToggle();
      break;
    case kKeyHelp:
    case 'H':
    case '?':
      *help = !*help;
      break;
    case kKeyQuit:
    case 'Q':
    case 27:  // Esc
      glutLeaveMainLoop();
      return true;
    default:
      return false;
  }
  glutPostRedisplay();
  return true;
}

namespace {

void on_key(unsigned char key, int, int) {
  if (window_key(key, &live->help)) return;
  if (live->keyboard_sticks) {
    if (const auto stick = stick_key(key)) {
      press_stick(*stick);
      return;
    }
  }
  switch (key) {
    case kKeyReset:
    case 'R':
      live->reset_key = true;
      break;
    case kKeyPause:
    case 'P':
    case ' ':
      live->paused = !live->paused;
      break;
    case '1':
    case '2':
    case '4':
      live->slow_motion = key - '0';
      break;
    case kKeySelfLevel:
    case 'L':
      live->options.aids.self_level = !live->options.aids.self_level;
      break;
    case kKeyAltitudeHold:
    case 'V':
      live->options.aids.altitude_hold = !live->options.aids.altitude_hold;
      break;
    case kKeyGyro:
    case 'G':
      live->options.aids.gyro = next_gyro(live->options.aids.gyro);
      break;
    case '+':
    case '=':
      zoom_in(live->view);
      break;
    case '-':
    case '_':
      zoom_out(live->view);
      break;
    case '0':
      live->view.zoom = 1.0;
      break;
    case kKeyAutoZoom:
    case 'Z':
      live->view.auto_zoom = !live->view.auto_zoom;
      break;
    case kKeyInset:
    case 'I':
      live->view.inset = !live->view.inset;
      break;
    case kKeyNoseMarker:
    case 'N':
      live->view.nose_marker = !live->view.nose_marker;
      break;
    default:
      return;
  }
  glutPostRedisplay();
}

void on_key_up(unsigned char key, int, int) {
  if (const auto stick = stick_key(key)) release_stick(*stick);
}

void on_special(int key, int, int) {
  if (live->keyboard_sticks) {
    if (const auto stick = stick_special(key)) {
      press_stick(*stick);
      return;
    }
  }
  if (key == GLUT_KEY_F11) glutFullScreenToggle();
  if (key == GLUT_KEY_F1) live->help = !live->help;
  glutPostRedisplay();
}

void on_special_up(int key, int, int) {
  if (const auto stick = stick_special(key)) release_stick(*stick);
}

void on_window_reshape(int width, int height) {
  live->width = width;
  live->height = height;
  on_reshape(width, height);
  hud_reshape(width, height);
}

}  // namespace

int run_live_flight(int argc, char** argv, const FreeFlightOptions& options,
                    const LiveOptions& live_options, PortHandle port, int com,
                    LiveRecorder* recorder) {
  static Live state;
  live = &state;
  live->recorder = recorder;
  live->options = options;
  live->slow_motion = live_options.slow_motion;
  live->keyboard_sticks = live_options.keyboard_sticks;
  live->view = live_options.view;
  live->reader = NewestFrameReader(port);
  live->com = com;
  live->step = model_constants.dt;
  if (const char* path = std::getenv("RCHELI_SWAP_LOG"); path != nullptr && *path != '\0') {
    live->swap_log = std::fopen(path, "w");
    if (live->swap_log == nullptr) {
      std::fprintf(stderr, "rcheli: cannot write %s\n", path);
      return 1;
    }
  }
  free_flight_begin(options, &live->flight);

  open_flight_window(&argc, argv);
  glutDisplayFunc(on_display);
  glutReshapeFunc(on_window_reshape);
  glutKeyboardFunc(on_key);
  glutSpecialFunc(on_special);
  if (live->keyboard_sticks) {
    // Sticks move on press and release; a key's auto-repeat would be taken
    // for more presses.
    glutIgnoreKeyRepeat(1);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialUpFunc(on_special_up);
  }
  live->last = Clock::now();
  live->keys_moved = live->last;
  glutTimerFunc(0, on_timer, 0);
  glutMainLoop();
  int status = recorder->finish() ? 0 : 1;
  if (live->swap_log != nullptr && std::fclose(live->swap_log) != 0) {
    std::fprintf(stderr, "rcheli: cannot write the swap log\n");
    status = 1;
  }
  return status;
}

}  // namespace rcheli
