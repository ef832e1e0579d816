// The server's settings: its JSON settings file (--config) and its command line. First byte 0:
// the rest is the file; otherwise the rest is the arguments, one a line. Either is read or
// refused with a reason.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "server/ServerOptions.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> args = {"sketchbloom-server"};
    static const std::string file = "/tmp/sb-fuzz-options-" + std::to_string(getpid()) + ".json";
    if (data[0] == 0) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << rest;
        args.push_back("--config");
        args.push_back(file);
    } else {
        while (!rest.empty()) {
            size_t nl = rest.find('\n');
            args.emplace_back(rest.substr(0, nl));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    auto parsed = sbserver::ParseServerOptions(static_cast<int>(argv.size()), argv.data());
    if (parsed.error.empty()) {
        const auto& o = parsed.options;
        FUZZ_CHECK(o.port >= 0 && o.port <= 65535);
        // 0 threads means "as many as workers and queue need".
        FUZZ_CHECK(o.httpThreads >= 0 && o.queue >= 0 && o.workers >= 0);
    }
    return 0;
}
