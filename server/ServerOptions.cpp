/*
 * Builds the server's settings from the command line and optional JSON files. One table of options
 * holds each name, its help text and a setter that checks and stores a value; the file reader, the
 * argument parser and the usage text all work from it. Parsing goes over the arguments twice,
 * first for the settings files and then for the other options, so the command line wins wherever
 * it stands. Rules that involve several options are checked last, on the combined result. Errors
 * travel as texts, where an empty text means success. Two helpers work out thread counts that were
 * left at 0.
 */
#include "server/ServerOptions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace sbserver {

namespace {

// The table fills these fields by position. The name has no leading dashes, since the same name
// serves as a key in the settings file.
struct Option {
    const char* name;
    const char* arg;  // nullptr: a flag without value
    const char* help;
    // Applies a value; returns an error text or empty.
    std::function<std::string(ServerOptions&, const std::string&)> set;
};

// The setter keeps the member pointer and applies it to whichever ServerOptions it is given. It
// accepts any text, an empty one included, and a later value replaces an earlier one.
std::function<std::string(ServerOptions&, const std::string&)> Text(std::string ServerOptions::*m) {
    return [m](ServerOptions& o, const std::string& v) {
        o.*m = v;
        return std::string();
    };
}

// Both bounds are allowed values. The error text starts with "expects" because the callers put the
// option name in front of it.
std::function<std::string(ServerOptions&, const std::string&)> Int(int ServerOptions::*m, int lo,
                                                                   int hi) {
    return [m, lo, hi](ServerOptions& o, const std::string& v) {
        int x = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
        // from_chars stops at the first character it can't use, so comparing p with the end
        // rejects "80x". Empty text and values too large for int come back through ec. The field
        // is written only after all checks, so a refused value leaves it as it was.
        if (ec != std::errc() || p != v.data() + v.size() || x < lo || x > hi)
            return "expects a whole number from " + std::to_string(lo) + " to " +
                   std::to_string(hi) + ", not \"" + v + "\"";
        o.*m = x;
        return std::string();
    };
}

std::function<std::string(ServerOptions&, const std::string&)> Float(float ServerOptions::*m,
                                                                     float lo, float hi) {
    return [m, lo, hi](ServerOptions& o, const std::string& v) {
        float x = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
        // Written as a negated range test so that "nan", which from_chars accepts, is refused:
        // both of its comparisons are false.
        if (ec != std::errc() || p != v.data() + v.size() || !(x >= lo && x <= hi)) {
            // A stream prints a bound such as 0.05 in short form, where std::to_string would give
            // 0.050000.
            std::ostringstream s;
            s << "expects a number from " << lo << " to " << hi << ", not \"" << v << "\"";
            return s.str();
        }
        o.*m = x;
        return std::string();
    };
}

// Built on the first call and kept until the program ends, so pointers into it stay valid. The
// order of the entries is their order in the usage text.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"bind", "ADDR", "address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)",
         Text(&ServerOptions::bind)},
        {"port", "N", "port to listen on (default 8787; 0 picks a free one)",
         Int(&ServerOptions::port, 0, 65535)},
        {"data-dir", "DIR", "where the database lives (default ./sketchbloom-data)",
         Text(&ServerOptions::dataDir)},
        {"database", "URL",
         "postgresql://USER@HOST:PORT/DB to share one database between instances (default: "
         "SQLite in the data directory)",
         [](ServerOptions& o, const std::string& v) {
             // rfind with position 0 tests for a prefix. The message doesn't repeat the value,
             // which can contain a password.
             if (v.rfind("postgresql://", 0) != 0 && v.rfind("postgres://", 0) != 0)
                 return std::string("expects a postgresql:// URL");
             o.database = v;
             return std::string();
         }},
        {"generator", "builtin|forward", "how pictures are made (default builtin)",
         [](ServerOptions& o, const std::string& v) {
             if (v == "builtin")
                 o.generator = GeneratorKind::Builtin;
             else if (v == "forward")
                 o.generator = GeneratorKind::Forward;
             else
                 return "expects builtin or forward, not \"" + v + "\"";
             return std::string();
         }},
        {"forward-url", "URL",
         "base URL of an image service used by --generator forward; repeat for a pool",
         [](ServerOptions& o, const std::string& v) {
             if (v.empty()) return std::string("expects a URL");
             // Appends, so that repeating the option builds a pool. ParseServerOptions drops the
             // settings file's list before the first URL of the command line gets here.
             o.forwardUrls.push_back(v);
             return std::string();
         }},
        {"generator-settings", "FILE",
         "JSON file of the pool's services and the live and final pass settings",
         Text(&ServerOptions::generatorSettings)},
        {"forward-timeout", "SECONDS", "how long to wait for the img2img service (default 120)",
         Int(&ServerOptions::forwardTimeoutSeconds, 1, 3600)},
        {"forward-denoise", "X", "denoising strength sent to the img2img service (default 0.6)",
         Float(&ServerOptions::forwardDenoise, 0.0f, 1.0f)},
        {"forward-steps", "N", "sampling steps sent to the img2img service (default 20)",
         Int(&ServerOptions::forwardSteps, 1, 200)},
        {"forward-cfg-scale", "X", "guidance scale sent to the img2img service (default 7)",
         Float(&ServerOptions::forwardCfgScale, 0.0f, 50.0f)},
        {"workers", "N", "generator workers (default: one per core)",
         Int(&ServerOptions::workers, 0, 256)},
        {"queue", "N", "generation requests that may wait for a worker before 503 (default 64)",
         Int(&ServerOptions::queue, 0, 100000)},
        {"output-size", "N", "side of generated pictures in pixels (default 512)",
         Int(&ServerOptions::outputSize, 64, 2048)},
        {"jpeg-quality", "N", "quality of the JPEG answers (default 90)",
         Int(&ServerOptions::jpegQuality, 1, 100)},
        {"public-url", "URL",
         "base of catalogue picture links (default: the address the client connected to)",
         Text(&ServerOptions::publicUrl)},
        {"http-threads", "N", "requests answered at once (default: workers + queue + 16)",
         Int(&ServerOptions::httpThreads, 2, 4096)},
        {"request-timeout", "SECONDS",
         "time a request's headers and body have to arrive (default 10)",
         Float(&ServerOptions::requestTimeoutSeconds, 0.1f, 600.0f)},
        {"max-connections-per-address", "N",
         "open connections one client address may hold (default 64)",
         Int(&ServerOptions::maxConnectionsPerAddress, 1, 100000)},
        {"stop-timeout", "SECONDS",
         "how long SIGTERM waits for requests in flight before exiting (default 20)",
         Float(&ServerOptions::stopTimeoutSeconds, 0.0f, 3600.0f)},
        {"catalogue", "DIR", "catalogue seed folder (default: the checkout's assets/catalogue)",
         Text(&ServerOptions::catalogueDir)},
        {"sync", "full|normal",
         "full: fsync every commit (default); normal: survive process crashes only",
         [](ServerOptions& o, const std::string& v) {
             if (v == "full")
                 o.syncFull = true;
             else if (v == "normal")
                 o.syncFull = false;
             else
                 return "expects full or normal, not \"" + v + "\"";
             return std::string();
         }},
        {"token-ttl-days", "N", "days an access token stays valid (default 90)",
         Int(&ServerOptions::tokenTtlDays, 1, 36500)},
        {"refresh-rate", "SECONDS", "live render period handed out at login (default 0.5)",
         Float(&ServerOptions::refreshRate, 0.05f, 60.0f)},
        {"realtime-render", "N", "1 turns live rendering on in the application (default 1)",
         Int(&ServerOptions::realtimeRender, -1000, 1000)},
        {"custom-prompt-logic", "N",
         "0 shows the plain home title, else the prompt box (default 1)",
         Int(&ServerOptions::customPromptLogic, -1000, 1000)},
        {"home-tab", "N", "1 gives UX version 1 the recent tab (default 0)",
         Int(&ServerOptions::homeTab, -1000, 1000)},
        {"recap-time", "SECONDS", "length of the recap replay (default 5)",
         Int(&ServerOptions::recapTime, 0, 3600)},
        {"max-recap-frames", "N", "frame limit of the recap (default 30)",
         Int(&ServerOptions::maxRecapFrames, 0, 10000)},
        {"min-recap-frames", "N", "fewest frames for a recap (default 3)",
         Int(&ServerOptions::minRecapFrames, 0, 10000)},
        {"country-code", "CC", "country the location lookup reports, e.g. DE (default: unknown)",
         Text(&ServerOptions::countryCode)},
        {"country-name", "NAME", "country name the location lookup reports",
         Text(&ServerOptions::countryName)},
        {"prompt", "TEXT", "a suggested prompt; repeat for several (default: a built-in list)",
         [](ServerOptions& o, const std::string& v) {
             if (v.empty()) return std::string("expects a text");
             // Adds to the list like forward-url; the parser decides when the earlier entries are
             // dropped.
             o.prompts.push_back(v);
             return std::string();
         }},
    };
    return options;
}

