// The per-user folders of rcheli, by the XDG base directory rules:
//
//   config_dir()  ${XDG_CONFIG_HOME:-$HOME/.config}/rcheli   port links, transmitter.conf
//   data_dir()    ${XDG_DATA_HOME:-$HOME/.local/share}/rcheli recordings
//
// The same rule for both: an XDG variable counts only when it holds an
// absolute path (unset, empty and relative values are skipped, as the XDG
// rules say). The home is HOME when that is an absolute path, otherwise the
// user's home in the password database, where a login shell would take it
// from. Nothing is created.
#pragma once

#include <filesystem>
#include <optional>

namespace rcheli {

// nullopt when no home can be found at all.
std::optional<std::filesystem::path> config_dir();
std::optional<std::filesystem::path> data_dir();

}  // namespace rcheli
