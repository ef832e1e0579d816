#pragma once
// A temporary home for the gallery and share tests, and a fake environment pointing at it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/platform/gallery/UserDirectories.h"

namespace gallerytest {

class TempHome {
public:
    TempHome() {
        char tmpl[] = "/tmp/sb-gallery-test-XXXXXX";
        path_ = mkdtemp(tmpl) ? tmpl : "";
        vars["HOME"] = path_.string();
    }
    ~TempHome() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    eng::EnvironmentLookup Env() const {
        return [this](const std::string& name) {
            auto it = vars.find(name);
            return it == vars.end() ? std::string() : it->second;
        };
    }
    void Write(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << text;
    }

    std::map<std::string, std::string> vars;

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace gallerytest