// Compares the full name, case included, and returns nullptr for an unknown one. The caller
// doesn't own the result.
const Option* Find(std::string_view name) {
    for (const auto& o : Options())
        if (name == o.name) return &o;
    return nullptr;
}

// Applies settings one by one and stops at the first error, so opts may already be partly changed
// when a text is returned.
std::string ApplyFile(ServerOptions& opts, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the settings file " + path;
    std::stringstream buf;
    buf << in.rdbuf();
    // The last argument turns exceptions off: malformed or empty input gives a discarded value,
    // which the next test catches.
    nlohmann::json j = nlohmann::json::parse(buf.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return "the settings file " + path + " is not a JSON object";
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string key = it.key();
        // Lists are handled before the table lookup, because a table setter takes a single text.
        // Entries are appended, so a second settings file adds its prompts to those of the first.
        if (key == "prompts") {
            if (!it->is_array()) return path + ": prompts expects a list of texts";
            for (const auto& p : *it) {
                if (!p.is_string() || p.get<std::string>().empty())
                    return path + ": prompts expects a list of texts";
                opts.prompts.push_back(p.get<std::string>());
            }
            continue;
        }
        // A single URL given as plain text skips this branch and goes through the table entry
        // below.
        if (key == "forward-url" && it->is_array()) {
            for (const auto& u : *it) {
                if (!u.is_string() || u.get<std::string>().empty())
                    return path + ": forward-url expects a URL or a list of URLs";
                opts.forwardUrls.push_back(u.get<std::string>());
            }
            continue;
        }
        const Option* o = Find(key);
        // The table does know "prompt", but a file has to use the list "prompts", so the singular
        // is refused like an unknown key.
        if (!o || key == "prompt") return path + ": unknown setting \"" + key + "\"";
        // Numbers are turned back into text so that files and command line share the same checks.
        // 8787 and "8787" both work for port, while 512.0 becomes "512.0" and is refused by a
        // whole-number option. true, false and null are errors.
        std::string text;
        if (it->is_string())
            text = it->get<std::string>();
        else if (it->is_number())
            text = it->dump();
        else
            return path + ": " + key + " expects a text or a number";
        std::string err = o->set(opts, text);
        if (!err.empty()) return path + ": " + key + " " + err;
    }
    return {};
}

}  // namespace

