/*
 * Pairs a temporary directory with a map of variables, seeded with HOME, that code under test
 * reads through a lookup function. Tests write settings below that home, edit the map to change
 * the environment, and read results back as raw bytes.
 */
#pragma once
// A temporary home for the gallery and share tests, and a fake environment pointing at it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/platform/gallery/UserDirectories.h"
#include "tests/support/TempDir.h"

namespace gallerytest {

class TempHome : public sbtest::TempDir {
public:
    TempHome() : TempDir("sb-gallery-test") { vars["HOME"] = path().string(); }

    // The lookup holds a pointer to this object, so the home must outlive whatever keeps it, and
    // later edits to vars show through. An unset name gives an empty string.
    eng::EnvironmentLookup Env() const {
        return [this](const std::string& name) {
            auto it = vars.find(name);
            return it == vars.end() ? std::string() : it->second;
        };
    }
    void Write(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::create_directories((path() / relative).parent_path());
        std::ofstream(path() / relative) << text;
    }

    std::map<std::string, std::string> vars;
};

// Binary mode keeps line endings as stored. A file that cannot be opened reads as empty.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace gallerytest
