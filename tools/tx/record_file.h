// The file that --record saves the raw bytes sent to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace rcheli::tx {

// A file written through a small buffer, every write checked. Failures
// throw std::runtime_error naming the file and the reason ("cannot write
// the record file PATH: No space left on device").
class RecordFile {
 public:
  RecordFile() = default;  // none: writes are ignored
  explicit RecordFile(const std::filesystem::path& path);
  ~RecordFile();  // closes without reporting: call close() to know
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;

  bool is_open() const { return fd_ >= 0; }
  void write(const std::uint8_t* bytes, std::size_t size);
  void flush();
  // Writes what is buffered and closes the file, reporting any failure.
  void close();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace rcheli::tx
