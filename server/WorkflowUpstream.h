#pragma once
// A node-graph workflow service as an upstream. One generation is four calls:
//   POST {base}/upload/image   the client's PNG as multipart field "image"; answers its "name"
//                              (and "subfolder")
//   POST {base}/prompt         {"prompt": <graph>, "client_id": ...}; answers "prompt_id"
//   GET  {base}/history/{id}   polled until the entry for the id appears with its "outputs"
//   GET  {base}/view?filename=&subfolder=&type=   the first output picture's bytes
//
// The graph comes from a JSON file chosen by the operator. Only string values that are exactly
// one of the placeholders below are replaced, in the parsed tree, by JSON values, so a prompt
// can never add nodes or change any other input, whatever it contains:
//   "{{prompt}}"  the prompt (text)        "{{seed}}"  the seed (a number from 0 to 2^64-1)
//   "{{image}}"   the uploaded sketch's name
// and, from the pass settings (never from the client): "{{steps}}", "{{denoise}}", "{{cfg}}",
// "{{width}}", "{{height}}".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "server/Upstream.h"

namespace sbserver {

struct WorkflowSettings {
    std::string baseUrl;
    int timeoutSeconds = 120;   // for the whole generation, upload to picture
    double pollSeconds = 0.25;  // between history polls
};

class WorkflowUpstream final : public Upstream {
public:
    // `clock` measures the deadline and paces the polls; it must outlive the upstream.
    WorkflowUpstream(WorkflowSettings settings, eng::Clock& clock);
    const std::string& Url() const override { return settings_.baseUrl; }
    Generated Send(const Sketch& sketch, std::string_view prompt, int64_t seed,
                   const PassSettings& pass) override;

    // Empty when the graph can be used: an object holding each of "{{prompt}}", "{{seed}}" and
    // "{{image}}" at least once; otherwise what is wrong with it.
    static std::string CheckWorkflow(const nlohmann::json& graph);
    // The graph with the placeholders filled in.
    static nlohmann::json Fill(const nlohmann::json& graph, std::string_view prompt, int64_t seed,
                               const std::string& image, const PassSettings& pass);

    // What one history answer says about the workflow `id`.
    struct HistoryEntry {
        enum State { Pending, Done, Failed } state = Pending;
        struct Picture {
            std::string filename, subfolder, type;
        } picture;          // when Done
        std::string error;  // when Failed
    };
    static HistoryEntry ReadHistory(std::string_view body, const std::string& id);

private:
    WorkflowSettings settings_;
    eng::Clock& clock_;
    std::string origin_;
    std::string prefix_;
};

}  // namespace sbserver
