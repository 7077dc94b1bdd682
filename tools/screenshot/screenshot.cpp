// rcheli-screenshot: draws the simulator's window for the helicopter at rest
// (the pose all zero), or at a given pose, exactly as the simulator does,
// or with the free-flight view, under the X display it is given, and saves
// the frame as a PNG file.
//   rcheli-screenshot [--frames N] [--pose PHI,THETA,PSI,X,Y,Z] [--size WxH]
//                     [--free-view] [--zoom auto|FACTOR] [--inset] [--nose-marker]
//                     [--pilot-spot X,Y] [--eye-height FT]
//                     [--wind SPEED[,FROM]] [--lesson N]
//                     [GLUT X options] OUTPUT.png
#include <GL/freeglut.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/flight_options.h"
#include "cli/plain_errors.h"
#include "cli/program_output.h"
#include "link/safe_files.h"
#include "model/main_rotor.h"
#include "rcheli/version.h"
#include "render/capture.h"
#include "render/free_scene.h"
#include "render/scene.h"
#include "render/view.h"
#include "sim/lesson.h"
#include "sim/pose.h"
#include "sim/wind.h"

namespace {

int frames_to_draw = 3;
int frames_drawn = 0;
std::string output;
bool saved = false;
std::string why_not;        // when not saved
rcheli::RenderPose pose{};  // at rest unless --pose
bool free_view = false;     // any free-flight option draws the free-flight view
rcheli::ViewOptions view;
rcheli::FieldView field;

// Like the simulator's display callback, without the transmitter reads; the
// last frame is read back before the swap.
void on_display() {
  if (free_view) {
    rcheli::draw_free_scene(pose, view, field);
  } else {
    rcheli::draw_scene(pose);
  }
  if (++frames_drawn == frames_to_draw) {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    glReadBuffer(GL_BACK);
    const rcheli::Frame frame = rcheli::read_frame(width, height);
    saved = rcheli::replace_file(
        output, [&frame](std::FILE* out) { return rcheli::write_png(out, frame); }, &why_not);
    glutLeaveMainLoop();
    return;
  }
  glutPostRedisplay();
  glutSwapBuffers();
}

// The windsock for a wind: the speed at its head, from the speed at 20 ft
// by the same profile the model flies in.
rcheli::WindsockView windsock_view(const rcheli::SteadyWind& wind) {
  return {wind.speed_20ft * rcheli::wind_profile(rcheli::kWindsockHeight), wind.from_deg};
}

// A lesson's target as the field draws it, inside or not for the pose.
rcheli::TargetView target_view(const rcheli::LessonTarget& t, const rcheli::RenderPose& at) {
  using Shape = rcheli::TargetView::Shape;
  const Shape shape = t.shape == rcheli::TargetShape::ring  ? Shape::ring
                      : t.shape == rcheli::TargetShape::box ? Shape::box
                                                            : Shape::height;
  const rcheli::TargetError error = rcheli::target_error(t, at.x, at.y, at.z, at.psi);
  return {shape,    t.x,           t.y,
          t.height, t.half_height, t.radius,
          t.half_x, t.half_y,      rcheli::inside_target(t, error)};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Saves the simulator's window, helicopter at rest or at a pose, as a PNG file.",
               "rcheli-screenshot"};
  app.add_option("output", output, "PNG file to write")->required();
  app.add_option("--frames", frames_to_draw,
                 "frames to draw; the last is saved (the first after a reshape takes its "
                 "lights in the identity frame, the later ones in the camera's)")
      ->check(CLI::Range(2, 1000));
  std::vector<double> pose_values;
  app.add_option("--pose", pose_values,
                 "the helicopter's pose PHI,THETA,PSI,X,Y,Z: roll, pitch, yaw (rad) and "
                 "earth position (ft, z down: negative is up); write --pose=-0.1,... when it "
                 "starts with a minus; default: at rest")
      ->delimiter(',')
      ->expected(6);
  int width = 0, height = 0;  // none given: the window drawn's own size
  app.add_option_function<std::string>(
      "--size",
      [&](const std::string& size) {
        char x = 0, rest = 0;
        if (std::sscanf(size.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' ||
            width < 1 || width > 4096 || height < 1 || height > 4096) {
          throw CLI::ValidationError("--size", "expected WxH, 1 to 4096 pixels each");
        }
      },
      "window size in pixels, WxH (default the simulator's window: 250x250, or 800x600 for the "
      "free-flight view)");
  app.add_flag_callback(
      "--free-view",
      [] {
        view = rcheli::free_flight_view();
        free_view = true;
      },
      "the free-flight window's view: from the pilot's spot, automatic zoom, inset and nose "
      "marker");
  app.add_option_function<std::string>(
      "--zoom",
      [](const std::string& zoom) {
        if (zoom == "auto") {
          view.auto_zoom = true;
          free_view = true;
          return;
        }
        std::size_t used = 0;
        double factor = 0.0;
        try {
          factor = std::stod(zoom, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used != zoom.size() || !(factor >= rcheli::kZoomMin && factor <= rcheli::kZoomMax)) {
          throw CLI::ValidationError("--zoom", "expected auto or a factor from 0.5 to 16");
        }
        view.zoom = factor;
        free_view = true;
      },
      "free-flight zoom: auto (keeps the helicopter at least 8 % of the window high) or a "
      "factor from 0.5 to 16");
  app.add_flag_callback(
      "--inset",
      [] {
        view.inset = true;
        free_view = true;
      },
      "free-flight close-up of the helicopter, top right");
  app.add_flag_callback(
      "--nose-marker",
      [] {
        view.nose_marker = true;
        free_view = true;
      },
      "free-flight dot at the helicopter's nose");
  rcheli::PilotSpotCommandLine spot;  // free flight's: any of it draws the free view
  rcheli::add_pilot_spot_options(app, &spot);
  std::optional<rcheli::SteadyWind> wind;
  app.add_option_function<std::string>(
         "--wind",
         [&wind](const std::string& text) {
           const rcheli::WindParse parsed = rcheli::parse_wind(text);
           if (!parsed.wind) throw CLI::ValidationError("--wind", parsed.error);
           wind = parsed.wind;
           free_view = true;
         },
         "free-flight windsock for a steady wind SPEED[,FROM], as rcheli takes it: its speed 20 "
         "ft up (mph unless m/s, km/h, kn or ft/s follows) and the direction it blows from, "
         "degrees clockwise from the take-off heading (0 ahead, the default; 90 from the right)")
      ->type_name("SPEED[,FROM]");
  int lesson_number = 0;
  app.add_option("--lesson", lesson_number,
                 "free-flight view of hover lesson N: its target (green with the helicopter "
                 "inside it), seen from where the lesson has the pilot stand unless --pilot-spot "
                 "is given, and its windsock if it sets a wind")
      ->type_name("N")
      ->check(rcheli::whole_number(1, static_cast<int>(rcheli::lessons().size())));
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
    const int status = app.exit(e);
    return status != 0 ? status : rcheli::output_status(std::cout, "rcheli-screenshot");
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "rcheli-screenshot: %s\n\n%s", e.what(), app.help().c_str());
    return 2;
  }
  if (!pose_values.empty()) {
    for (double value : pose_values) {
      if (!std::isfinite(value)) {
        std::fprintf(stderr, "rcheli-screenshot: --pose: every value must be finite\n\n%s",
                     app.help().c_str());
        return 2;
      }
    }
    const std::vector<double>& v = pose_values;
    pose = {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  std::optional<rcheli::Lesson> lesson;
  if (lesson_number != 0) lesson = *rcheli::find_lesson(lesson_number);
  if (spot.spot_given || spot.eye_given || lesson) free_view = true;
  field.pilot = rcheli::chosen_pilot_spot(spot, lesson);
  if (lesson) {
    field.target = target_view(lesson->target, pose);
    if (!wind && lesson->wind.speed_20ft > 0.0) wind = lesson->wind;
  }
  if (wind) field.windsock = windsock_view(*wind);
  // The helicopter at the flown model's size: its main rotor's radius.
  rcheli::MainRotor rotor{};
  rcheli::main_rotor_set_defaults(&rotor);
  field.rotor_radius = rotor.radius;
  if (width == 0) {
    width = free_view ? 800 : 250;
    height = free_view ? 600 : 250;
  }
  glutInit(&argc, argv);

  // The simulator's window and fixed rendering state.
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(100, 100);
  glutCreateWindow(argv[0]);
  rcheli::set_fixed_rendering_state();
  glutDisplayFunc(on_display);
  glutReshapeFunc(rcheli::on_reshape);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutMainLoop();

  if (!saved) {
    std::fprintf(stderr, "rcheli-screenshot: could not write %s\n",
                 why_not.empty() ? output.c_str() : why_not.c_str());
    return 1;
  }
  return 0;
}
