#pragma once
// Shared bits of the async tests: a frame loop on a manual clock and a log recorder.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace asynctest {

// Lines logged while it lives, with their level.
class LogRecorder {
public:
    LogRecorder() {
        eng::Log::SetConsoleEnabled(false);
        id_ = eng::Log::AddReceiver([this](eng::LogLevel level, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines.push_back({level, std::string(line)});
        });
    }
    ~LogRecorder() {
        eng::Log::RemoveReceiver(id_);
        eng::Log::SetConsoleEnabled(true);
    }
    bool Contains(eng::LogLevel level, const std::string& part) const {
        std::lock_guard lock(mutex_);
        for (auto& l : lines)
            if (l.level == level && l.text.find(part) != std::string::npos) return true;
        return false;
    }
    size_t CountAtLeast(eng::LogLevel level) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (auto& l : lines) n += l.level >= level;
        return n;
    }

    struct Line {
        eng::LogLevel level;
        std::string text;
    };
    std::vector<Line> lines;

private:
    mutable std::mutex mutex_;
    int id_ = 0;
};

inline std::unique_ptr<eng::Application> MakeApp(double step = 1.0 / 60.0) {
    return std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>(step));
}

}  // namespace asynctest
