#pragma once
// Why a promise was rejected: a message meant for logs and users ("Lost Connection"), or a
// cancellation. Inside a Task, awaiting a rejected promise throws RejectedError carrying it, so
// a chain of awaits stops at the first rejection unless the code catches it (or uses Try).
#include <exception>
#include <string>
#include <utility>

namespace eng {

struct Rejection {
    std::string message;
    bool cancelled = false;

    // Constructors on purpose: g++ 12 destroys aggregate temporaries inside co_await twice.
    Rejection() = default;
    explicit Rejection(std::string why, bool isCancellation = false)
        : message(std::move(why)), cancelled(isCancellation) {}
    static Rejection Because(std::string message) { return Rejection(std::move(message)); }
    static Rejection Cancellation() { return Rejection("Cancelled", true); }
    bool IsCancellation() const { return cancelled; }
    bool operator==(const Rejection&) const = default;
};

class RejectedError : public std::exception {
public:
    explicit RejectedError(Rejection reason) : reason_(std::move(reason)) {}
    const char* what() const noexcept override { return reason_.message.c_str(); }
    const Rejection& reason() const noexcept { return reason_; }

private:
    Rejection reason_;
};

}  // namespace eng
