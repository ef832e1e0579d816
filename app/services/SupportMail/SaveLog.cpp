/*
 * Keeps the process's log lines in one shared list behind a mutex: the receiver registered by
 * Capture turns each line into a record, AddLog trims the list, and GetLog copies it out.
 */
#include "app/services/SupportMail/SaveLog.h"

#include <ctime>
#include <deque>
#include <mutex>

#include "engine/core/Log.h"

namespace Qor {
namespace {

struct Store {
    std::mutex mutex;
    std::deque<Logs> logs;
    size_t bytes = 0;
    bool capturing = false;
};

Store& TheStore() {
    static Store store;
    return store;
}

std::string LocalNowText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

int TypeOf(eng::LogLevel level) {
    switch (level) {
        case eng::LogLevel::Error:
            return 0;
        case eng::LogLevel::Warning:
            return 2;
        default:
            return 3;
    }
}

}  // namespace

void SaveLog::Capture() {
    Store& s = TheStore();
    {
        // The lock ends before the receiver is registered, since the receiver takes the same mutex
        // in AddLog.
        std::lock_guard lock(s.mutex);
        if (s.capturing) return;
        s.capturing = true;
    }
    eng::Log::AddReceiver([](eng::LogLevel level, std::string_view line) {
        AddLog({std::string(line), {}, TypeOf(level), LocalNowText()});
    });
}

void SaveLog::AddLog(const Logs& log) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.logs.push_back(log);
    s.bytes += log.condition.size() + log.stackTrace.size();
    // Oldest records go until both limits hold: with short lines, record 4001 pushes out the
    // first. A single record over 524288 bytes removes everything, itself included. Adding and
    // removing must count the same two texts, or bytes drifts.
    while (!s.logs.empty() && (s.logs.size() > MAX_ENTRIES || s.bytes > MAX_BYTES)) {
        s.bytes -= s.logs.front().condition.size() + s.logs.front().stackTrace.size();
        s.logs.pop_front();
    }
}

std::vector<Logs> SaveLog::GetLog() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return {s.logs.begin(), s.logs.end()};
}

void SaveLog::Clear() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.logs.clear();
    s.bytes = 0;
}

}  // namespace Qor
