// Files the programs read and write where they are told to: never hanging
// on a FIFO that nobody writes or reads, never writing through a link
// planted in a log's place, never turning a FIFO or a device into a
// regular file, and a regular file replaced whole or not at all.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace rcheli {

// How long opening a FIFO waits for its other end: a script often starts
// the reader just before or after the writer.
inline constexpr std::chrono::milliseconds kFifoReaderWait{2000};

// Opens `path` for reading (O_CLOEXEC, blocking reads). A FIFO must have a
// writer within kFifoReaderWait; a folder is refused. Null with *error
// naming the file and saying why.
std::FILE* open_for_reading(const std::filesystem::path& path, std::string* error);

// Opens the FIFO at `path` for writing (O_CLOEXEC, blocking writes),
// waiting at most kFifoReaderWait for a reader. -1 with errno set; ENXIO:
// nobody opened it for reading.
int open_fifo_for_writing(const std::filesystem::path& path);

// Opens `path` for a log the program writes as it goes: a regular file is
// created (0644) or truncated, or with `append` added to; a FIFO waits for
// its reader as above; a character device that is not a terminal is written
// as it is. A symbolic link in its place is not followed, and a folder, a
// terminal, a socket or a block device is refused. Null with *error naming
// the file and saying why.
std::FILE* open_log(const std::filesystem::path& path, bool append, std::string* error);

// Writes `path` through `write`, which gets an open stream and says
// whether it wrote everything:
//   - a missing or regular file is written to a new temporary beside it
//     (mkostemp: made new, no link followed), synced and renamed over it,
//     so it is replaced whole or not at all; an existing file keeps its
//     permissions, a new one gets 0644;
//   - a link is followed to what it names and that is replaced the same way;
//   - a FIFO (with a reader) or a character device other than a terminal is
//     written in place: it stays what it is;
//   - anything else is refused.
// False with *error naming the file and saying why; no temporary is left.
bool replace_file(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& write,
                  std::string* error);

// The same for a file of the program's own, which is only ever a regular
// file: a missing or regular `path` is replaced whole as above; anything
// else (a link, a FIFO, a device, a folder) is refused and left as it is.
bool replace_regular_file(const std::filesystem::path& path,
                          const std::function<bool(std::FILE*)>& write, std::string* error);

}  // namespace rcheli
