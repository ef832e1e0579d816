#pragma once
// A one-connection HTTP peer on a free loopback port that keeps the request exactly as it came
// over the wire (request line and header lines, byte for byte) and answers 200 with an empty
// body. For checks a full server would hide: cpp-httplib drops header lines with empty values.
//
//   sbtest::RawHttpCapture raw;
//   ... client sends to raw.Url("/x") ...
//   EXPECT_NE(raw.Request().find("\r\nab_code:"), std::string::npos);
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

namespace sbtest {

class RawHttpCapture {
public:
    RawHttpCapture() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawHttpCapture() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        if (thread_.joinable()) thread_.join();
    }
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    bool ok() const { return port_ > 0; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The request head (up to and including the blank line), once it has arrived.
    std::string Request() const {
        std::lock_guard lock(mutex_);
        return request_;
    }

private:
    void Serve() {
        int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        std::string got;
        char buf[4096];
        while (got.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            request_ = got.substr(0, got.find("\r\n\r\n") + 4);
        }
        const char* answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        (void)::send(fd, answer, std::char_traits<char>::length(answer), MSG_NOSIGNAL);
        ::close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string request_;
};

}  // namespace sbtest
