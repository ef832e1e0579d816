/*
 * Spreads generation requests over several image services and builds that pool from the options
 * and a JSON settings file. Generate asks Pick for the least busy service, calls its Send and
 * reports the outcome to Finish, going on to another service while the result is unavailable. A
 * failing service leaves the pool for a cooldown, after which one request at a time probes it. The
 * slot states are guarded by mutex_, which is not held during Send. BuildGeneratorPool runs
 * LoadGeneratorSettings first and makes the services only when no error came back.
 */
#include "server/GeneratorPool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/core/Log.h"
#include "server/ForwardGenerator.h"
#include "server/ServerOptions.h"
#include "server/WorkflowUpstream.h"

namespace sbserver {

GeneratorPool::GeneratorPool(std::vector<std::unique_ptr<Upstream>> upstreams,
                             PoolSettings settings, eng::Clock& clock)
    : settings_(std::move(settings)), clock_(clock) {
    // slots_ is filled here and keeps its size afterwards, so Generate can reach an upstream by
    // index without taking the lock.
    slots_.reserve(upstreams.size());
    for (auto& u : upstreams) {
        Slot s;
        s.upstream = std::move(u);
        slots_.push_back(std::move(s));
    }
}

// Returns the index of the chosen slot, or -1 when none is left, and sets probe for a slot that is
// out of the pool. An index returned must go to Finish once with the same probe flag, because the
// request is already counted here.
int GeneratorPool::Pick(const std::vector<bool>& tried, bool& probe) {
    std::lock_guard lock(mutex_);
    const double now = clock_.Now();
    int best = -1;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        const Slot& s = slots_[i];
        if (tried[i]) continue;
        // A service that is out is considered only after its cooldown and while no other probe
        // runs, so a dead one costs one request at a time.
        if (!s.inPool && (s.probing || now < s.outUntil)) continue;
        // Fewest requests in flight wins, then the one picked longest ago. With 2, 1 and 1 in
        // flight and lastPicked 5, 9 and 7, the third is taken.
        if (best < 0 || s.inFlight < slots_[best].inFlight ||
            (s.inFlight == slots_[best].inFlight && s.lastPicked < slots_[best].lastPicked))
            best = i;
    }
    if (best < 0) return -1;
    Slot& s = slots_[best];
    probe = !s.inPool;
    if (probe) s.probing = true;
    ++s.inFlight;
    s.lastPicked = ++picks_;
    return best;
}

void GeneratorPool::Finish(int index, bool probe, const Generated& result) {
    std::lock_guard lock(mutex_);
    Slot& s = slots_[index];
    --s.inFlight;
    if (probe) s.probing = false;
    const std::string& url = s.upstream->Url();
    // Any result but an upstream failure shows that the service works, so it returns to the pool
    // and its failure count starts over. That includes a late success of a request sent before the
    // service was taken out.
    if (!result.unavailable) {
        if (!s.inPool) eng::Log::Info("generator pool: " + url + " is back");
        s.inPool = true;
        s.outs = 0;
        return;
    }
    // A request sent before the service was taken out says nothing new about it.
    if (!s.inPool && !probe) return;
    ++s.outs;
    // The wait doubles with each counted failure: with cooldownSeconds 5 and maxCooldownSeconds 60
    // it is 5, 10, 20, 40 and then 60.
    double cooldown = std::min(settings_.maxCooldownSeconds,
                               settings_.cooldownSeconds * std::pow(2.0, s.outs - 1));
    s.inPool = false;
    s.outUntil = clock_.Now() + cooldown;
    std::ostringstream msg;
    msg << "generator pool: " << url << " is out for " << cooldown << " s: " << result.error;
    eng::Log::Warning(msg.str());
}

Generated GeneratorPool::Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) {
    const PassSettings& pass = sketch.live ? settings_.live : settings_.complete;
    // One more entry is set in each round, so a service is asked at most once per call and the
    // loop ends after slots_.size() rounds at the latest.
    std::vector<bool> tried(slots_.size(), false);
    Generated last;
    bool attempted = false;
    for (;;) {
        bool probe = false;
        int i = Pick(tried, probe);
        if (i < 0) break;
        tried[i] = true;
        attempted = true;
        Generated g;
        try {
            g = slots_[i].upstream->Send(sketch, prompt, seed, pass);
        } catch (...) {
            // Finish has to run here as well: without it inFlight would stay raised, and a probe
            // would leave probing set and block further probes. The exception then goes to the
            // caller and no other service is tried.
            Generated failed;
            failed.unavailable = true;
            failed.error = "the image service at " + slots_[i].upstream->Url() + " failed";
            Finish(i, probe, failed);
            throw;
        }
        Finish(i, probe, g);
        if (!g.unavailable) return g;
        last = std::move(g);
    }
    // When something was tried, the caller gets the last service's error; the general message is
    // for a call where Pick found nothing from the start.
    if (attempted) return last;
    Generated none;
    none.unavailable = true;
    none.error = "every image service is out after failures; try again in a moment";
    return none;
}

