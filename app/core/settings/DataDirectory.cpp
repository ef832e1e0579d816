#include "app/core/settings/DataDirectory.h"

#include <cstdlib>
#include <system_error>

#include "app/core/settings/DeploymentSettings.h"

namespace Qor {
namespace fs = std::filesystem;

namespace {
fs::path& Slot() {
    static fs::path current = DataDirectory::Default();
    return current;
}
}  // namespace

fs::path DataDirectory::Default() {
    // Only absolute values count, as the base-directory convention says.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return fs::path(xdg) / "sketchbloom";
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return fs::path(home) / ".local" / "share" / "sketchbloom";
    }
    return fs::current_path() / "sketchbloom-data";
}

const fs::path& DataDirectory::Current() {
    return Slot();
}

void DataDirectory::SetCurrent(fs::path dir) {
    // Absolute from here on: picture paths are stored whole and checked against it.
    std::error_code ec;
    if (!dir.empty() && dir.is_relative()) {
        auto absolute = fs::absolute(dir, ec);
        if (!ec) dir = absolute;
    }
    Slot() = dir.lexically_normal();
}

void DataDirectory::ApplyOption(int argc, const char* const* argv) {
    auto dir = FindOption(argc, argv, "data-dir");
    SetCurrent(dir && !dir->empty() ? fs::path(*dir) : Default());
}

}  // namespace Qor
