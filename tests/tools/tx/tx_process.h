// Runs rcheli-tx as a child process for end-to-end tests: standard output
// and standard error go to pipes, standard input is /dev/null or a given
// descriptor (a pseudo-terminal for keyboard tests); standard error may go
// to a given descriptor instead (a terminal, for the status line).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "link/stick_frame.h"
#include "tests/support/deadline.h"

extern char** environ;

namespace rcheli::test {

class TxProcess {
 public:
  explicit TxProcess(const std::vector<std::string>& args, int stdin_fd = -1, int stderr_fd = -1) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, stderr_fd >= 0 ? stderr_fd : err[1], 2);
    std::vector<std::string> argv_text = {RCHELI_TX_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed =
        ::posix_spawn(&pid_, RCHELI_TX_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (failed != 0) throw std::runtime_error("cannot start rcheli-tx");
  }
  ~TxProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }
  TxProcess(const TxProcess&) = delete;
  TxProcess& operator=(const TxProcess&) = delete;

  // The first line on standard output, without its newline; empty when the
  // program ends or says nothing before the deadline.
  std::string first_line() {
    std::string line;
    const Deadline deadline;
    while (!deadline.passed()) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, deadline.left_ms()) <= 0) continue;
      char c;
      if (::read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  void signal(int number) const { ::kill(pid_, number); }

  // Exit status (or 128 + signal), or nothing if still running at the deadline.
  std::optional<int> wait() {
    const Deadline deadline;
    while (!ended() && !deadline.passed()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }

  // Whether it has ended, without waiting.
  bool ended() {
    int status = 0;
    if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_.has_value();
  }

  // All of standard error (call after wait()).
  std::string error_text() const {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::optional<int> status_;
};

// Reads the next frame from the port, giving up at `deadline` (by default
// the tests' deadline).
inline std::optional<StickFrame> next_frame(PortHandle port, const Deadline& deadline = {}) {
  StickFrameDecoder decoder;
  while (!deadline.passed()) {
    unsigned char byte;
    std::uint32_t count = 0;
    read_port(port, &count, 1, &byte);
    StickFrame frame{};
    if (count == 1) {
      if (decoder.feed(byte, &frame)) return frame;
      continue;
    }
    if (wait_port(port, 50) < 0) decoder = StickFrameDecoder();
  }
  return std::nullopt;
}

// Reads raw bytes from the port until `size` have come or the deadline passes.
inline std::vector<std::uint8_t> read_bytes(PortHandle port, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  const Deadline deadline;
  while (bytes.size() < size && !deadline.passed()) {
    unsigned char buffer[256];
    std::uint32_t count = 0;
    read_port(port, &count, sizeof buffer, buffer);
    bytes.insert(bytes.end(), buffer, buffer + count);
    if (count == 0) wait_port(port, 50);
  }
  return bytes;
}

}  // namespace rcheli::test