// Needs argc to be at least 1, as argv[0] is skipped. The caller must look at error first: when it
// is set, options may be only partly filled.
ParsedOptions ParseServerOptions(int argc, const char* const* argv) {
    ParsedOptions out;
    std::vector<std::string> args(argv + 1, argv + argc);
    // The settings file first, so the command line can override any of its values.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool inlineValue = false;
        // Both "--config FILE" and "--config=FILE" are accepted; the prefix is 9 characters long,
        // so substr(9) is the path.
        if (a.rfind("--config=", 0) == 0) {
            value = a.substr(9);
            inlineValue = true;
        }
        if (a == "--config" || inlineValue) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    out.error = "--config expects a FILE";
                    return out;
                }
                value = args[++i];
            }
            // Several files are applied in the order given, a later one overriding single values
            // of an earlier one.
            out.error = ApplyFile(out.options, value);
            if (!out.error.empty()) return out;
        }
    }
    // Each flag marks that the list already belongs to the command line. With A and B in the file,
    // "--prompt C --prompt D" ends with C and D: the first use clears the list and the second only
    // adds.
    bool promptsFromCommandLine = false;
    bool urlsFromCommandLine = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // Parsing goes on after this, so a wrong option later on the line is still reported.
        if (a == "--help" || a == "-h") {
            out.options.help = true;
            continue;
        }
        if (a == "--events-summary") {
            out.options.eventsSummary = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            out.error = "unexpected argument \"" + a + "\" (see --help)";
            return out;
        }
        std::string name = a.substr(2), value;
        bool hasValue = false;
        // Splits at the first '=' only, so a URL value may contain more of them. "--port=" counts
        // as having a value, an empty one, and doesn't take the next argument.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "config") {
            // The first pass has loaded the file, so its name is only stepped over here; otherwise
            // it would be refused as an unexpected argument.
            if (!hasValue) ++i;
            continue;
        }
        const Option* o = Find(name);
        if (!o) {
            out.error = "unknown option --" + name + " (see --help)";
            return out;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                out.error = "--" + name + " expects " + o->arg;
                return out;
            }
            // Taken as it stands, even with a leading dash, which lets "--home-tab -1" work.
            value = args[++i];
        }
        // Prompts given on the command line replace those of the settings file.
        if (name == "prompt" && !promptsFromCommandLine) {
            // Has to happen before the setter runs below, or the new prompt would be lost with the
            // old ones.
            out.options.prompts.clear();
            promptsFromCommandLine = true;
        }
        // So do the services of the pool.
        if (name == "forward-url" && !urlsFromCommandLine) {
            out.options.forwardUrls.clear();
            urlsFromCommandLine = true;
        }
        std::string err = o->set(out.options, value);
        if (!err.empty()) {
            out.error = "--" + name + " " + err;
            return out;
        }
    }
    // These checks wait until all sources are merged, because the options may come in any order
    // and from different places. The first broken rule is the one reported. Asking for help waives
    // only the forward rule, and equal recap limits are allowed.
    const auto& o = out.options;
    if (o.generator == GeneratorKind::Forward && o.forwardUrls.empty() &&
        o.generatorSettings.empty() && !o.help)
        out.error = "--generator forward needs --forward-url (or --generator-settings)";
    else if (!o.publicUrl.empty() && o.publicUrl.rfind("http://", 0) != 0 &&
             o.publicUrl.rfind("https://", 0) != 0)
        out.error = "--public-url must start with http:// or https://";
    else if (o.minRecapFrames > o.maxRecapFrames)
        out.error = "--min-recap-frames must not be above --max-recap-frames";
    return out;
}

