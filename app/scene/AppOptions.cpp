/*
 * Turns the command line into an AppOptions value, driven by one table that pairs an option's name
 * with a function storing its value. ParseAppOptions looks the arguments up in that table and
 * returns at the first problem with a message in error. After the loop it checks options against
 * one another and settles the data directory. AppUsage prints the same table, and environment
 * variables come through the EnvLookup passed in.
 */
#include "app/scene/AppOptions.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Qor {

namespace {

std::string ParseSize(AppOptions& o, const std::string& v) {
    size_t x = v.find('x');
    if (x == std::string::npos) return "--size takes WIDTHxHEIGHT, e.g. 540x960";
    char* end = nullptr;
    long w = std::strtol(v.c_str(), &end, 10);
    // The first number must end exactly at the 'x': "540x960" stops at index 3 as required, while
    // "54ax960" stops at 2 and is refused. "x960" gets past this test with w = 0 and fails the
    // range check below, as does "540x" with h = 0.
    if (end != v.c_str() + x) return "--size takes WIDTHxHEIGHT, e.g. 540x960";
    long h = std::strtol(v.c_str() + x + 1, &end, 10);
    if (*end != '\0' || w < 16 || h < 16 || w > 8192 || h > 8192)
        return "--size: width and height must be between 16 and 8192";
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
    return {};
}

std::string ParseLevel(AppOptions& o, const std::string& v) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // strtol reads an empty text as 0 with nothing left over, so without the empty test it would
    // pass as level 0. A number too big for long is clamped and then fails the upper limit.
    if (v.empty() || *end != '\0' || n < 0 || n > 1000000)
        return "--level takes a catalogue level number, e.g. 3";
    o.level = static_cast<int>(n);
    return {};
}

// Table rows store the value first and then return this message through the comma operator, so
// after an error the options already hold the empty text.
std::string NonEmpty(const std::string& name, const std::string& v) {
    return v.empty() ? name + " needs a value" : std::string();
}

}  // namespace

const std::vector<AppOptionSpec>& AppOptionTable() {
    static const std::vector<AppOptionSpec> table = {
        {"--headless", "",
         "no window: render on a software surface (tests, automation, screenshots)",
         [](AppOptions& o, const std::string&) { return o.headless = true, std::string(); }},
        {"--data-dir", "DIR",
         "where the player record and pictures live (default $XDG_DATA_HOME/sketchbloom)",
         [](AppOptions& o, const std::string& v) {
             return o.dataDir = v, NonEmpty("--data-dir", v);
         }},
        {"--config", "FILE", "deployment settings file (backend URLs, keys)",
         [](AppOptions& o, const std::string& v) {
             return o.configFile = v, NonEmpty("--config", v);
         }},
        {"--script", "FILE",
         "play an input script at a fixed 1/60 s frame step, then quit (docs/SCRIPTING.md)",
         [](AppOptions& o, const std::string& v) {
             return o.scriptFile = v, NonEmpty("--script", v);
         }},
        {"--widgets", "", "show the widget gallery",
         [](AppOptions& o, const std::string&) { return o.widgets = true, std::string(); }},
        {"--canvas", "",
         "show the drawing playground: the canvas, the tool panel and the colour picker",
         [](AppOptions& o, const std::string&) { return o.canvas = true, std::string(); }},
        {"--level", "N", "start catalogue level N once logged in, instead of the first-run flow",
         ParseLevel},
        {"--prompt", "TEXT", "start a level with this typed prompt once logged in",
         [](AppOptions& o, const std::string& v) {
             o.prompt = v;
             return v.find_first_not_of(" \t\r\n") == std::string::npos
                        ? std::string("--prompt needs a text")
                        : std::string();
         }},
        {"--size", "WxH", "window or headless surface size in pixels (default 540x960)", ParseSize},
        {"--software", "", "draw the window with the software renderer",
         [](AppOptions& o, const std::string&) {
             return o.softwareRenderer = true, std::string();
         }},
        {"--help", "", "show this help",
         [](AppOptions& o, const std::string&) { return o.help = true, std::string(); }},
    };
    return table;
}

EnvLookup EnvFromProcess() {
    return [](const std::string& name) {
        const char* v = std::getenv(name.c_str());
        // getenv gives null for an unset variable, which must not reach the std::string
        // constructor. Unset and empty therefore look the same to callers.
        return v ? std::string(v) : std::string();
    };
}

std::string DefaultDataDir(const EnvLookup& env) {
    std::string xdg = env("XDG_DATA_HOME");
    // The base directory specification ignores relative paths.
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/sketchbloom";
    std::string home = env("HOME");
    // Without a home this is a relative path, which ParseAppOptions then resolves against the
    // working directory.
    if (home.empty()) return ".sketchbloom";
    return home + "/.local/share/sketchbloom";
}

ParsedOptions ParseAppOptions(const std::vector<std::string>& args, const EnvLookup& env) {
    ParsedOptions out;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        bool inlineValue = false;
        // Splits at the first '=' only, so "--prompt=a=b" yields the value "a=b".
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const AppOptionSpec* spec = nullptr;
        for (auto& s : AppOptionTable())
            if (s.name == arg) spec = &s;
        if (!spec) {
            out.error = "unknown option '" + args[i] + "'";
            return out;
        }
        if (spec->valueName.empty()) {
            // Tests the flag rather than the value, so "--headless=" is refused too.
            if (inlineValue) {
                out.error = spec->name + " takes no value";
                return out;
            }
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) {
                out.error = spec->name + " needs " + spec->valueName;
                return out;
            }
            // Takes the next argument as it stands, even one starting with "--", and steps past it
            // so the loop doesn't read it as an option.
            value = args[++i];
        }
        if (std::string err = spec->apply(out.options, value); !err.empty()) {
            out.error = err;
            return out;
        }
    }
    // Checked after the loop so the order of the two options doesn't matter. The level is an
    // optional, so level 0 counts as given.
    if (out.options.level && !out.options.prompt.empty()) {
        out.error = "--level and --prompt cannot be used together";
        return out;
    }
    if (out.options.dataDir.empty()) out.options.dataDir = DefaultDataDir(env);
    // Once, here: stored picture paths are absolute, and a relative directory would neither
    // match them nor survive a change of working directory.
    std::error_code ec;
    auto absolute = std::filesystem::absolute(out.options.dataDir, ec);
    // If the path can't be resolved, the directory stays as it was given.
    if (!ec) out.options.dataDir = absolute.lexically_normal().string();
    // Normalising keeps a trailing slash: "/data/x/" becomes "/data/x" here. The size test keeps
    // the root "/" from becoming empty.
    while (out.options.dataDir.size() > 1 && out.options.dataDir.back() == '/')
        out.options.dataDir.pop_back();
    return out;
}

std::string AppUsage() {
    std::string u = "usage: sketchbloom [options]\n\noptions:\n";
    for (auto& s : AppOptionTable()) {
        std::string left = "  " + s.name + (s.valueName.empty() ? "" : " " + s.valueName);
        // Help texts start at column 22: "  --size WxH" has 12 characters and gets 10 spaces. A
        // longer left part gets two spaces instead, so the texts don't touch.
        if (left.size() < 22)
            left.resize(22, ' ');
        else
            left += "  ";
        u += left + s.help + "\n";
    }
    return u;
}

}  // namespace Qor
