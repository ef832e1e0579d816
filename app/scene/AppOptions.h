#pragma once
// The application's command line. Each option is one row of a table (AppOptionTable), so adding
// an option is adding a field here and a row there; the usage text is made from the same table.
//
//   auto parsed = Qor::ParseAppOptions(args, Qor::EnvFromProcess());
//   if (!parsed.error.empty()) { std::cerr << parsed.error << "\n" << Qor::AppUsage(); return 2; }
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Qor {

struct AppOptions {
    bool headless = false;
    std::string dataDir;     // default: $XDG_DATA_HOME/sketchbloom or ~/.local/share/sketchbloom
    std::string configFile;  // deployment settings; empty: built-in defaults
    std::string scriptFile;  // input script to play (then quit)
    bool widgets = false;    // the widget gallery instead of the application
    bool canvas = false;     // the drawing playground instead of the application
    std::optional<int>
        level;           // start this catalogue level after login (instead of the first-run flow)
    std::string prompt;  // start a level with this typed prompt after login
    bool help = false;
    int width = 540, height = 960;  // window or headless surface, pixels
    bool softwareRenderer = false;
};

struct AppOptionSpec {
    std::string name;       // "--data-dir"
    std::string valueName;  // "DIR"; empty for a flag
    std::string help;
    // Applies the value; returns an error message, or empty on success.
    std::function<std::string(AppOptions&, const std::string& value)> apply;
};

const std::vector<AppOptionSpec>& AppOptionTable();

// Looks up an environment variable; empty when unset.
using EnvLookup = std::function<std::string(const std::string& name)>;
EnvLookup EnvFromProcess();

struct ParsedOptions {
    AppOptions options;
    std::string error;  // empty when the command line was understood
};

// args excludes the program name. Accepts "--name value" and "--name=value".
ParsedOptions ParseAppOptions(const std::vector<std::string>& args, const EnvLookup& env);
std::string DefaultDataDir(const EnvLookup& env);
std::string AppUsage();

}  // namespace Qor
