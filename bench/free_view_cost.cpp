// What one frame of the free view costs, part by part: draws the view in a
// window of the given size under the X display it is given (Mesa's software
// renderer under Xvfb, in the calling thread as rcheli runs it) and prints
// the processor time a frame, with the swap, for the whole field and with
// each part left out in turn (the whole field with a windsock in a breeze
// and a lesson's box), the HUD with it and alone; and, as share of
// one core at 60 frames a second, what each part adds.
//   rcheli_bench_free_view [WIDTH HEIGHT [FRAMES [CASE [paced]]]]
//     (under tests/support/with_display.sh; CASE, a line's number from 0, runs
//     that case alone once, for counting its instructions with
//     valgrind --tool=callgrind --toggle-collect='*draw_frames*'; -1 runs
//     every case; paced sleeps to the next 1/60 s after each frame, as the
//     window does, instead of drawing the frames back to back)
#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "model/main_rotor.h"
#include "render/free_scene.h"
#include "render/hud.h"
#include "render/scene.h"

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void no_display() {}

struct Case {
  const char* name;
  rcheli::FieldParts parts;
  bool inset;
  bool hud = false;  // the HUD over it, as the live window draws it
};

// A HUD as in a hover with the beginner's aids.
rcheli::HudView hud_view() {
  rcheli::HudView v;
  v.have_sticks = true;
  v.stick[2] = 0.1;
  v.height = 8.0;
  v.ground_speed = 0.4;
  v.heading = 23.0;
  v.self_level = true;
  v.altitude_hold = true;
  v.auto_zoom = true;
  return v;
}

// The whole field less one part.
rcheli::FieldParts without(bool rcheli::FieldParts::*part) {
  rcheli::FieldParts parts;
  parts.*part = false;
  return parts;
}

