/*
 * Keeps the log lines in one process-wide deque guarded by one mutex. GetLog copies the whole
 * deque under the lock, so a caller can read its snapshot while other threads keep adding.
 */
#include "app/services/SaveLog.h"

#include <deque>
#include <mutex>

namespace Qor {

namespace {

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

std::deque<SaveLog::Logs>& List() {
    static std::deque<SaveLog::Logs> list;
    return list;
}

}  // namespace

void SaveLog::AddLog(Logs log) {
    std::lock_guard lock(Mutex());
    auto& list = List();
    if (list.size() >= kLimit) list.pop_front();
    list.push_back(std::move(log));
}

std::vector<SaveLog::Logs> SaveLog::GetLog() {
    std::lock_guard lock(Mutex());
    return {List().begin(), List().end()};
}

void SaveLog::Clear() {
    std::lock_guard lock(Mutex());
    List().clear();
}

}  // namespace Qor