std::vector<GeneratorPool::State> GeneratorPool::States() const {
    std::lock_guard lock(mutex_);
    std::vector<State> out;
    for (const auto& s : slots_)
        out.push_back({s.upstream->Url(), s.inFlight, s.inPool, s.outUntil});
    return out;
}

namespace {

std::string ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    std::stringstream buf;
    buf << in.rdbuf();
    text = buf.str();
    return {};
}

// A number member within [lo, hi]; absent leaves `out` alone.
template <typename T>
std::string Number(const nlohmann::json& obj, const char* key, double lo, double hi, T& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    // The range is checked on the double before the conversion to T. A whole number must also be
    // written as one: 20.0 for steps is refused with "steps expects a whole number from 1 to 200".
    if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi) ||
        (std::is_integral_v<T> && !it->is_number_integer())) {
        std::ostringstream s;
        s << key << " expects " << (std::is_integral_v<T> ? "a whole number" : "a number")
          << " from " << lo << " to " << hi;
        return s.str();
    }
    out = it->get<T>();
    return {};
}

std::string Kind(const nlohmann::json& value, bool& workflow) {
    if (!value.is_string() || (value != "img2img" && value != "workflow"))
        return "kind expects \"img2img\" or \"workflow\"";
    workflow = value == "workflow";
    return {};
}

std::string ReadPass(const nlohmann::json& obj, PassSettings& pass, std::string& workflowFile) {
    if (!obj.is_object()) return "expects an object";
    // Unknown names are refused so that a misspelt setting does not silently keep its default.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string& k = it.key();
        if (k != "steps" && k != "denoising_strength" && k != "cfg_scale" && k != "size" &&
            k != "workflow")
            return "unknown setting \"" + k + "\"";
    }
    if (auto e = Number(obj, "steps", 1, 200, pass.steps); !e.empty()) return e;
    if (auto e = Number(obj, "denoising_strength", 0, 1, pass.denoisingStrength); !e.empty())
        return e;
    if (auto e = Number(obj, "cfg_scale", 0, 50, pass.cfgScale); !e.empty()) return e;
    if (auto e = Number(obj, "size", 64, 2048, pass.size); !e.empty()) return e;
    if (auto it = obj.find("workflow"); it != obj.end()) {
        if (!it->is_string() || it->get<std::string>().empty())
            return "workflow expects a file name";
        workflowFile = it->get<std::string>();
    }
    return {};
}

}  // namespace

