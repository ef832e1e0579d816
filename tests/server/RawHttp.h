#pragma once
// A bare TCP client for the tests that misbehave on purpose: it can connect from any loopback
// address (127.0.0.0/8 all reach the server), send a request in pieces or not finish it, and
// read whatever comes back, each wait bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace sbserver::testkit {

class RawConnection {
public:
    RawConnection(int port, const std::string& from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            Fail();
            return;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            Fail();
            return;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    RawConnection(RawConnection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

    bool ok() const { return fd_ >= 0; }

    // False once the server closed or reset the connection.
    bool Send(const std::string& bytes) {
        size_t at = 0;
        while (fd_ >= 0 && at < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return fd_ >= 0;
    }

    // Everything until the server closes, or until `maxSeconds` pass.
    std::string ReadUntilClosed(double maxSeconds = 10) {
        std::string out;
        ReadWhile(
            maxSeconds, [&] { return true; }, out);
        return out;
    }

    // One answer: its head and a body of Content-Length bytes, within `maxSeconds`.
    std::string ReadAnswer(double maxSeconds = 10) {
        std::string out;
        ReadWhile(
            maxSeconds,
            [&] {
                size_t end = out.find("\r\n\r\n");
                if (end == std::string::npos) return true;
                size_t cl = out.find("Content-Length: ");
                size_t len = cl == std::string::npos ? 0 : std::stoul(out.substr(cl + 16));
                return out.size() < end + 4 + len;
            },
            out);
        return out;
    }

    // Whether the server closed the connection (end of stream) within `maxSeconds`.
    bool ClosedWithin(double maxSeconds) {
        std::string ignored;
        return ReadWhile(
            maxSeconds, [] { return true; }, ignored);
    }

private:
    void Fail() {
        ::close(fd_);
        fd_ = -1;
    }
    // Reads while `more()`; true when the stream ended.
    template <class More>
    bool ReadWhile(double maxSeconds, More more, std::string& out) {
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(maxSeconds * 1000));
        while (fd_ >= 0 && more()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return true;
            out.append(buf, static_cast<size_t>(n));
        }
        return false;
    }

    int fd_ = -1;
};

inline int StatusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
    return std::stoi(answer.substr(9, 3));
}

inline std::string BodyOf(const std::string& answer) {
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace sbserver::testkit
