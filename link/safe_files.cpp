/*
 * Gives callers stdio streams on a path after checking what kind of thing the path holds.
 * Descriptors are mostly opened non-blocking, so that the open itself cannot hang, checked, and
 * switched to blocking before stdio takes them. The two replacing functions look at the path with
 * lstat and hand regular or missing files to replace_regular, which writes a temporary and renames
 * it; FIFOs and character devices go through open_in_place and write_to instead. Failures come
 * back as a false or null result with a message starting with the path, except in
 * open_fifo_for_writing, which leaves errno for its caller to word.
 */
#include "link/safe_files.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace rcheli {
namespace {

constexpr int kFifoRetryMs = 20;  // between attempts to find a FIFO's reader

// The words carry their article because callers splice them in after "it is " or "a link to ".
std::string what_it_is(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  return "not a file";
}

// Once O_NONBLOCK has done its work at open, it has to go: a stdio stream on a non-blocking
// descriptor would fail with EAGAIN whenever a pipe is full or empty.
void set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

std::string failure(const std::filesystem::path& path, const std::string& why) {
  return path.string() + ": " + why;
}

// A FIFO or a character device, opened to be written in place; -1 with
// *error set.
int open_in_place(const std::filesystem::path& path, const struct stat& st, std::string* error) {
  if (S_ISFIFO(st.st_mode)) {
    const int fd = open_fifo_for_writing(path);
    if (fd < 0) {
      *error = failure(path, errno == ENXIO ? std::string("a FIFO that nobody reads")
                                            : std::string(std::strerror(errno)));
    }
    return fd;
  }
  // O_NOCTTY matters here because the path may turn out to be a terminal, which must not become
  // the controlling terminal before isatty can refuse it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = failure(path, std::strerror(errno));
    return -1;
  }
  if (::isatty(fd)) {
    ::close(fd);
    *error = failure(path, "a terminal, not a file to write to");
    return -1;
  }
  set_blocking(fd);
  return fd;
}

// Writes through `write` to the open descriptor `fd` (taken over). False
// with *error set.
bool write_to(int fd, const std::filesystem::path& path,
              const std::function<bool(std::FILE*)>& write, bool sync, std::string* error) {
  // From here the stream owns fd and fclose closes it; when fdopen fails there is no stream, so fd
  // is closed directly. Either way the caller must not touch fd again.
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    *error = failure(path, std::strerror(errno));
    ::close(fd);
    return false;
  }
  bool ok = write(out);
  // Keeps the errno of the first failure, since the fclose below may overwrite it. A callback that
  // returns false with errno at 0 is reported as EIO.
  int saved = ok ? 0 : (errno != 0 ? errno : EIO);
  if (ok && std::fflush(out) != 0) ok = false, saved = errno;
  // Must follow fflush: fsync covers what the kernel holds, not bytes still in the stdio buffer.
  if (ok && sync && ::fsync(fd) != 0) ok = false, saved = errno;
  // The close runs even after a failure, to free the descriptor, but its own error counts only if
  // nothing failed earlier.
  if (std::fclose(out) != 0 && ok) ok = false, saved = errno;
  if (!ok) *error = failure(path, std::string("cannot write: ") + std::strerror(saved));
  return ok;
}

bool replace_regular(const std::filesystem::path& path, const struct stat* existing,
                     const std::function<bool(std::FILE*)>& write, std::string* error) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // For "logs/a.txt" the template is "logs/.a.txt.XXXXXX". Staying in the same folder keeps the
  // rename within one file system, where it swaps the name in one step.
  std::string temporary = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = failure(
        path, std::string("cannot make a temporary file beside it: ") + std::strerror(errno));
    return false;
  }
  ::fchmod(fd, existing != nullptr ? (existing->st_mode & 07777) : 0644);
  if (!write_to(fd, path, write, true, error)) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Only over the file looked at, or over nothing: whatever took its place
  // meanwhile is left alone.
  struct stat now {};
  const bool there = ::lstat(path.c_str(), &now) == 0;
  // Device and inode together identify a file, so another file put under the same name is noticed.
  // With no existing file, the name must still be free.
  const bool same = existing != nullptr
                        ? there && now.st_dev == existing->st_dev && now.st_ino == existing->st_ino
                        : !there;
  if (!same) {
    ::unlink(temporary.c_str());
    *error = failure(path, "it changed while it was written; left as it is");
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = failure(path, std::strerror(errno));
    ::unlink(temporary.c_str());
    return false;
  }
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);  // the new name survives a power cut; best effort
    ::close(folder);
  }
  return true;
}

}  // namespace

