#pragma once
// The captured log: every line the engine's log delivers while the services hub lives, for the
// support mail. Bounded: past kLimit lines the oldest go (a long session would otherwise grow
// without end). Lines are stored as delivered, with registered secrets already masked.
// Thread-safe (the log delivers from any thread).
#include <cstddef>
#include <string>
#include <vector>

namespace Qor {

class SaveLog {
public:
    static constexpr size_t kLimit = 5000;
    struct Logs {
        std::string condition;
        std::string stackTrace;
        int type = 3;  // 0 error, 2 warning, 3 log
        std::string dateTime;
    };
    static void AddLog(Logs log);
    static std::vector<Logs> GetLog();
    static void Clear();
};

}  // namespace Qor
