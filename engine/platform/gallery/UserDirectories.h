#pragma once
// Where a desktop user keeps their pictures: the XDG user-directory setting (the
// XDG_PICTURES_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs, or ~/.config/user-dirs.dirs), falling
// back to ~/Pictures. The environment is passed in, so tests point it at a temporary home.
//
//   auto pictures = eng::UserPicturesDirectory(eng::ProcessEnvironment());
//   if (pictures.empty()) ...   // no home directory at all
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// The value of an environment variable; empty when unset.
using EnvironmentLookup = std::function<std::string(const std::string& name)>;
EnvironmentLookup ProcessEnvironment();

// The directory of `key` (e.g. "XDG_PICTURES_DIR") in the text of a user-dirs.dirs file, with
// "$HOME" expanded and backslash escapes undone. None when the key is missing, its value is
// neither "$HOME/..." nor absolute, or it names the home directory itself (which the convention
// uses to switch a directory off).
std::optional<std::filesystem::path> ParseUserDirsEntry(std::string_view fileText,
                                                        std::string_view key,
                                                        const std::filesystem::path& home);

// The pictures directory; empty when there is no absolute $HOME to fall back on.
std::filesystem::path UserPicturesDirectory(const EnvironmentLookup& env);

}  // namespace eng
