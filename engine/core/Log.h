#pragma once
// The engine log: one process-wide sink with a filter level and any number of receivers.
// Main-thread or worker: Write is thread-safe. Secrets registered with AddSecret are replaced by
// "***" in every delivered line, so a token that slips into a message never leaves the process.
//
//   eng::Log::Info("login ok");
//   eng::Log::AddSecret(token);            // from now on masked everywhere
//   auto id = eng::Log::AddReceiver([](eng::LogLevel, std::string_view line) { ... });
#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

class Log {
public:
    using Receiver = std::function<void(LogLevel, std::string_view message)>;

    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);

    // Messages below the filter are dropped before any receiver sees them.
    static void SetFilter(LogLevel minimum);
    static LogLevel Filter();

    static int AddReceiver(Receiver receiver);
    static void RemoveReceiver(int id);
    // Standard error is a receiver like any other; tests switch it off to keep output quiet.
    static void SetConsoleEnabled(bool enabled);

    static void AddSecret(std::string secret);
    static void ClearSecrets();
    static std::string Redact(std::string_view message);
};

}  // namespace eng
