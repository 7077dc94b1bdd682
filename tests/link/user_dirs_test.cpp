/*
 * Checks which folders config_dir and data_dir choose by running both through one table of XDG and
 * HOME values, set in the real environment for each row. An absolute XDG value wins, then an
 * absolute HOME, then the password database's home; relative and empty values count as unset.
 */
#include "link/user_dirs.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace rcheli {
namespace {

// Sets (or, for nullptr, unsets) an environment variable for the life of
// the object.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so it must outlive the object; string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer from getenv.
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // An empty old_ means the variable was unset before, which differs from set to an empty string.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The home the password database gives this user, as the folders fall back to.
std::optional<std::filesystem::path> database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') return std::nullopt;
  // The path copies the text, since a later getpwuid call may overwrite the entry.
  return std::filesystem::path(entry->pw_dir);
}

TEST(UserDirsTest, XdgWhenAbsoluteElseHomeElseThePasswordDatabase) {
  const std::optional<std::filesystem::path> db = database_home();
  const auto under_db = [&](const char* rest) -> std::optional<std::filesystem::path> {
    // Without a usable database home, the expected result is no folder at all.
    if (!db) return std::nullopt;
    return *db / rest;
  };
  struct Case {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    std::optional<std::filesystem::path> config;
    std::optional<std::filesystem::path> data;
  };
  const Case cases[] = {
      {"/tmp/xdg", "/home/pilot", "/tmp/xdg/rcheli", "/tmp/xdg/rcheli"},
      {"/tmp/xdg", nullptr, "/tmp/xdg/rcheli", "/tmp/xdg/rcheli"},
      {"relative/dir", "/home/pilot", "/home/pilot/.config/rcheli",
       "/home/pilot/.local/share/rcheli"},
      {"", "/home/pilot", "/home/pilot/.config/rcheli", "/home/pilot/.local/share/rcheli"},
      {nullptr, "/home/pilot", "/home/pilot/.config/rcheli", "/home/pilot/.local/share/rcheli"},
      {nullptr, nullptr, under_db(".config/rcheli"), under_db(".local/share/rcheli")},
      {"relative/dir", nullptr, under_db(".config/rcheli"), under_db(".local/share/rcheli")},
      {"", "", under_db(".config/rcheli"), under_db(".local/share/rcheli")},
      {nullptr, "relative/home", under_db(".config/rcheli"), under_db(".local/share/rcheli")},
  };
  for (const Case& c : cases) {
    const std::string label = std::string("XDG ") + (c.xdg ? c.xdg : "(unset)") + ", HOME " +
                              (c.home ? c.home : "(unset)");
    // HOME stays set for both checks, while each XDG variable is set only around its own.
    ScopedEnv home("HOME", c.home);
    {
      ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
      EXPECT_EQ(config_dir(), c.config) << label;
    }
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(data_dir(), c.data) << label;
  }
}

}  // namespace
}  // namespace rcheli
