#pragma once
// Every log line delivered while it lives, with its level; the console is quiet meanwhile.
//
//   sbtest::LogRecorder log;
//   ...
//   EXPECT_TRUE(log.Has(eng::LogLevel::Warning, "start-up goes on"));
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace sbtest {

class LogRecorder {
public:
    LogRecorder() {
        eng::Log::SetConsoleEnabled(false);
        id_ = eng::Log::AddReceiver([this](eng::LogLevel level, std::string_view line) {
            lines.push_back({level, std::string(line)});
        });
    }
    ~LogRecorder() {
        eng::Log::RemoveReceiver(id_);
        eng::Log::SetConsoleEnabled(true);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    bool Has(eng::LogLevel level, std::string_view text) const { return Count(level, text) > 0; }
    int Count(eng::LogLevel level, std::string_view text) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](auto& l) {
            return l.first == level && l.second.find(text) != std::string::npos;
        }));
    }
    std::vector<std::pair<eng::LogLevel, std::string>> lines;

private:
    int id_ = 0;
};

}  // namespace sbtest
