#include "record/live_recorder.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "link/safe_files.h"
#include "link/user_dirs.h"
#include "record/flights_folder.h"

namespace rcheli {
namespace {

// The signals that end a program by default and that a user or a launcher
// sends to end the simulator.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// From the calling thread on (and every thread started after it) the
// ending signals wait for one thread, which finishes the recording and
// then lets the signal do what it would have done (end the program, after
// the serial port's own handler has put the line back).
void finish_on_ending_signals(LiveRecorder* recorder) {
  static std::once_flag once;
  std::call_once(once, [recorder] {
    const sigset_t set = ending_signals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    std::thread([recorder, set] {
      int signal_number = 0;
      while (sigwait(&set, &signal_number) != 0) {
      }
      recorder->finish();
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      raise(signal_number);
      // An ending signal that a handler of the program took without ending it.
      std::_Exit(128 + signal_number);
    }).detach();
  });
}

// `path` as a shell reads it: quoted unless every character is plain.
std::string shell_word(const std::string& path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_-./+=:,@%") == std::string::npos;
  if (plain) return path;
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool same_file(int fd, std::FILE* stream) {
  struct stat a {
  }, b{};
  return fd >= 0 && ::fstat(fd, &a) == 0 && ::fstat(fileno(stream), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool LiveRecorder::start(const RecordedMode& mode, const RecordChoice& choice, std::FILE* out,
                         std::FILE* err) {
  mode_ = mode;
  out_ = out;
  err_ = err;
  // A file-size limit or a reader that goes away shows as a write error
  // that is reported, not as a signal that ends the flight.
  signal(SIGXFSZ, SIG_IGN);
  std::string error;
  if (choice.file) {
    target_ = RecordingTarget::open(
        *choice.file,
        choice.force ? RecordingTarget::Create::kReplaceAny : RecordingTarget::Create::kReplace,
        &error);
    if (!target_) {
      std::fprintf(err, "rcheli: %s\n", error.c_str());
      return false;
    }
    // A recording on this program's standard output leaves the output to it.
    if (same_file(target_->fd(), out)) out_ = err;
  } else if (choice.flights_folder) {
    if (const auto data = data_dir()) {
      folder_ = flights_dir(*data);
    } else {
      std::fprintf(err,
                   "rcheli: no per-user data folder (HOME is not set); this flight is not "
                   "recorded\n");
    }
  }

  if (const char* path = std::getenv("RCHELI_STATE_LOG"); path != nullptr && *path != '\0') {
    state_log_ = open_log(path, false, &error);
    if (state_log_ == nullptr || !write_csv_header(state_log_, mode.free_flight)) {
      std::fprintf(err, "rcheli: cannot write the state log %s\n", error.c_str());
      return false;
    }
  }
  if (target_ || folder_ || state_log_ != nullptr) {
    signal(SIGPIPE, SIG_IGN);
    finish_on_ending_signals(this);
  }
  return true;
}

void LiveRecorder::begin() {
  began_ = true;
  const RecordingHeader header = recording_header(mode_);
  std::string error;
  if (target_) {
    const std::filesystem::path path = target_->path();
    writer_ = RecordingWriter::create(std::move(target_), header, &error);
    if (!writer_) {
      std::fprintf(err_, "rcheli: %s; this flight is not recorded\n", error.c_str());
      return;
    }
  } else if (folder_) {
    writer_ = start_flight_recording(*folder_, header, std::chrono::system_clock::now(), &error);
    if (!writer_) {
      std::fprintf(err_, "rcheli: %s; this flight is not recorded\n", error.c_str());
      return;
    }
  } else {
    return;
  }
  std::fprintf(out_, "Recording this flight to %s\n", writer_->path().c_str());
  std::fflush(out_);  // said now, not when the program ends
}

void LiveRecorder::tick(const StickFrame& frame, std::uint8_t flags, std::uint8_t aids,
                        double render_z, double time, const TickChanges& changes) {
  const std::lock_guard lock(mutex_);
  ++ticks_;
  if (!began_) begin();
  if (writer_) writer_->append(RecordedTick{0, frame, flags, aids, changes});
  if (state_log_ == nullptr || state_log_failed_) return;
  if (mode_.free_flight) {
    row_.format(ticks_, row_values(render_z), time);
  } else {
    row_.format(ticks_, row_values(render_z));
  }
  if (!row_.write(state_log_)) state_log_failed_ = true;
}

bool LiveRecorder::finish() {
  const std::lock_guard lock(mutex_);
  return finish_locked();
}

bool LiveRecorder::finish_locked() {
  began_ = true;  // no recording starts after this
  target_.reset();
  bool ok = true;
  if (writer_) {
    ok = writer_->close();
    const std::filesystem::path path = writer_->path();
    const std::uint64_t ticks = writer_->records();
    const bool stream = writer_->to_stream();
    writer_.reset();
    if (folder_) {
      prune_flights(*folder_, kKeptFlights, path, [this](const std::string& message) {
        std::fprintf(err_, "rcheli: %s\n", message.c_str());
      });
    }
    if (stream) {
      std::fprintf(out_, "Recorded %llu ticks of this flight to %s\n",
                   static_cast<unsigned long long>(ticks), path.c_str());
    } else if (ticks > 0) {
      std::fprintf(out_, "%s %s (%llu ticks); watch it again with: rcheli --replay %s\n",
                   ok ? "This flight is saved in" : "What was recorded of this flight is in",
                   path.c_str(), static_cast<unsigned long long>(ticks),
                   shell_word(path.string()).c_str());
    }
    std::fflush(out_);
  }
  if (state_log_ != nullptr) {
    if (std::fclose(state_log_) != 0 || state_log_failed_) {
      std::fprintf(err_, "rcheli: cannot write the state log\n");
      ok = false;
    }
    state_log_ = nullptr;
  }
  return ok;
}

}  // namespace rcheli
