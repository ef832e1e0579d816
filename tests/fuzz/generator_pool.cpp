// The generator pool's readers: the generator settings file (first byte 0), a workflow file
// with its placeholders filled (1), and a workflow service's history answer (any other). Each
// is read or refused with a reason; a filled workflow keeps its shape.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "server/GeneratorPool.h"
#include "server/ServerOptions.h"
#include "server/WorkflowUpstream.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// Counts the value itself plus everything nested in it. Keys are not counted, as iterating an
// object yields its values: {"a": [1, 2]} gives 1 + 1 + 2 = 4.
size_t Count(const nlohmann::json& j) {
    size_t n = 1;
    if (j.is_structured())
        for (const auto& c : j) n += Count(c);
    return n;
}

}  // namespace

// Empty input returns before the selecting byte is read. A single byte is valid and hands its
// reader an empty text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 0) {
        // The process id keeps parallel fuzzing processes from overwriting each other's file.
        static const std::string file =
            "/tmp/sb-fuzz-generators-" + std::to_string(getpid()) + ".json";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded below.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << rest;
        sbserver::ServerOptions options;
        options.forwardUrls = {"http://127.0.0.1:1"};
        auto loaded = sbserver::LoadGeneratorSettings(options, file);
        if (loaded.error.empty()) {
            const auto& p = loaded.settings.pool;
            FUZZ_CHECK(!loaded.settings.upstreams.empty());
            FUZZ_CHECK(p.live.steps >= 1 && p.live.steps <= 200);
            FUZZ_CHECK(p.complete.size >= 64 && p.complete.size <= 2048);
            FUZZ_CHECK(p.cooldownSeconds <= p.maxCooldownSeconds);
        }
    } else if (data[0] == 1) {
        // With exceptions turned off, malformed text gives a discarded value instead of a throw.
        auto graph = nlohmann::json::parse(rest, nullptr, false);
        if (!graph.is_discarded() && sbserver::WorkflowUpstream::CheckWorkflow(graph).empty()) {
            sbserver::PassSettings pass;
            // The texts carry quotes, braces and placeholders of their own. Pasted in as raw JSON
            // they could close a string and add nodes, which the counts below would reveal.
            auto filled = sbserver::WorkflowUpstream::Fill(graph, R"("}, "x": {"{{seed}}": 1})", -1,
                                                           "{{prompt}}", pass);
            FUZZ_CHECK(filled.size() == graph.size());
            FUZZ_CHECK(Count(filled) == Count(graph));
        }
    } else {
        auto entry = sbserver::WorkflowUpstream::ReadHistory(rest, "id-1");
        using E = sbserver::WorkflowUpstream::HistoryEntry;
        // Each check is an implication: a finished entry must name its picture, a failed one must
        // give a reason, and other states pass.
        FUZZ_CHECK(entry.state != E::Done || !entry.picture.filename.empty());
        FUZZ_CHECK(entry.state != E::Failed || !entry.error.empty());
    }
    return 0;
}