// The options give the starting values and the file, when there is one, overrides them. On failure
// error is set and settings may be half filled, so error must be looked at first.
LoadedGeneratorSettings LoadGeneratorSettings(const ServerOptions& options,
                                              const std::string& path) {
    LoadedGeneratorSettings out;
    GeneratorSettings& g = out.settings;
    g.timeoutSeconds = options.forwardTimeoutSeconds;
    PassSettings defaults;
    defaults.steps = options.forwardSteps;
    defaults.denoisingStrength = options.forwardDenoise;
    defaults.cfgScale = options.forwardCfgScale;
    defaults.size = options.outputSize;
    // Both passes start from the same values. With 30 steps in the options and only live_generate
    // setting 8, the live pass uses 8 and the complete pass 30.
    g.pool.live = g.pool.complete = defaults;

    // Applies to the URLs from the options only; entries under upstreams carry their own kind.
    bool urlsAreWorkflows = false;
    std::string workflowFile, liveWorkflowFile, completeWorkflowFile;
    std::vector<UpstreamSpec> fileUpstreams;
    std::filesystem::path folder;
    if (!path.empty()) {
        auto fail = [&](const std::string& why) {
            out.error = "the generator settings file " + path + ": " + why;
            return out;
        };
        std::string text;
        if (auto e = ReadFile(path, text); !e.empty()) return fail("cannot be read");
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return fail("is not a JSON object");
        folder = std::filesystem::path(path).parent_path();
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            std::string e;
            if (k == "kind") {
                e = Kind(*it, urlsAreWorkflows);
            } else if (k == "upstreams") {
                if (!it->is_array()) e = "upstreams expects a list";
                // An empty list stands in for a value of the wrong type, so the loop is skipped
                // and the error set above survives.
                for (const auto& u : it->is_array() ? *it : nlohmann::json::array()) {
                    UpstreamSpec spec;
                    if (u.is_string()) {
                        spec.url = u.get<std::string>();
                    } else if (u.is_object() && u.contains("url") && u["url"].is_string()) {
                        spec.url = u["url"].get<std::string>();
                        for (auto m = u.begin(); m != u.end() && e.empty(); ++m) {
                            if (m.key() == "kind")
                                e = Kind(*m, spec.workflow);
                            else if (m.key() != "url")
                                e = "unknown upstream setting \"" + m.key() + "\"";
                        }
                    } else {
                        e = "upstreams expects URLs or {\"url\": ..., \"kind\": ...}";
                    }
                    if (e.empty()) e = ForwardGenerator::CheckUrl(spec.url);
                    if (!e.empty()) break;
                    fileUpstreams.push_back(spec);
                }
            } else if (k == "workflow") {
                if (!it->is_string() || it->get<std::string>().empty())
                    e = "workflow expects a file name";
                else
                    workflowFile = it->get<std::string>();
            } else if (k == "timeout") {
                e = Number(j, "timeout", 1, 3600, g.timeoutSeconds);
            } else if (k == "poll") {
                e = Number(j, "poll", 0.01, 60, g.pollSeconds);
            } else if (k == "cooldown") {
                e = Number(j, "cooldown", 0.1, 3600, g.pool.cooldownSeconds);
            } else if (k == "max-cooldown") {
                e = Number(j, "max-cooldown", 0.1, 86400, g.pool.maxCooldownSeconds);
            } else if (k == "live_generate" || k == "complete_generate") {
                bool live = k == "live_generate";
                e = ReadPass(*it, live ? g.pool.live : g.pool.complete,
                             live ? liveWorkflowFile : completeWorkflowFile);
                if (!e.empty()) e = k + ": " + e;
            } else {
                e = "unknown setting \"" + k + "\"";
            }
            if (!e.empty()) return fail(e);
        }
        // Compared after the loop, since either key may come first in the file, or be absent and
        // leave its default in force.
        if (g.pool.maxCooldownSeconds < g.pool.cooldownSeconds)
            return fail("max-cooldown must not be below cooldown");
    }
    // These are added after the file is read because its kind decides how they are called. A URL
    // named in both places becomes two upstreams.
    for (const auto& url : options.forwardUrls) {
        if (auto e = ForwardGenerator::CheckUrl(url); !e.empty()) {
            out.error = e + ": " + url;
            return out;
        }
        g.upstreams.push_back({url, urlsAreWorkflows});
    }
    g.upstreams.insert(g.upstreams.end(), fileUpstreams.begin(), fileUpstreams.end());

    // Workflow services need a graph for each pass.
    bool anyWorkflow = std::any_of(g.upstreams.begin(), g.upstreams.end(),
                                   [](const UpstreamSpec& u) { return u.workflow; });
    if (anyWorkflow) {
        // Each pass uses its own file or falls back to the common one, and both passes need a
        // graph as soon as one upstream is a workflow.
        for (bool live : {true, false}) {
            std::string file = live ? liveWorkflowFile : completeWorkflowFile;
            if (file.empty()) file = workflowFile;
            const char* pass = live ? "live_generate" : "complete_generate";
            if (file.empty()) {
                out.error = std::string("workflow upstreams need a \"workflow\" file for ") + pass +
                            " in the generator settings file";
                return out;
            }
            std::filesystem::path p(file);
            // Relative names count from the folder of the settings file, not from the working
            // directory: "flows/live.json" named in "conf/gen.json" is read from
            // "conf/flows/live.json".
            if (p.is_relative()) p = folder / p;
            std::string text;
            if (auto e = ReadFile(p.string(), text); !e.empty()) {
                out.error = "the workflow file " + e;
                return out;
            }
            auto graph = nlohmann::json::parse(text, nullptr, false);
            if (auto e = graph.is_discarded() ? std::string("is not JSON")
                                              : WorkflowUpstream::CheckWorkflow(graph);
                !e.empty()) {
                out.error = "the workflow file " + p.string() + ": " + e;
                return out;
            }
            (live ? g.pool.live : g.pool.complete).workflow =
                std::make_shared<const nlohmann::json>(std::move(graph));
        }
    }
    return out;
}

BuiltGenerator BuildGeneratorPool(const ServerOptions& options, eng::Clock& clock) {
    BuiltGenerator out;
    auto loaded = LoadGeneratorSettings(options, options.generatorSettings);
    if (!loaded.error.empty()) {
        out.error = loaded.error;
        return out;
    }
    const GeneratorSettings& g = loaded.settings;
    if (g.upstreams.empty()) {
        out.error =
            "--generator forward needs --forward-url or upstreams in the generator settings";
        return out;
    }
    std::vector<std::unique_ptr<Upstream>> upstreams;
    // For a ForwardGenerator only the URL and the timeout are set: the pool calls Send with the
    // settings of the pass, so its own steps, strength, scale and size are not used.
    for (const auto& u : g.upstreams) {
        if (u.workflow)
            upstreams.push_back(std::make_unique<WorkflowUpstream>(
                WorkflowSettings{u.url, g.timeoutSeconds, g.pollSeconds}, clock));
        else
            upstreams.push_back(
                std::make_unique<ForwardGenerator>(ForwardSettings{u.url, g.timeoutSeconds}));
    }
    std::string list;
    for (const auto& u : g.upstreams)
        list += (list.empty() ? "" : ", ") + u.url + (u.workflow ? " (workflow)" : "");
    eng::Log::Info("generator pool: " + list);
    out.generator = std::make_unique<GeneratorPool>(std::move(upstreams), g.pool, clock);
    return out;
}

}  // namespace sbserver
