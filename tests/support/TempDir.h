#pragma once
// Scratch folders for tests: a new, empty folder under the system's temporary directory, made
// with mkdtemp so parallel test processes never share one.
//
//   sbtest::TempDir dir("sb-prefs");        // removed, with everything in it, at the end
//   WriteFile(dir.path() / "prefs.json");
//   auto root = sbtest::MakeTempDir("sb-e2e");   // just made; the caller decides when it goes
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace sbtest {

// A new folder "<tmp>/<prefix>-XXXXXX". A test cannot go on without one: aborts when none can
// be made.
inline std::filesystem::path MakeTempDir(std::string_view prefix = "sb-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "sb-test") : path_(MakeTempDir(prefix)) {}
    ~TempDir() {
        if (keep_) return;
        std::error_code ec;
        // A test may have taken the owner's rights away to make a folder unwritable.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }
    // Leaves the folder on disk, e.g. for a person to look at after a failure.
    void Keep() { keep_ = true; }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

}  // namespace sbtest
