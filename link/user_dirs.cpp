/*
 * Both public lookups share one path: user_dir tries the XDG variable, then home_dir, and passes
 * nullopt up when neither gives a base; nothing is cached, so each call reads the environment
 * afresh.
 */
#include "link/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace rcheli {
namespace {

// The value of `name` when it is an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> text(16384);  // the entry's strings; far more than any entry needs
  // A zero return alone is not enough: a user id without an entry also gives 0, with found left
  // null.
  if (::getpwuid_r(::getuid(), &entry, text.data(), text.size(), &found) != 0 || found == nullptr ||
      entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
    return std::nullopt;
  }
  // entry.pw_dir points into text, so the path must copy it before text is destroyed.
  return std::filesystem::path(entry.pw_dir);
}

// under_home must be relative, since operator/ drops the left side before an absolute path.
std::optional<std::filesystem::path> user_dir(const char* variable,
                                              const std::filesystem::path& under_home) {
  if (auto base = absolute_env(variable)) return *base / "rcheli";
  if (auto home = home_dir()) return *home / under_home / "rcheli";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_dir() {
  return user_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> data_dir() {
  return user_dir("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

}  // namespace rcheli
