// rcheli: asks for the transmitter's port, then flies the model on a 55 ms
// tick and draws it on every redraw until the window or process ends.
// --free-flight flies it in the live free-flight window instead; --record
// saves the flight, --replay shows a saved one.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/display.h"
#include "app/live_flight.h"
#include "app/periodic_tick.h"
#include "app/replay.h"
#include "app/run_stats.h"
#include "app/tick.h"
#include "link/user_dirs.h"
#include "record/flights_folder.h"
#include "record/lesson_progress.h"
#include "record/live_recorder.h"
#include "render/scene.h"
#include "sim/free_flight.h"

namespace rcheli {
namespace {

LiveRecorder recorder;

void timed_tick() {
  on_tick();
  // The frame the tick flew is the last one it read; the display
  // callback's frames are read over before the next tick flies.
  recorder.tick(stick_frame, (stick_frame.switches & 1) != 0 ? kTickReset : 0, 0, render_pose.z,
                0.0);
  run_stats_count_tick();
}

// Draw, ask for the next redraw at once, show it, then drain
// kFramesPerRedraw frames so that the transmitter's stream paces the loop.
void on_display() {
  draw_scene(render_pose);
  glutPostRedisplay();
  glutSwapBuffers();
  for (int i = 0; i < kFramesPerRedraw; ++i) read_stick_frame(stick_port, &stick_frame);
  run_stats_count_redraw();
}

}  // namespace
}  // namespace rcheli

int main(int argc, char** argv) {
  using namespace rcheli;
  RcheliCommandLine line;
  if (const auto status = parse_command_line(argc, argv, &line, stdout, stderr)) return *status;
  if (line.lessons) return print_lesson_list(stdout, stderr);
  // Before the port prompt and before anything is recorded.
  if (const std::string problem = display_problem(argc, argv); !problem.empty()) {
    std::fprintf(stderr, "rcheli: %s\n", problem.c_str());
    return 1;
  }
  if (line.replay_last) {
    const auto data = data_dir();
    const std::vector<std::filesystem::path> flights =
        data ? list_flights(flights_dir(*data)) : std::vector<std::filesystem::path>{};
    if (flights.empty()) {
      std::fprintf(stderr, "rcheli: no flight in the flights folder %s yet\n",
                   data ? flights_dir(*data).c_str() : "(HOME is not set)");
      return 1;
    }
    line.replay = flights.back().string();
    std::printf("Replaying %s\n", line.replay.c_str());
    std::fflush(stdout);
  }
  if (!line.replay.empty()) return run_replay(argc, argv, line.replay);
  apply_holds(*chosen_holds(line.flight));
  // The window is never started on a port that failed to open: the frame
  // reads would wait for bytes that cannot come.
  int com = 0;
  if (line.keyboard_sticks) {
    // No transmitter: nothing to open.
  } else if (line.port) {
    com = *line.port;
    stick_port = open_stick_port_or_report(com, stderr);
    if (stick_port == -1) return 1;
  } else {
    stick_port = ask_for_stick_port(stdin, stdout, stderr, &com);
    if (stick_port == -1) {
      std::fputs("End of input: no port chosen.\n", stderr);
      return 1;
    }
  }
  // Mesa's software renderer wakes a thread per core for every redraw; a
  // 250 x 250 window draws faster on the main thread alone, at half the
  // processor time. Other drivers ignore it, and a value already set stays.
  setenv("LP_NUM_THREADS", "0", 0);
  RecordedMode mode;
  mode.free_flight = line.flight.free_flight;
  mode.holds = *chosen_holds(line.flight);
  mode.free = chosen_free_flight(line.flight);
  mode.pilot = chosen_pilot_spot(line.pilot, mode.free.lesson);
  RecordChoice record;
  if (!line.record.empty()) record.file = line.record;
  record.force = line.force;
  record.flights_folder = mode.free_flight && !line.no_record;
  if (!recorder.start(mode, record, stdout, stderr)) return 1;
  run_stats_open();
  if (mode.free_flight) {
    LiveOptions live;
    live.slow_motion = line.flight.beginner ? kBeginnerSlowMotion : 1;
    live.keyboard_sticks = line.keyboard_sticks;
    live.pilot = mode.pilot;
    if (const auto data = data_dir()) live.progress = progress_path(*data);
    return run_live_flight(argc, argv, mode.free, live, stick_port, com, &recorder);
  }
  start_periodic_tick(timed_tick, tick_period_ms());
  model_setup();

  glutInit(&argc, argv);
  arm_periodic_tick();  // GLUT takes timers only once initialised
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(250, 250);
  glutInitWindowPosition(100, 100);
  glutCreateWindow(argc > 0 && argv[0] != nullptr ? argv[0] : "rcheli");
  set_fixed_rendering_state();
  // A recording is finished when the window closes, so the main loop
  // returns instead of ending the process.
  const bool recording = !line.record.empty() || std::getenv("RCHELI_STATE_LOG") != nullptr;
  if (recording) glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutDisplayFunc(on_display);
  glutReshapeFunc(on_reshape);
  glutMainLoop();
  return recorder.finish() ? 0 : 1;
}
