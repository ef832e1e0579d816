#pragma once
// Where the application keeps its files (preference store, pictures): the `--data-dir DIR`
// option of every program, else $XDG_DATA_HOME/sketchbloom, else ~/.local/share/sketchbloom.
#include <filesystem>

namespace Qor {

class DataDirectory {
public:
    static std::filesystem::path Default();
    // The directory in force in this process: Default() until SetCurrent.
    static const std::filesystem::path& Current();
    static void SetCurrent(std::filesystem::path dir);
    // Takes `--data-dir DIR` from the arguments (Default() when absent) and makes it current.
    static void ApplyOption(int argc, const char* const* argv);
};

}  // namespace Qor
