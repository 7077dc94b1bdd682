// How everything in this folder reports what can fail: a Result holds the
// value, or why there is none (a message for the pilot, unless a step says
// otherwise); the caller decides what to print. Nothing here throws.
//
//   Result<DeviceInfo> find(...) {
//     if (...) return Failure{"no joysticks connected"};
//     return device;
//   }
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace rcheli::tx {

template <typename E>
struct Failure {
  E error;
};
template <typename E>
Failure(E) -> Failure<E>;
Failure(const char*)->Failure<std::string>;  // a message as written

template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  template <typename G>
  Result(Failure<G> failure) : error_(std::move(failure.error)) {}

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const E& error() const { return error_; }  // empty while there is a value

 private:
  std::optional<T> value_;
  E error_{};
};

// For a step that gives nothing but success: `return {};`.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename G>
  Result(Failure<G> failure) : ok_(false), error_(std::move(failure.error)) {}

  explicit operator bool() const { return ok_; }
  const E& error() const { return error_; }

 private:
  bool ok_ = true;
  E error_{};
};

}  // namespace rcheli::tx