// Opening a FIFO write-only with O_NONBLOCK fails with ENXIO while it has no reader, so that error
// alone is retried. With a 2000 ms wait and 20 ms pauses that is about 100 attempts, and at least
// one is made.
int open_fifo_for_writing(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + kFifoReaderWait;
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      set_blocking(fd);
      return fd;
    }
    if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return -1;
    ::poll(nullptr, 0, kFifoRetryMs);
  }
}

std::FILE* open_for_reading(const std::filesystem::path& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = failure(path, std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  // st starts zeroed, so after a failed fstat S_ISDIR is false and the message takes the errno
  // text.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = failure(path, S_ISDIR(st.st_mode) ? "a folder" : std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  if (S_ISFIFO(st.st_mode)) {
    // Until a writer comes, a FIFO has nothing to poll for.
    pollfd in{fd, POLLIN, 0};
    int ready;
    do {
      // A non-blocking read open of a FIFO succeeds without a writer, so the waiting is done here.
      // Poll returns once bytes are queued or a writer has come and closed again; the latter gives
      // an empty stream.
      ready = ::poll(&in, 1, static_cast<int>(kFifoReaderWait.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      *error = failure(path, "a FIFO that nobody writes");
      ::close(fd);
      return nullptr;
    }
  }
  set_blocking(fd);
  std::FILE* in = ::fdopen(fd, "rb");
  if (in == nullptr) {
    *error = failure(path, std::strerror(errno));
    ::close(fd);
  }
  return in;
}

std::FILE* open_log(const std::filesystem::path& path, bool append, std::string* error) {
  struct stat st {};
  int fd = -1;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *error = failure(path, std::strerror(errno));
      return nullptr;
    }
    // O_EXCL makes this fail if anything, even a link, has appeared under the name since lstat.
    fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      *error = failure(path, std::strerror(errno));
      return nullptr;
    }
  } else if (S_ISREG(st.st_mode)) {
    // Non-blocking until it is known to be the regular file looked at.
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
                                  (append ? O_APPEND : 0));
    struct stat held {};
    // The truncation comes last, after the identity check, which is why the open has no O_TRUNC: a
    // file swapped in meanwhile is not emptied.
    if (fd < 0 || ::fstat(fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino ||
        (!append && ::ftruncate(fd, 0) != 0)) {
      *error = failure(path, fd < 0 ? std::strerror(errno) : "it changed while it was opened");
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    set_blocking(fd);
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    fd = open_in_place(path, st, error);
    if (fd < 0) return nullptr;
  } else {
    *error =
        failure(path, "it is " + what_it_is(st) + (S_ISLNK(st.st_mode) ? ", not followed" : ""));
    return nullptr;
  }
  // In fdopen, "w" does not truncate; a regular file was already emptied by ftruncate above.
  std::FILE* out = ::fdopen(fd, append ? "a" : "w");
  if (out == nullptr) {
    *error = failure(path, std::strerror(errno));
    ::close(fd);
  }
  return out;
}

bool replace_file(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& write,
                  std::string* error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *error = failure(path, std::strerror(errno));
      return false;
    }
    return replace_regular(path, nullptr, write, error);
  }
  if (S_ISLNK(st.st_mode)) {
    // What it names (/dev/stdout names a pipe through /proc/self/fd/1).
    if (::stat(path.c_str(), &st) != 0) {
      *error = failure(
          path, std::string("a link to nothing that can be written: ") + std::strerror(errno));
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      std::error_code ec;
      // Resolving the link puts the temporary beside the real file and renames over that, so the
      // link itself stays. The lstat that follows refreshes st with the inode replace_regular will
      // compare against.
      const std::filesystem::path target = std::filesystem::canonical(path, ec);
      if (ec || ::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = failure(path, "the file it links to cannot be found");
        return false;
      }
      return replace_regular(target, &st, write, error);
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
      *error = failure(path, "a link to " + what_it_is(st) + ", not to a file");
      return false;
    }
  } else if (S_ISREG(st.st_mode)) {
    return replace_regular(path, &st, write, error);
  }
  // For a link, st now describes its target, so this covers FIFOs and devices named directly or
  // through a link. They are written without fsync, which pipes do not support.
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    const int fd = open_in_place(path, st, error);
    return fd >= 0 && write_to(fd, path, write, false, error);
  }
  *error = failure(path, "it is " + what_it_is(st) + ", not a file");
  return false;
}

bool replace_regular_file(const std::filesystem::path& path,
                          const std::function<bool(std::FILE*)>& write, std::string* error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *error = failure(path, std::strerror(errno));
      return false;
    }
    return replace_regular(path, nullptr, write, error);
  }
  // lstat describes a link itself, so even a link to a regular file is refused here, unlike in
  // replace_file.
  if (!S_ISREG(st.st_mode)) {
    *error = failure(path, "it is " + what_it_is(st) + ", not a file");
    return false;
  }
  return replace_regular(path, &st, write, error);
}

}  // namespace rcheli
