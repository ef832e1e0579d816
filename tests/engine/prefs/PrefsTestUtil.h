/*
 * Lets a test look at both results of a save: what is on disk and what was logged on the way.
 * ScratchDir and ReadFile show the directory and the bytes, so a test can compare them with what
 * it wrote before. LogCapture registers itself as a log receiver for as long as it lives, stores
 * lines under a mutex and answers its queries from a copy, so it has to be created before the code
 * whose messages it should see.
 */
#pragma once
// Helpers for the preference store tests: a scratch directory removed at the end, whole-file
// reads, and a log capture that keeps the console quiet.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/support/TempDir.h"

namespace sbtest {

class ScratchDir : public TempDir {
public:
    ScratchDir() : TempDir("sb-prefs") {}

    // Names of the entries, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order; sorting lets tests compare against a literal
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

inline std::string ReadFile(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

struct LogLine {
    eng::LogLevel level;
    std::string text;
};

class LogCapture {
public:
    LogCapture() {
        eng::Log::SetConsoleEnabled(false);
        // The receiver holds `this`, so the destructor must remove it before the members go. The
        // line arrives as a view and is stored as its own string.
        id_ = eng::Log::AddReceiver([this](eng::LogLevel level, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(line)});
        });
    }
    ~LogCapture() { eng::Log::RemoveReceiver(id_); }
    std::vector<LogLine> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int Count(eng::LogLevel level) {
        int n = 0;
        // Lines() returns a copy, so the mutex is already released while the loop runs.
        for (const auto& l : Lines()) n += l.level == level;
        return n;
    }
    bool Contains(std::string_view fragment) {
        for (const auto& l : Lines())
            if (l.text.find(fragment) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<LogLine> lines_;
    int id_ = 0;
};

}  // namespace sbtest
