#pragma once
// The server's connections: one thread accepts and reads every socket without blocking, gathers
// each request whole (headers and body, however the body is framed) within a deadline, and only
// then hands it to a worker thread. A client that trickles bytes, or never finishes its body,
// therefore holds a buffer and a file descriptor for at most the deadline, never a thread, and
// no client address may hold more than its share of connections.
//
//   ConnectionFront front(limits, handler, errorBody);
//   if (!front.Listen("127.0.0.1", 0, &error)) ...;
//   front.Run();                 // until Stop(drainSeconds) from another thread
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sbserver {

// Where one HTTP/1.1 request ends in the bytes received so far: the framer is fed the growing
// buffer of a connection and remembers how far it got, so a body sent in many small chunks is
// walked once.
class RequestFramer {
public:
    enum class Result { NeedMore, Complete, TooLarge, HeadersTooLarge, Bad };

    RequestFramer(size_t maxBodyBytes, size_t maxHeaderBytes)
        : maxBody_(maxBodyBytes), maxHeader_(maxHeaderBytes) {}

    // `bytes` starts at the request and holds everything received since.
    Result Feed(std::string_view bytes);
    // The request's whole length in bytes once Complete.
    size_t length() const { return length_; }
    // What was wrong, for the log (Bad and the too-large results).
    const std::string& why() const { return why_; }
    // Request line pieces, once the headers are in (for the log).
    const std::string& method() const { return method_; }
    const std::string& path() const { return path_; }
    // The client asked to be told to send its body ("Expect: 100-continue").
    bool expectsContinue() const { return expectContinue_; }
    // Where the header block's "Expect" name starts (npos without one).
    size_t expectOffset() const { return expectOffset_; }
    void Reset();

private:
    Result Headers(std::string_view bytes);
    Result Chunks(std::string_view bytes);

    size_t maxBody_, maxHeader_;
    enum class Phase { Headers, Length, Chunks, Trailers, Done } phase_ = Phase::Headers;
    size_t headerEnd_ = 0;
    size_t contentLength_ = 0;
    size_t pos_ = 0;        // next chunk-size line (chunked) or trailer line
    size_t bodyBytes_ = 0;  // decoded body so far (chunked)
    size_t length_ = 0;
    bool expectContinue_ = false;
    size_t expectOffset_ = std::string::npos;
    std::string why_, method_, path_;
};

// A path (or any text from a client) as it may go into the log: control characters as '?',
// bytes above 0x7F as %XX (the log stays ASCII, so valid UTF-8), cut at 200 bytes.
std::string LoggablePath(std::string_view path);

struct ConnectionLimits {
    size_t maxBodyBytes = 8u << 20;
    size_t maxHeaderBytes = 64u << 10;
    double requestSeconds = 10;    // a request's headers and body must arrive within this
    double keepAliveSeconds = 10;  // an idle connection is closed after this
    double writeSeconds = 30;      // an answer must be taken by the client within this
    int maxPerAddress = 64;        // open connections one client address may hold
    int maxConnections = 4096;     // open connections in all
    int keepAliveMaxCount = 1000;  // requests on one connection
    int threads = 64;              // requests answered at once
    bool noDelay = true;           // TCP_NODELAY on every connection (off only for comparison)
};

struct Peer {
    int fd = -1;
    std::string remoteIp;
    int remotePort = 0;
    std::string localIp;
    int localPort = 0;
};

class ConnectionFront {
public:
    // Answers one complete request (exactly `request`'s bytes) by writing to peer.fd; returns
    // whether the connection may serve another. `last` asks for "Connection: close".
    using Handler = std::function<bool(const Peer& peer, std::string_view request, bool last)>;
    // The JSON body of an answer the front gives by itself (408, 413, 429, ...).
    using ErrorBody = std::function<std::string(int status, const std::string& message)>;

    ConnectionFront(ConnectionLimits limits, Handler handler, ErrorBody errorBody);
    ~ConnectionFront();
    ConnectionFront(const ConnectionFront&) = delete;
    ConnectionFront& operator=(const ConnectionFront&) = delete;

    bool Listen(const std::string& address, int port, std::string* error);
    int port() const { return port_; }
    // Serves until Stop(); returns after the drain.
    void Run();
    // Stops accepting at once; requests being answered or already arriving get up to
    // `drainSeconds` to finish, idle connections are closed. Safe from any thread.
    void Stop(double drainSeconds);

    // Writes all of `data` to a non-blocking socket before `deadline`.
    static bool WriteAll(int fd, const char* data, size_t size,
                         std::chrono::steady_clock::time_point deadline);

private:
    struct Conn;
    using Clock = std::chrono::steady_clock;

    void Accept();
    void OnReadable(Conn& c);
    void TryFrame(Conn& c);
    void Dispatch(Conn& c, size_t length);
    void Refuse(Conn& c, int status, const std::string& message);
    void Linger(Conn& c);
    void Close(int fd);
    void Sweep();
    void TakeReturned();
    void Wake();
    void WorkerLoop();

    ConnectionLimits limits_;
    Handler handler_;
    ErrorBody errorBody_;
    int listenFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
    bool listening_ = false;
    int port_ = 0;
    std::unordered_map<int, std::unique_ptr<Conn>> conns_;  // loop thread only
    std::mutex mutex_;                                      // guards everything below
    std::unordered_map<std::string, int> perAddress_;
    std::vector<std::pair<Conn*, bool>> returned_;  // answered: (connection, keep it)
    std::deque<std::function<void()>> jobs_;
    std::condition_variable jobReady_;
    bool workersQuit_ = false;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
    Clock::time_point drainDeadline_{};
};

}  // namespace sbserver