// hardware_concurrency may return 0 when the number of cores is unknown; the maximum with 1 keeps
// at least one worker.
int EffectiveWorkers(const ServerOptions& o) {
    return o.workers > 0 ? o.workers
                         : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Left at 0, the count covers the running requests, the waiting ones and 16 more: 4 workers and a
// queue of 64 give 84.
int EffectiveHttpThreads(const ServerOptions& o) {
    return o.httpThreads > 0 ? o.httpThreads : EffectiveWorkers(o) + o.queue + 16;
}

std::string ServerUsage() {
    std::ostringstream s;
    s << "usage: sketchbloom-server [options]\n\n"
         "The reference backend of Sketchbloom: login, catalogue, prompts, recap settings and\n"
         "picture generation over HTTP with JSON bodies.\n\noptions:\n";
    for (const auto& o : Options()) {
        std::string left = std::string("  --") + o.name + (o.arg ? std::string(" ") + o.arg : "");
        s << left;
        // Help starts at column 32. "  --port N" has 10 characters and gets 22 spaces, while "
        // --max-connections-per-address N" has 33, so its help moves to the next line.
        if (left.size() < 32)
            s << std::string(32 - left.size(), ' ');
        else
            s << "\n" << std::string(32, ' ');
        s << o.help << "\n";
    }
    // These three are handled by the parser itself and have no table entry, so their lines are
    // written by hand and must keep the same 32-column layout.
    s << "  --config FILE                 JSON settings file; keys are the option names above\n"
         "                                (\"prompts\" takes a list); the command line wins\n"
         "  --events-summary              print NAME COUNT per analytics event, most frequent\n"
         "                                first, from the database of --data-dir, and exit\n"
         "  --help                        this text\n";
    return s.str();
}

}  // namespace sbserver
