// rcheli-tx: a virtual transmitter. Plays the transmitter interface on a
// pseudo-terminal linked as COM<n>, so the simulator can be flown without
// hardware. The first line on standard output is exactly "COM<n>".
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>

#include "cli/program_output.h"
#include "link/serial_port.h"
#include "link/user_dirs.h"
#include "rcheli/version.h"
#include "tools/tx/joystick/joystick_cli.h"
#include "tools/tx/number_parsing.h"
#include "tools/tx/record_offline.h"
#include "tools/tx/sources.h"
#include "tools/tx/stop_signals.h"
#include "tools/tx/system_error.h"
#include "tools/tx/transmitter.h"

namespace {

using namespace rcheli::tx;

// The replay file, read as it is sent.
int open_replay(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw system_error("cannot read the replay file " + path);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Virtual transmitter for rcheli: streams stick frames on a pseudo-terminal linked "
      "as COM<n> (the first line on standard output)."};
  app.name("rcheli-tx");
  app.set_version_flag("--version", std::string("rcheli-tx ") + rcheli::kVersion);
  std::string com, count = "0", sticks_text, switch_text, script, replay, record;
  double rate = kLineFrameRate;
  bool keyboard = false;
  app.add_option("--com", com, "COM number to take (default: the first free from 1)")
      ->type_name("N");
  app.add_option("--rate", rate, "Frames per second (default: the 9600 baud line rate, 96)")
      ->type_name("FPS")
      ->check(CLI::Range(0.001, 10000.0));
  app.add_option("--count", count, "End after N frames (default: no end)")->type_name("N");
  std::string neutral;
  for (std::uint16_t c : kNeutralSticks.channel) {
    neutral += (neutral.empty() ? "" : ",") + std::to_string(c);
  }
  auto* sticks_opt = app.add_option("--sticks", sticks_text,
                                    "Fixed channels C0,C1,C2,C3 (default: neutral " + neutral + ")")
                         ->type_name("C0,C1,C2,C3");
  auto* switch_opt =
      app.add_option("--switch", switch_text, "Fixed switch byte (default 0)")->type_name("BYTE");
  auto* script_opt =
      app.add_option("--script", script, "Play timed stick positions from FILE")->type_name("FILE");
  auto* keyboard_opt = app.add_flag("--keyboard", keyboard, "Steer the sticks from this terminal");
  auto* replay_opt =
      app.add_option("--replay", replay, "Send a recorded raw byte stream")->type_name("FILE");
  auto* record_opt =
      app.add_option("--record", record, "Save the raw bytes sent to FILE")->type_name("FILE");
  bool quiet_prompt = false;
  app.add_flag("--quiet-prompt", quiet_prompt,
               "Leave out the hint to type the COM number at the simulator's prompt (for launchers "
               "that type it, such as rcheli-run)");
  bool offline = false;
  auto* offline_opt = app.add_flag(
      "--offline", offline,
      "No port: write the frames to the --record file at once, as fast as they are made "
      "(fixed sticks also need --count)");
  offline_opt->needs(record_opt)->excludes(keyboard_opt)->excludes(replay_opt);
  std::string joystick;
  bool calibrate = false, list = false;
  auto* joystick_opt =
      app.add_option("--joystick", joystick,
                     "Read a USB transmitter in joystick mode, a simulator dongle or any "
                     "joystick (default: the calibrated one, else the first)")
          ->type_name("NAME|INDEX")
          ->expected(0, 1);
  auto* calibrate_opt =
      app.add_flag("--calibrate", calibrate,
                   "Calibrate a USB transmitter (pick it with --joystick) and save its mapping");
  auto* list_opt = app.add_flag("--list", list, "List the connected joysticks and exit");
  offline_opt->excludes(joystick_opt)->excludes(calibrate_opt)->excludes(list_opt);
  for (auto* other : {sticks_opt, switch_opt, script_opt, keyboard_opt, replay_opt}) {
    joystick_opt->excludes(other);
    calibrate_opt->excludes(other);
    list_opt->excludes(other);
  }
  list_opt->excludes(calibrate_opt)->excludes(joystick_opt);
  // For scripts (rcheli-run), so that the folder rule lives in one place.
  bool config_folder = false;
  auto* config_folder_opt =
      app.add_flag("--config-folder", config_folder,
                   "Print the per-user folder (COM links, transmitter.conf) and exit");
  for (auto* other : {sticks_opt, switch_opt, script_opt, keyboard_opt, replay_opt, record_opt,
                      offline_opt, joystick_opt, calibrate_opt, list_opt}) {
    config_folder_opt->excludes(other);
  }
  for (auto* other : {script_opt, keyboard_opt, replay_opt}) {
    sticks_opt->excludes(other);
    switch_opt->excludes(other);
  }
  script_opt->excludes(keyboard_opt)->excludes(replay_opt);
  keyboard_opt->excludes(replay_opt);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    const int status = app.exit(e);
    return status != 0 ? status : rcheli::output_status(std::cout, "rcheli-tx");
  } catch (const CLI::ParseError& e) {
    std::cerr << "rcheli-tx: " << e.what() << "\n\n" << app.help();
    return 2;
  }
  if (config_folder) {
    const std::optional<std::filesystem::path> folder = rcheli::config_dir();
    if (!folder) {
      std::cerr << "rcheli-tx: no home folder\n";
      return 1;
    }
    std::cout << folder->string() << "\n";
    return std::cout.flush() ? 0 : 1;
  }
  if (list) return list_joysticks(std::cout, std::cerr);
  if (calibrate) return calibrate_joystick(joystick, 0, std::cout, std::cerr, ::isatty(1) != 0);

  try {
    TransmitterOptions options;
    std::string joystick_note;
    std::unique_ptr<StickSource> source;
    int replay_fd = -1;
    double script_end = 0;
    try {
      if (!com.empty()) {
        options.com = static_cast<int>(parse_number(com, 255, "--com"));
        if (options.com == 0) throw std::invalid_argument("--com: COM numbers start at 1");
      }
      options.count = parse_number(count, UINT64_MAX, "--count");
      options.rate = rate;
      options.record = record;
      rcheli::TxSticks sticks = kNeutralSticks;
      if (!sticks_text.empty()) sticks.channel = parse_channels(sticks_text);
      if (!switch_text.empty()) {
        sticks.switches = static_cast<std::uint8_t>(parse_number(switch_text, 255, "--switch"));
      }
      if (!script.empty()) {
        std::ifstream in(script);
        if (!in) throw std::runtime_error("cannot read the script " + script);
        auto script_source = std::make_unique<ScriptSource>(parse_script(in, script));
        script_end = script_source->end_seconds();
        source = std::move(script_source);
      } else if (keyboard) {
        source = std::make_unique<KeyboardSource>(0);
      } else if (joystick_opt->count() > 0) {
        Result<OpenedJoystick> opened = open_joystick(joystick);
        if (!opened) {
          std::cerr << "rcheli-tx: " << opened.error() << "\n";
          return no_joystick_connected(opened.error()) ? kNoJoystickStatus : 1;
        }
        source = std::move(opened->source);
        joystick_note = opened->note;
      } else if (!replay.empty()) {
        replay_fd = open_replay(replay);
      } else {
        source = std::make_unique<FixedSource>(sticks);
      }
    } catch (const std::invalid_argument& e) {
      std::cerr << "rcheli-tx: " << e.what() << "\nRun with --help for more information.\n";
      return 2;
    }
    // A file size limit then fails the write, which is reported, instead of
    // ending the program unexplained.
    std::signal(SIGXFSZ, SIG_IGN);
    if (offline) {
      if (script.empty() && options.count == 0) {
        std::cerr << "rcheli-tx: --offline with fixed sticks needs --count N\n";
        return 2;
      }
      try {
        check_offline_length(script.empty() ? std::nullopt : std::optional<double>(script_end),
                             options.rate, options.count);
      } catch (const std::invalid_argument& e) {
        std::cerr << "rcheli-tx: " << e.what() << "\n";
        return 2;
      }
      RecordFile out(record);
      install_stop_signals();
      const std::uint64_t frames = record_offline(*source, options.rate, options.count, out);
      std::cerr << "rcheli-tx: " << frames << " frames written to " << record << "\n";
      return 0;
    }
    options.screen = ::isatty(2) != 0;

    install_stop_signals();
    Transmitter tx(options);
    std::cout << "COM" << tx.com() << std::endl;
    if (!std::cout) throw std::runtime_error("cannot write the COM number to standard output");
    std::cerr << "rcheli-tx: sending on COM" << tx.com() << " (" << tx.device() << " via "
              << rcheli::port_device_path(static_cast<std::uint32_t>(tx.com())) << ")";
    if (!quiet_prompt) std::cerr << "; type " << tx.com() << " at the simulator's prompt";
    std::cerr << "\n";
    if (keyboard) std::cerr << keyboard_help() << "\n";
    if (!joystick_note.empty()) std::cerr << "rcheli-tx: " << joystick_note << "\n";
    if (source) {
      tx.run(*source);
    } else {
      tx.replay(replay_fd, replay);
      ::close(replay_fd);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "rcheli-tx: " << e.what() << "\n";
    return 1;
  }
}
