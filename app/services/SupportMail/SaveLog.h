#pragma once
// The captured log of the running process, for the support mail. Every line the engine log
// delivers (after its filter and its masking of registered secrets) is kept as a record; the
// oldest records go once the list holds MAX_ENTRIES or MAX_BYTES of text, so a long run cannot
// fill memory or the mail. Thread-safe: the engine log writes from workers too.
//
//   Qor::SaveLog::Capture();                 // once, when the services hub is created
//   auto logs = Qor::SaveLog::GetLog();      // a copy, oldest first
#include <cstddef>
#include <string>
#include <vector>

namespace Qor {

struct Logs {
    std::string condition;
    std::string stackTrace;
    int type = 3;  // 0 error, 1 assert, 2 warning, 3 log, 4 exception
    std::string dateTime;

    static void Describe(auto& v, auto& self) {
        v.Field("condition", self.condition);
        v.Field("stackTrace", self.stackTrace);
        v.Field("type", self.type);
        v.Field("dateTime", self.dateTime);
    }
};

class SaveLog {
public:
    static constexpr size_t MAX_ENTRIES = 4000;
    static constexpr size_t MAX_BYTES = 512 * 1024;

    // Registers the log receiver (once per process; later calls do nothing).
    static void Capture();
    static void AddLog(const Logs& log);
    static std::vector<Logs> GetLog();
    static void Clear();
};

}  // namespace Qor
