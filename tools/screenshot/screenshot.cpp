// rcheli-screenshot: draws the simulator's window for the helicopter at rest
// (render_pose all zero) exactly as the simulator does, under the X display it
// is given, and saves the frame as a PNG file.
//   rcheli-screenshot [--frames N] [GLUT X options] OUTPUT.png
#include <GL/freeglut.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "rcheli/version.h"
#include "render/capture.h"
#include "render/scene.h"

namespace {

int frames_to_draw = 3;
int frames_drawn = 0;
std::string output;
bool saved = false;

// Like the simulator's display callback, without the transmitter reads; the
// last frame is read back before the swap.
void on_display() {
  rcheli::draw_scene();
  if (++frames_drawn == frames_to_draw) {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    glReadBuffer(GL_BACK);
    saved = rcheli::write_png(output, rcheli::read_frame(width, height));
    glutLeaveMainLoop();
    return;
  }
  glutPostRedisplay();
  glutSwapBuffers();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Saves the simulator's window, helicopter at rest, as a PNG file.",
               "rcheli-screenshot"};
  app.add_option("output", output, "PNG file to write")->required();
  app.add_option("--frames", frames_to_draw,
                 "frames to draw; the last is saved (the first after a reshape takes its "
                 "lights in the identity frame, the later ones in the camera's)")
      ->check(CLI::Range(2, 1000));
  app.set_version_flag("--version", std::string("rcheli-screenshot ") + rcheli::kVersion);
  // The command line is checked before GLUT needs a display; GLUT's own X
  // options (-display NAME ...) are left for glutInit to take.
  std::vector<const char*> ours;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && (arg == "-display" || arg == "-geometry")) {
      ++i;
    } else if (i == 0 || (arg != "-direct" && arg != "-indirect" && arg != "-iconic" &&
                          arg != "-gldebug" && arg != "-sync")) {
      ours.push_back(argv[i]);
    }
  }
  try {
    app.parse(static_cast<int>(ours.size()), ours.data());
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "rcheli-screenshot: %s\n\n%s", e.what(), app.help().c_str());
    return 2;
  }
  glutInit(&argc, argv);

  // The simulator's window and fixed rendering state.
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(250, 250);
  glutInitWindowPosition(100, 100);
  glutCreateWindow(argv[0]);
  rcheli::set_fixed_rendering_state();
  glutDisplayFunc(on_display);
  glutReshapeFunc(rcheli::on_reshape);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutMainLoop();

  if (!saved) {
    std::fprintf(stderr, "rcheli-screenshot: could not write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
