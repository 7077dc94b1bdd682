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
#include "record/printable.h"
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

// What the command line asks for, beside the globals the callback draws.
struct Request {
  std::vector<double> pose;   // six values, or none: at rest
  int width = 0, height = 0;  // none given: the window drawn's own size
  rcheli::PilotSpotCommandLine spot;
  std::optional<rcheli::SteadyWind> wind;
  int lesson = 0;  // none: 0
};

void add_options(CLI::App& app, Request* r) {
  app.add_option("output", output, "PNG file to write")->required();
  app.add_option("--frames", frames_to_draw,
                 "frames to draw; the last is saved (the first after a reshape takes its "
                 "lights in the identity frame, the later ones in the camera's)")
      ->check(rcheli::whole_number(2, 1000));
  app.add_option("--pose", r->pose,
                 "the helicopter's pose PHI,THETA,PSI,X,Y,Z: roll, pitch, yaw (rad) and "
                 "earth position (ft, z down: negative is up); write --pose=-0.1,... when it "
                 "starts with a minus; default: at rest")
      ->delimiter(',')
      ->expected(6)
      ->check(rcheli::finite_number());
  app.add_option_function<std::string>(
      "--size",
      [r](const std::string& size) {
        char x = 0, rest = 0;
        if (std::sscanf(size.c_str(), "%d%c%d%c", &r->width, &x, &r->height, &rest) != 3 ||
            x != 'x' || r->width < 1 || r->width > 4096 || r->height < 1 || r->height > 4096) {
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
      "marker, the windsock in still air unless --wind");
  app.add_option_function<std::string>(
      "--zoom",
      [](const std::string& zoom) {
        free_view = true;
        if (zoom == "auto") {
          view.auto_zoom = true;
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
  rcheli::add_pilot_spot_options(app, &r->spot);  // any of it draws the free view
  app.add_option_function<std::string>(
         "--wind",
         [r](const std::string& text) {
           const rcheli::WindParse parsed = rcheli::parse_wind(text);
           if (!parsed.wind) throw CLI::ValidationError("--wind", parsed.error);
           r->wind = parsed.wind;
           free_view = true;
         },
         "free-flight windsock for a steady wind SPEED[,FROM], as rcheli takes it: its speed 20 "
         "ft up (mph unless m/s, km/h, kn or ft/s follows) and the direction it blows from, "
         "degrees clockwise from the take-off heading (0 ahead, the default; 90 from the right)")
      ->type_name("SPEED[,FROM]");
  app.add_option("--lesson", r->lesson,
                 "free-flight view of hover lesson N: its target (green with the helicopter "
                 "inside it), seen from where the lesson has the pilot stand unless --pilot-spot "
                 "is given, and its windsock in its wind")
      ->type_name("N")
      ->check(rcheli::whole_number(1, static_cast<int>(rcheli::lessons().size())));
  app.set_version_flag("--version", std::string("rcheli-screenshot ") + rcheli::kVersion);
}

// The arguments without GLUT's own X options (-display NAME ...), which
// are left for glutInit: the command line is checked before GLUT needs a
// display.
std::vector<const char*> our_arguments(int argc, char** argv) {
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
  return ours;
}

// The command line into *r; the status to end with when the program is
// done already (help, version, a wrong command line: one plain line).
std::optional<int> read_command_line(int argc, char** argv, Request* r) {
  CLI::App app{"Saves the simulator's window, helicopter at rest or at a pose, as a PNG file.",
               "rcheli-screenshot"};
  add_options(app, r);
  std::vector<const char*> ours = our_arguments(argc, argv);
  try {
    app.parse(static_cast<int>(ours.size()), ours.data());
  } catch (const CLI::Success& e) {
    const int status = app.exit(e);
    return status != 0 ? status : rcheli::output_status(std::cout, "rcheli-screenshot");
  } catch (const CLI::ParseError& e) {
    const std::string line = rcheli::refusal("rcheli-screenshot", rcheli::plain_words(app, e));
    std::fprintf(stderr, "%s\n", rcheli::printable(line, 4096).c_str());
    return rcheli::kCommandLineStatus;
  }
  return std::nullopt;
}

// The pose, the field and the window's size the request draws: the free
// view as the simulator shows free flight (a windsock always, limp in still
// air; a lesson's target, inside or not for the pose).
void choose_scene(Request* r) {
  if (!r->pose.empty()) {
    const std::vector<double>& v = r->pose;
    pose = {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  std::optional<rcheli::Lesson> lesson;
  if (r->lesson != 0) lesson = *rcheli::find_lesson(r->lesson);
  if (r->spot.spot_given || r->spot.eye_given || lesson) free_view = true;
  field.pilot = rcheli::chosen_pilot_spot(r->spot, lesson);
  if (lesson) {
    const rcheli::LessonTarget& t = lesson->target;
    field.target = rcheli::target_view(
        t, rcheli::inside_target(t, rcheli::target_error(t, pose.x, pose.y, pose.z, pose.psi)));
    if (!r->wind) r->wind = lesson->wind;
  }
  if (free_view) field.windsock = rcheli::windsock_view(r->wind.value_or(rcheli::SteadyWind{}));
  // The helicopter at the flown model's size: its main rotor's radius.
  rcheli::MainRotor rotor{};
  rcheli::main_rotor_set_defaults(&rotor);
  field.rotor_radius = rotor.radius;
  if (r->width == 0) {
    r->width = free_view ? 800 : 250;
    r->height = free_view ? 600 : 250;
  }
}

// The simulator's window and fixed rendering state, drawn until the frame
// is saved.
void draw_window(int argc, char** argv, int width, int height) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(100, 100);
  glutCreateWindow(argv[0]);
  rcheli::set_fixed_rendering_state();
  glutDisplayFunc(on_display);
  glutReshapeFunc(rcheli::on_reshape);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutMainLoop();
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  if (const auto done = read_command_line(argc, argv, &request)) return *done;
  choose_scene(&request);
  draw_window(argc, argv, request.width, request.height);
  if (!saved) {
    std::fprintf(stderr, "rcheli-screenshot: could not write %s\n",
                 why_not.empty() ? output.c_str() : why_not.c_str());
    return 1;
  }
  return 0;
}
