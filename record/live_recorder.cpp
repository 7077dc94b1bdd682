#include "record/live_recorder.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/user_dirs.h"
#include "record/flights_folder.h"

namespace rcheli {

bool LiveRecorder::start(const RecordedMode& mode, const RecordChoice& choice, std::FILE* out,
                         std::FILE* err) {
  mode_ = mode;
  const RecordingHeader header = recording_header(mode);
  // A file-size limit shows as a write error that is reported, not as a
  // signal that ends the flight.
  signal(SIGXFSZ, SIG_IGN);
  std::string error;
  if (choice.file) {
    writer_ =
        RecordingWriter::create(*choice.file, header, RecordingWriter::Create::kReplace, &error);
    if (!writer_) {
      std::fprintf(err, "rcheli: %s\n", error.c_str());
      return false;
    }
  } else if (choice.flights_folder) {
    if (const auto data = data_dir()) {
      writer_ = start_flight_recording(flights_dir(*data), header, std::chrono::system_clock::now(),
                                       &error);
    } else {
      error = "no per-user data folder (HOME is not set)";
    }
    if (!writer_) std::fprintf(err, "rcheli: %s; this flight is not recorded\n", error.c_str());
  }
  if (writer_) {
    std::fprintf(out, "Recording this flight to %s\n", writer_->path().c_str());
    std::fflush(out);  // said now, not when the program ends
  }

  if (const char* path = std::getenv("RCHELI_STATE_LOG"); path != nullptr && *path != '\0') {
    state_log_ = std::fopen(path, "w");
    if (state_log_ == nullptr || !write_csv_header(state_log_, mode.free_flight)) {
      std::fprintf(err, "rcheli: cannot write the state log %s: %s\n", path, std::strerror(errno));
      return false;
    }
  }
  return true;
}

void LiveRecorder::tick(const StickFrame& frame, std::uint8_t flags, std::uint8_t aids,
                        double render_z, double time) {
  ++ticks_;
  if (writer_) writer_->append(RecordedTick{0, frame, flags, aids});
  if (state_log_ == nullptr || state_log_failed_) return;
  if (mode_.free_flight) {
    row_.format(ticks_, row_values(render_z), time);
  } else {
    row_.format(ticks_, row_values(render_z));
  }
  if (!row_.write(state_log_)) state_log_failed_ = true;
}

bool LiveRecorder::finish() {
  bool ok = true;
  if (writer_) {
    ok = writer_->close();
    writer_.reset();
  }
  if (state_log_ != nullptr) {
    if (std::fclose(state_log_) != 0 || state_log_failed_) {
      std::fprintf(stderr, "rcheli: cannot write the state log\n");
      ok = false;
    }
    state_log_ = nullptr;
  }
  return ok;
}

}  // namespace rcheli
