/*
 * Works out a desktop user's pictures directory from environment variables and the user-dirs.dirs
 * file. UserPicturesDirectory gets the home and configuration directories through the lookup it is
 * given, reads the file and lets ParseUserDirsEntry pick the entry out of its text. When the file
 * is missing or has no usable entry, the result is Pictures under home, or an empty path without a
 * home.
 */
#include "engine/platform/gallery/UserDirectories.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace eng {
namespace fs = std::filesystem;

EnvironmentLookup ProcessEnvironment() {
    return [](const std::string& name) {
        const char* v = std::getenv(name.c_str());
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        // Unset and empty look alike to the caller.
        return v ? std::string(v) : std::string();
    };
}

namespace {

std::string_view Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The file is shell syntax, but only KEY="value" lines are meaningful; backslash escapes any
// character inside the quotes.
std::optional<std::string> QuotedValue(std::string_view v) {
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == '\\' && i + 2 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

}  // namespace

std::optional<fs::path> ParseUserDirsEntry(std::string_view fileText, std::string_view key,
                                           const fs::path& home) {
    std::optional<fs::path> found;
    size_t pos = 0;
    while (pos <= fileText.size()) {
        size_t end = fileText.find('\n', pos);
        if (end == std::string_view::npos) end = fileText.size();
        std::string_view line = Trim(fileText.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != key) continue;
        auto value = QuotedValue(Trim(line.substr(eq + 1)));
        if (!value) continue;
        fs::path dir;
        if (value->rfind("$HOME", 0) == 0) {
            std::string rest = value->substr(5);
            if (!rest.empty() && rest[0] != '/') continue;  // "$HOMEX" is not under home
            if (home.empty()) continue;
            // relative_path drops the leading slash, since joining an absolute path would discard
            // home: with home /home/u, $HOME/Pics leaves /Pics and gives /home/u/Pics.
            dir = home / fs::path(rest).relative_path();
        } else if (!value->empty() && (*value)[0] == '/') {
            dir = *value;
        } else {
            continue;
        }
        dir = dir.lexically_normal();
        // A directory set to the home itself is switched off.
        if (!home.empty() &&
            (dir == home.lexically_normal() || dir == (home / "").lexically_normal())) {
            found.reset();
            continue;
        }
        found = dir;  // the last assignment wins, as in the shell
    }
    return found;
}

fs::path UserPicturesDirectory(const EnvironmentLookup& env) {
    fs::path home;
    // A relative HOME counts as none.
    if (std::string h = env("HOME"); !h.empty() && h[0] == '/') home = h;
    fs::path config;
    if (std::string x = env("XDG_CONFIG_HOME"); !x.empty() && x[0] == '/')
        config = x;
    else if (!home.empty())
        config = home / ".config";
    if (!config.empty()) {
        std::ifstream in(config / "user-dirs.dirs");
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            if (auto dir = ParseUserDirsEntry(text.str(), "XDG_PICTURES_DIR", home)) return *dir;
        }
    }
    // Without a home, only an absolute path in the file could have given a result.
    if (home.empty()) return {};
    return home / "Pictures";
}

}  // namespace eng
