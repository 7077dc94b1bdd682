#include "app/replay.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/hud_view.h"
#include "app/live_flight.h"
#include "model/model.h"
#include "record/printable.h"
#include "record/recording_file.h"
#include "record/replay_driver.h"
#include "render/hud.h"
#include "render/scene.h"
#include "render/view.h"

namespace rcheli {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kRedrawPeriod = 1.0 / 60.0;  // s while playing
constexpr double kQuietPeriod = 0.1;          // s while paused
constexpr int kMaxStepsPerWake = 64;  // 8 times fast at a stalled loop, then time is dropped

struct Replay {
  std::vector<RecordedTick> records;
  ReplayDriver flight{RecordedMode{}};
  double step = 0.055;  // s of recorded time per tick
  // The poses before and after the last tick flown, for smooth motion.
  FreeFlightState poses;
  double accumulated = 0.0;  // real time owed to the replay, in recorded seconds
  Clock::time_point last;
  bool paused = false;
  int slow_motion = 1;   // 1, 2, 4: 1/n of real time
  int fast_forward = 1;  // 1, 2, 4, 8 times real time
  bool help = false;
  std::string note;                       // where the recording ends early, if it does
  ViewOptions view = free_flight_view();  // as the live window draws free flight
  int width = 800, height = 600;          // the window's, pixels
};

Replay* replay = nullptr;

std::size_t position() {
  return static_cast<std::size_t>(replay->flight.records());
}

bool at_end() {
  return position() >= replay->records.size();
}

double speed() {
  return static_cast<double>(replay->fast_forward) / replay->slow_motion;
}

void fly_next() {
  const RecordedTick& record = replay->records[position()];
  replay->poses.previous = replay->poses.current;
  replay->flight.fly(record);
  replay->poses.current = replay->flight.pose();
  const bool stepped = (record.flags & (kTickPaused | kTickNoSignal)) == 0;
  if ((record.flags & kTickReset) != 0 || !stepped) replay->poses.previous = replay->poses.current;
}

// Flies again from the start to `ticks` records flown, and holds there.
void jump_to(std::size_t ticks) {
  if (ticks > replay->records.size()) ticks = replay->records.size();
  replay->flight.begin();
  replay->poses.current = replay->flight.pose();
  while (position() < ticks) fly_next();
  replay->poses.previous = replay->poses.current;
  replay->accumulated = 0.0;
}

void advance(Clock::time_point now) {
  if (!replay->paused && !at_end()) {
    replay->accumulated += Seconds(now - replay->last).count() * speed();
    for (int steps = 0; replay->accumulated >= replay->step && !at_end(); ++steps) {
      if (steps == kMaxStepsPerWake) {
        replay->accumulated = std::fmin(replay->accumulated, replay->step);
        break;
      }
      replay->accumulated -= replay->step;
      fly_next();
    }
    if (at_end()) replay->accumulated = 0.0;
  }
  replay->last = now;
}

std::string status_line() {
  char line[200];
  const std::size_t n = position();
  const char* state = at_end() ? "  END" : replay->paused ? "  PAUSED" : "";
  char rate[16] = "";
  if (replay->fast_forward > 1) std::snprintf(rate, sizeof rate, "  x%d", replay->fast_forward);
  if (replay->slow_motion > 1) std::snprintf(rate, sizeof rate, "  x1/%d", replay->slow_motion);
  const char* flown = "";
  if (n > 0) {
    const std::uint8_t flags = replay->records[n - 1].flags;
    if (flags & kTickPaused) flown = "  (paused in flight)";
    if (flags & kTickNoSignal) flown = "  (no signal in flight)";
  }
  std::snprintf(line, sizeof line, "REPLAY tick %zu/%zu  %.1f s%s%s%s%s%s", n,
                replay->records.size(), replay->flight.time(), rate, state, flown,
                replay->note.empty() ? "" : "  ", replay->note.c_str());
  return line;
}

HudView hud_view(const RenderPose& pose) {
  const RecordedMode& mode = replay->flight.mode();
  HudView v = flight_hud_view(pose, mode.free_flight ? &replay->flight.free_state() : nullptr,
                              mode.free.aids, replay->view, replay->width, replay->height);
  const std::size_t n = position();
  if (n > 0) show_sticks(replay->records[n - 1].frame, &v);
  v.slow_motion = replay->slow_motion;
  v.help = replay->help;
  v.replay = true;
  v.replay_status = status_line();
  return v;
}

void on_display() {
  const double alpha = replay->accumulated / replay->step;
  const RenderPose pose = interpolated_pose(replay->poses, alpha);
  draw_scene(pose, replay->view);
  hud_draw(hud_view(pose));
  glutSwapBuffers();
}

void on_timer(int) {
  // A timer due as the window closes fires after it has gone: nothing to draw.
  if (glutGetWindow() == 0) return;
  const Clock::time_point now = Clock::now();
  advance(now);
  glutPostRedisplay();
  double wait = kQuietPeriod;
  if (!replay->paused && !at_end()) {
    wait = std::fmin(kRedrawPeriod, (replay->step - replay->accumulated) / speed());
  }
  glutTimerFunc(static_cast<unsigned>(std::ceil(std::fmax(wait, 0.001) * 1000.0)), on_timer, 0);
}

void step_by(long ticks) {
  replay->paused = true;
  const long target = static_cast<long>(position()) + ticks;
  if (ticks > 0 && !at_end()) {
    fly_next();
    replay->poses.previous = replay->poses.current;
    replay->accumulated = 0.0;
  } else if (ticks < 0) {
    jump_to(target < 0 ? 0 : static_cast<std::size_t>(target));
  }
}

void on_key(unsigned char key, int, int) {
  if (window_key(key, &replay->help)) return;
  switch (key) {
    case kKeyPause:
    case 'P':
    case ' ':
      if (at_end()) jump_to(0);  // play again from the start
      replay->paused = !replay->paused;
      break;
    case '1':
    case '2':
    case '4':
      replay->slow_motion = key - '0';
      replay->fast_forward = 1;
      break;
    case kKeyFaster:
    case '=':
      replay->slow_motion = 1;
      replay->fast_forward =
          replay->fast_forward >= kMaxFastForward ? kMaxFastForward : replay->fast_forward * 2;
      break;
    case kKeyStep:
      step_by(1);
      break;
    case kKeyStepBack:
      step_by(-1);
      break;
    case kKeyJumpBack:
    case 'B': {
      const auto back = static_cast<std::size_t>(std::ceil(kJumpBack / replay->step));
      jump_to(position() > back ? position() - back : 0);
      break;
    }
    case kKeyStart:
      jump_to(0);
      break;
    default:
      return;
  }
  glutPostRedisplay();
}

void on_special(int key, int, int) {
  switch (key) {
    case GLUT_KEY_RIGHT:
      step_by(1);
      break;
    case GLUT_KEY_LEFT:
      step_by(-1);
      break;
    case GLUT_KEY_HOME:
      jump_to(0);
      break;
    case GLUT_KEY_F11:
      glutFullScreenToggle();
      break;
    case GLUT_KEY_F1:
      replay->help = !replay->help;
      break;
    default:
      return;
  }
  glutPostRedisplay();
}

void on_window_reshape(int width, int height) {
  replay->width = width;
  replay->height = height;
  on_reshape(width, height);
  hud_reshape(width, height);
}

}  // namespace

