/*
 * Passes log messages through one process-wide state whose single mutex guards the filter, the
 * receivers and the secrets. Write drops messages below the filter, masks secrets in the rest,
 * prints the line to standard error if enabled, then hands the same line to the receivers. Masking
 * covers only secrets already registered, so a token must be added before the first message that
 * holds it.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace eng {
namespace {

struct LogState {
    std::mutex mutex;
    LogLevel filter = LogLevel::Info;
    bool console = true;
    int nextId = 1;
    std::map<int, Log::Receiver> receivers;
    std::vector<std::string> secrets;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging may happen at exit
    return *state;
}

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

// The caller must hold the mutex. The search resumes three characters on, just past the inserted
// mask: with the secret "abcd", "xabcdy" becomes "x***y" and the search goes on at "y".
std::string RedactLocked(const LogState& s, std::string_view message) {
    std::string out(message);
    for (const auto& secret : s.secrets) {
        // An empty string matches at every position, so the inserted masks would keep this loop
        // running forever.
        if (secret.empty()) continue;
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
            out.replace(at, secret.size(), "***");
    }
    return out;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
    auto& s = State();
    std::vector<Receiver> receivers;
    std::string line;
    {
        std::lock_guard lock(s.mutex);
        if (level < s.filter) return;
        line = RedactLocked(s, message);
        if (s.console) std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.c_str());
        receivers.reserve(s.receivers.size());
        // These are copies, so a receiver removed while this call is under way may still get the
        // line.
        for (auto& [id, r] : s.receivers) receivers.push_back(r);
    }
    // Receivers run outside the lock so they may log themselves.
    for (auto& r : receivers) r(level, line);
}

void Log::SetFilter(LogLevel minimum) {
    std::lock_guard lock(State().mutex);
    State().filter = minimum;
}

LogLevel Log::Filter() {
    std::lock_guard lock(State().mutex);
    return State().filter;
}

int Log::AddReceiver(Receiver receiver) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Ids count up and are not reused after a removal, so the map's order is also the order of
    // registration.
    int id = s.nextId++;
    s.receivers.emplace(id, std::move(receiver));
    return id;
}

void Log::RemoveReceiver(int id) {
    std::lock_guard lock(State().mutex);
    State().receivers.erase(id);
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().console = enabled;
}

void Log::AddSecret(std::string secret) {
    if (secret.size() < 4) return;  // masking tiny strings would mangle ordinary text
    std::lock_guard lock(State().mutex);
    State().secrets.push_back(std::move(secret));
}

void Log::ClearSecrets() {
    std::lock_guard lock(State().mutex);
    State().secrets.clear();
}

std::string Log::Redact(std::string_view message) {
    std::lock_guard lock(State().mutex);
    return RedactLocked(State(), message);
}

}  // namespace eng
