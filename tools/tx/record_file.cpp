/*
 * Gathers bytes in memory and passes them to the file in larger pieces, so a failure may show only
 * at a later write, flush or close. The object owns its descriptor, and -1 means no file.
 * Destroying it or assigning over it does not flush, so close() has to come first for a complete
 * file.
 */
#include "tools/tx/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tools/tx/system_error.h"

namespace rcheli::tx {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

}  // namespace

RecordFile::RecordFile(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) throw system_error("cannot write the record file " + path.string());
  buffer_.reserve(kBufferBytes);
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

void RecordFile::write(const std::uint8_t* bytes, std::size_t size) {
  if (fd_ < 0) return;
  // Flushing comes before adding, so a block larger than kBufferBytes is still taken whole and the
  // vector grows for it.
  if (buffer_.size() + size > kBufferBytes) flush();
  buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void RecordFile::flush() {
  std::size_t done = 0;
  while (fd_ >= 0 && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the message.
      if (n == 0) errno = EIO;
      throw system_error("cannot write the record file " + path_.string());
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void RecordFile::close() {
  if (fd_ < 0) return;
  flush();
  // fd_ is cleared before the close, so the destructor cannot close the same number again after a
  // throw.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) {
    throw system_error("cannot write the record file " + path_.string());
  }
}

}  // namespace rcheli::tx