int run_replay(int argc, char** argv, const std::string& path) {
  // Messages quote the file's bytes: escaped, so that none reaches the terminal raw.
  const auto say = [](const std::string& message) {
    std::fprintf(stderr, "rcheli: %s\n", printable(message, 4096).c_str());
  };
  RecordingContents contents = read_recording(path);
  if (!contents.header_ok) {
    say(contents.error);
    return 1;
  }
  std::string why;
  const auto mode = recorded_mode(contents.header, &why);
  if (!mode) {
    say(path + ": " + why);
    return 1;
  }
  static Replay state;
  replay = &state;
  replay->records = std::move(contents.records);
  if (contents.end != RecordingReader::Status::kEnd &&
      contents.end != RecordingReader::Status::kTick) {
    say(contents.error + "; shown up to there");
    replay->note = "(recording ends early)";
  } else if (contents.end == RecordingReader::Status::kTick) {
    say(path + ": only the first " + std::to_string(replay->records.size()) + " ticks are shown");
  }
  // The window names the file shown (the desktop's replay has no terminal).
  replay->note = printable(std::filesystem::path(path).filename().string(), 48) +
                 (replay->note.empty() ? "" : " " + replay->note);
  if (replay->records.empty()) {
    say(path + " holds no ticks");
    return 1;
  }
  replay->flight = ReplayDriver(*mode);
  replay->step = model_constants.dt;
  std::size_t start = 0;
  if (const char* at = std::getenv("RCHELI_REPLAY_START_AT"); at != nullptr && *at != '\0') {
    start = std::strtoull(at, nullptr, 10);
    replay->paused = true;
  }
  jump_to(start);

  open_flight_window(&argc, argv);
  glutDisplayFunc(on_display);
  glutReshapeFunc(on_window_reshape);
  glutKeyboardFunc(on_key);
  glutSpecialFunc(on_special);
  replay->last = Clock::now();
  glutTimerFunc(0, on_timer, 0);
  glutMainLoop();
  return 0;
}

}  // namespace rcheli
