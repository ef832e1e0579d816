/*
 * Records each incoming GET or POST, then answers it from a script looked up by method and route.
 * The test's thread changes scripts_ while httplib's threads run the handler, so both sides take
 * mutex_ around scripts_ and requests_, and the stop flag and the held count are atomics. A held
 * request polls its script until that changes or the server stops. Routes may be scripted before
 * or during client calls.
 */
#include "tests/support/FaultServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

namespace sbtest {
namespace {

// The sizes are compared first because std::equal reads b over the whole length of a. The unsigned
// char parameters matter: tolower is undefined for negative values, which a plain char can hold.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// A header sent with an empty value gives the same result as a missing one; HasHeader tells them
// apart.
std::string FaultServer::Request::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (SameName(k, name)) return v;
    return {};
}

bool FaultServer::Request::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](auto& h) { return SameName(h.first, name); });
}

// The caller holds mutex_ and must copy what it needs before letting go, since the pointer leads
// into scripts_. With just "/api/level" scripted, a request for "/api/level?page=2" misses on its
// target and then matches on its path.
const FaultServer::Script* FaultServer::Find(const std::string& method, const std::string& target,
                                             const std::string& path) const {
    auto it = scripts_.find({method, target});
    if (it == scripts_.end()) it = scripts_.find({method, path});
    return it == scripts_.end() ? nullptr : &it->second;
}

FaultServer::FaultServer() : server_(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Request recorded{req.method, req.path, req.target, {}, req.body};
        for (const auto& [k, v] : req.headers) recorded.headers.emplace_back(k, v);
        // A copy, so the answer can be built after the lock is released.
        std::optional<Script> script;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the lookup, so requests that end in a 404 are counted too.
            requests_.push_back(std::move(recorded));
            if (const Script* s = Find(req.method, req.target, req.path)) script = *s;
        }
        if (!script) {
            res.status = 404;
            res.set_content(R"({"statusCode":"404","messenger":"no such route"})",
                            "application/json");
            return;
        }
        if (script->hold) {
            // Raised after recording: a test that sees Hanging() go up will also find the request
            // in Requests().
            ++hanging_;
            // Held until released or the server stops: an event the test triggers, not a timer.
            while (!stopping_) {
                {
                    // The lock covers the lookup but not the sleep; otherwise Release could hardly
                    // get in.
                    std::lock_guard lock(mutex_);
                    // Looked up afresh each round, because Release changes the map and not the
                    // local copy. The answer still comes from that copy: a route held with 200 and
                    // then rescripted with Reply to 500 answers this request with 200.
                    const Script* s = Find(req.method, req.target, req.path);
                    if (!s || !s->hold) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            --hanging_;
            if (stopping_ || script->forever) return;
        }
        res.status = script->status;
        if (!script->location.empty()) res.set_header("Location", script->location);
        res.set_content(script->body, script->contentType.c_str());
    };
    // One request per connection: nothing idles in keep-alive, so stopping is immediate.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    // Binding here, before the thread starts, makes the port known when the constructor returns.
    // On failure the port is not positive, no thread starts and ok() is false.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ > 0) {
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Stopping before the loop runs would leave it running for ever: wait until it does.
        for (int i = 0; i < 5000 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FaultServer::~FaultServer() {
    // Set before stop and join: the listening thread waits for its handlers, and a held one leaves
    // its loop only through this flag or a changed script.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void FaultServer::Reply(const std::string& method, const std::string& path, int status,
                        std::string body, std::string contentType) {
    std::lock_guard lock(mutex_);
    scripts_[{method, path}] =
        Script{status, std::move(body), std::move(contentType), false, false};
}

void FaultServer::Redirect(const std::string& method, const std::string& route,
                           std::string location, int status) {
    std::lock_guard lock(mutex_);
    Script script{status, {}, "text/plain", false, false};
    script.location = std::move(location);
    scripts_[{method, route}] = std::move(script);
}

void FaultServer::Hang(const std::string& method, const std::string& route) {
    std::lock_guard lock(mutex_);
    // Status 0 is never sent, because the handler returns early for a script marked forever.
    scripts_[{method, route}] = Script{0, {}, {}, true, true};
}

void FaultServer::Hold(const std::string& method, const std::string& route, int status,
                       std::string body, std::string contentType) {
    std::lock_guard lock(mutex_);
    scripts_[{method, route}] =
        Script{status, std::move(body), std::move(contentType), true, false};
}

// The route must be spelled as it was in Hold: a script for a full target is not released by its
// path. Unknown routes and those set by Hang are left alone.
void FaultServer::Release(const std::string& method, const std::string& route) {
    std::lock_guard lock(mutex_);
    if (auto it = scripts_.find({method, route}); it != scripts_.end() && !it->second.forever)
        it->second.hold = false;
}

std::vector<FaultServer::Request> FaultServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Compares the path without its query, so "/api/level?page=1" and "/api/level?page=2" make 2 for
// "/api/level".
int FaultServer::Count(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(),
                      [&](const Request& r) { return r.method == method && r.path == path; }));
}

}  // namespace sbtest