// The measured frames, in a function of their own so that valgrind can
// count their instructions alone (callgrind --toggle-collect=*draw_frames*):
// on a machine shared with other work the times vary, the counts do not.
// Returns the processor time the frames took, the waits between them left
// out.
[[gnu::noinline]] double draw_frames(int frames, const rcheli::RenderPose& pose,
                                     const rcheli::ViewOptions& view,
                                     const rcheli::FieldView& field, bool hud, bool paced) {
  rcheli::HudView v = hud_view();
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  double spent = 0.0;
  for (int i = 0; i < frames; ++i) {
    if (paced) {  // the window's grid: 60 wakes a second
      next.tv_nsec += 16'666'667;
      if (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    const double start = cpu_seconds();
    const rcheli::FreeCamera camera = rcheli::draw_free_scene(pose, view, field);
    if (hud) {
      v.chosen_zoom = camera.chosen_zoom;
      v.automatic_zoom = camera.automatic_zoom;
      rcheli::hud_draw(v);
    }
    glutSwapBuffers();
    glutMainLoopEvent();
    glFinish();
    spent += cpu_seconds() - start;
  }
  return spent;
}

}  // namespace

int main(int argc, char** argv) {
  // As rcheli: Mesa's rasterizer in the drawing thread (unless set).
  setenv("LP_NUM_THREADS", "0", 0);
  glutInit(&argc, argv);
  const int width = argc > 2 ? std::atoi(argv[1]) : 800;
  const int height = argc > 2 ? std::atoi(argv[2]) : 600;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 60;
  // A case's number: only that case, one round (for counting instructions
  // under valgrind, where the time means nothing).
  const int only = argc > 4 ? std::atoi(argv[4]) : -1;
  const bool paced = argc > 5 && std::string(argv[5]) == "paced";
  if (width < 1 || height < 1 || width > 4096 || height > 4096 || frames < 0 || frames > 100000 ||
      (argc > 5 && !paced)) {
    std::fprintf(stderr, "usage: rcheli_bench_free_view [WIDTH HEIGHT [FRAMES [CASE [paced]]]]\n");
    return 2;
  }
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(width, height);
  glutCreateWindow("rcheli_bench_free_view");
  glutDisplayFunc(no_display);
  rcheli::set_fixed_rendering_state();
  for (int i = 0;
       i < 20 && (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height);
       ++i) {
    glutMainLoopEvent();
  }
  glViewport(0, 0, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  rcheli::hud_start();
  rcheli::hud_reshape(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));

  rcheli::MainRotor rotor{};
  rcheli::main_rotor_set_defaults(&rotor);
  // The two views the pilot has most: the model on the pad (most of the
  // picture grass), and hovering 8 ft up a little off the pad (the horizon
  // near the middle).
  struct Pose {
    const char* name;
    rcheli::RenderPose pose;
  };
  const Pose poses[] = {{"on the pad", {}}, {"hovering", {0.05, -0.03, 0.4, 3.0, 2.0, -8.0}}};
  constexpr int kPoses = static_cast<int>(std::size(poses));
  const rcheli::ViewOptions view = rcheli::free_flight_view();
  // A lesson flown in a breeze: the sock half out, the hover box of the
  // all-four lessons with the helicopter in it.
  const rcheli::WindsockView windsock{12.0, 250.0};
  rcheli::TargetView target;
  target.shape = rcheli::TargetView::Shape::box;
  target.height = 5.0;
  target.half_height = 1.5;
  target.half_x = target.half_y = 3.0;
  target.inside = true;

  using P = rcheli::FieldParts;
  const P none{false, false, false, false, false, false, false, false, false, false};
  const Case cases[] = {
      {"whole field", P{}, true},
      {"no inset", P{}, false},
      {"no sky", without(&P::sky), true},
      {"no grass", without(&P::grass), true},
      {"grass untextured", without(&P::grass_texture), true},
      {"no markings", without(&P::markings), true},
      {"no shadow", without(&P::shadow), true},
      {"no scenery", without(&P::scenery), true},
      {"no helicopter body", without(&P::helicopter), true},
      {"no rotor discs", without(&P::rotor_discs), true},
      {"no windsock", without(&P::windsock), true},
      {"no lesson target", without(&P::target), true},
      {"nothing: clear, swap", none, false},
      {"whole field and HUD", P{}, true, true},
      {"HUD alone", none, false, true},
  };
  // Each case at each pose in turn for a round of frames, twenty rounds;
  // the fastest round of each counts (the machine is shared: the slower
  // rounds are the neighbours'), the median beside it. Back to back the
  // frames follow each other with warm caches, so these are the least a
  // frame costs; paced, each frame starts after a sleep, as in the window.
  constexpr int kCases = static_cast<int>(std::size(cases));
  const int rounds = only >= 0 ? 1 : 20;
  std::vector<double> times[kCases][kPoses];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < kCases; ++k) {
      if (only >= 0 && k != only) continue;
      for (int q = 0; q < kPoses; ++q) {
        const Case& c = cases[k];
        rcheli::FieldView field;
        field.rotor_radius = rotor.radius;
        field.parts = c.parts;
        field.windsock = windsock;
        field.target = target;
        rcheli::ViewOptions v = view;
        v.inset = c.inset;
        for (int i = 0; i < 3; ++i) {  // the first time: lists, texture, the driver's shaders
          rcheli::draw_free_scene(poses[q].pose, v, field);
          if (c.hud) rcheli::hud_draw(hud_view());
          glutSwapBuffers();
        }
        glFinish();
        times[k][q].push_back(draw_frames(frames, poses[q].pose, v, field, c.hud, paced) /
                              std::max(frames, 1));
      }
    }
  }
  double best[kCases][kPoses] = {};
  double median[kCases][kPoses] = {};
  for (int k = 0; k < kCases; ++k) {
    for (int q = 0; q < kPoses; ++q) {
      std::vector<double>& t = times[k][q];
      if (t.empty()) continue;
      std::sort(t.begin(), t.end());
      best[k][q] = t.front();
      median[k][q] = t[t.size() / 2];
    }
  }
  std::printf(
      "free view %dx%d, %s, best (median) of %d rounds of %d frames: processor time a frame, as "
      "share of one core at 60 frames a second, and what the part left out costs\n",
      width, height, paced ? "paced at 60 a second" : "back to back", rounds, frames);
  for (int k = 0; k < kCases; ++k) {
    if (only >= 0 && k != only) continue;
    std::printf("  %-21s", cases[k].name);
    for (int q = 0; q < kPoses; ++q) {
      std::printf("  %s %6.2f ms %5.1f %% (%5.1f)", poses[q].name, 1e3 * best[k][q],
                  6e3 * best[k][q], 6e3 * median[k][q]);
      if (k > 0 && only < 0) std::printf(" [%+5.1f]", 6e3 * (best[0][q] - best[k][q]));
    }
    std::printf("\n");
  }
  return 0;
}
