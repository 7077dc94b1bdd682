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

#include "link/stick_frame.h"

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
  // program ends or says nothing within 10 s.
  std::string first_line() {
    std::string line;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  void signal(int number) const { ::kill(pid_, number); }

  // Exit status (or 128 + signal), or nothing if still running after 15 s.
  std::optional<int> wait() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!status_ && std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return status_;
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

// Reads the next frame from the port, giving up after `seconds`.
inline std::optional<StickFrame> next_frame(PortHandle port, double seconds = 5.0) {
  StickFrameDecoder decoder;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < give_up) {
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

// Reads raw bytes from the port until `size` have come or `seconds` pass.
inline std::vector<std::uint8_t> read_bytes(PortHandle port, std::size_t size,
                                            double seconds = 5.0) {
  std::vector<std::uint8_t> bytes;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (bytes.size() < size && std::chrono::steady_clock::now() < give_up) {
    unsigned char buffer[256];
    std::uint32_t count = 0;
    read_port(port, &count, sizeof buffer, buffer);
    bytes.insert(bytes.end(), buffer, buffer + count);
    if (count == 0) wait_port(port, 50);
  }
  return bytes;
}

}  // namespace rcheli::test
