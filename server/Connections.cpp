/*
 * Serves HTTP connections with one epoll thread and a pool of workers. The thread in Run accepts
 * sockets, gathers bytes per connection and lets RequestFramer find where a request ends; Dispatch
 * then queues the whole request for a worker, which calls the handler. The worker puts the
 * connection in `returned_` and wakes the front thread, which closes it or watches it again.
 * `conns_` and the connection states belong to the front thread, while `mutex_` guards what
 * crosses threads: the job queue, the returned list, the quit flag and the drain deadline. Listen
 * comes before Run, and Stop makes Run drain and return.
 */
#include "server/Connections.h"

#include <pthread.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"

namespace sbserver {

namespace {

// Header names are case-insensitive in HTTP. The casts matter because tolower is undefined for
// negative char values.
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The carriage return is stripped at the back because lines are cut at '\n' and a "\r\n" line
// keeps its '\r'.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The end of the header block (just past the blank line), or npos.
size_t HeaderBlockEnd(std::string_view b) {
    // Accepts bare "\n" line ends as well as "\r\n". In "A\r\n\r\n" the first '\n' is at 2,
    // followed by '\r' at 3 and '\n' at 4, so the result is 5.
    for (size_t i = b.find('\n'); i != std::string_view::npos; i = b.find('\n', i + 1)) {
        if (i + 1 < b.size() && b[i + 1] == '\n') return i + 2;
        if (i + 2 < b.size() && b[i + 1] == '\r' && b[i + 2] == '\n') return i + 3;
    }
    return std::string_view::npos;
}

// Has a phrase for the statuses Refuse is called with; a new one falls back to "Error" until it is
// added here.
const char* Reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// `port` may be null. A family other than IPv4 or IPv6 gives an empty text and leaves the port as
// it was.
std::string AddressText(const sockaddr_storage& ss, int* port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (ss.ss_family == AF_INET) {
        auto& a = reinterpret_cast<const sockaddr_in&>(ss);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        if (port) *port = ntohs(a.sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        if (port) *port = ntohs(a.sin6_port);
    }
    return text;
}

}  // namespace

// Keeps a request on one log line of bounded length: control characters become '?', and bytes from
// 0x80 up are percent-encoded, so 0xC3 is written "%C3". The cut at 200 counts input bytes, so the
// result can be up to three times as long, plus the dots.
std::string LoggablePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : path.substr(0, 200)) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f)
            out += '?';
        else if (c >= 0x80)
            out += {'%', hex[c >> 4], hex[c & 15]};
        else
            out += ch;
    }
    if (path.size() > 200) out += "...";
    return out;
}

// The offsets count from the start of the request, so this has to run once the request has been
// cut off the front of the buffer. The size limits stay.
void RequestFramer::Reset() {
    phase_ = Phase::Headers;
    headerEnd_ = contentLength_ = pos_ = bodyBytes_ = length_ = 0;
    expectContinue_ = false;
    expectOffset_ = std::string::npos;
    why_.clear();
    method_.clear();
    path_.clear();
}

// Takes the whole buffer from the request's first byte on each call, not just what is new. The
// phase and offsets are kept between calls, so a body arriving in pieces does not cause the
// headers to be parsed again. Once done, further calls answer Complete until Reset.
RequestFramer::Result RequestFramer::Feed(std::string_view bytes) {
    if (phase_ == Phase::Headers) {
        Result r = Headers(bytes);
        if (r != Result::Complete) return r;
    }
    if (phase_ == Phase::Length) {
        // With headers ending at 120 and a length of 30, 150 bytes are needed. Whatever lies
        // beyond them belongs to the next request and stays in the caller's buffer.
        if (bytes.size() < headerEnd_ + contentLength_) return Result::NeedMore;
        length_ = headerEnd_ + contentLength_;
        phase_ = Phase::Done;
    }
    if (phase_ == Phase::Chunks || phase_ == Phase::Trailers) return Chunks(bytes);
    return Result::Complete;
}

RequestFramer::Result RequestFramer::Headers(std::string_view bytes) {
    // Bounds the search however much body has come along. The 4 extra bytes leave room for the
    // closing blank line, so a block slightly over the limit passes if its end is already in.
    size_t end = HeaderBlockEnd(bytes.substr(0, maxHeader_ + 4));
    if (end == std::string_view::npos) {
        if (bytes.size() > maxHeader_) {
            why_ = "header block over " + std::to_string(maxHeader_) + " bytes";
            return Result::HeadersTooLarge;
        }
        return Result::NeedMore;
    }
    headerEnd_ = end;
    std::string_view block = bytes.substr(0, end);
    size_t lineEnd = block.find('\n');
    std::string_view requestLine = Trim(block.substr(0, lineEnd));
    size_t sp1 = requestLine.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp1 != std::string_view::npos) {
        method_ = std::string(requestLine.substr(0, sp1));
        // With a single space in the line sp2 is npos, the count becomes huge and substr clamps it
        // to the end of the line. A line without a space leaves method and path empty, which
        // Refuse logs as "-".
        std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        path_ = std::string(target.substr(0, target.find('?')));
    }

    bool chunked = false, haveLength = false;
    size_t length = 0;
    // The block ends in '\n', so the search for a line end succeeds on each pass. The closing
    // blank line has no colon and is skipped like other lines without one.
    for (size_t at = lineEnd + 1; at < block.size();) {
        size_t nl = block.find('\n', at);
        std::string_view line = block.substr(at, nl - at);
        size_t lineStart = at;
        at = nl + 1;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        std::string_view value = Trim(line.substr(colon + 1));
        if (IEquals(name, "Content-Length")) {
            size_t v = 0;
            // Nineteen digits stay below 2 to the power of 64, so the sum below cannot overflow a
            // 64-bit size_t. Longer values are reported as too large, not as malformed.
            if (value.empty() || value.size() > 19) {
                why_ = "Content-Length is not a number";
                return value.size() > 19 ? Result::TooLarge : Result::Bad;
            }
            for (char c : value) {
                if (c < '0' || c > '9') {
                    why_ = "Content-Length is not a number";
                    return Result::Bad;
                }
                v = v * 10 + static_cast<size_t>(c - '0');
            }
            // A repeated header with the same value is accepted; two values would put the end of
            // the body in two places.
            if (haveLength && v != length) {
                why_ = "two different Content-Length headers";
                return Result::Bad;
            }
            haveLength = true;
            length = v;
        } else if (IEquals(name, "Transfer-Encoding")) {
            // The last coding decides how the body is framed: "gzip, chunked" gives "chunked".
            // Without a comma rfind returns npos, and adding 1 wraps to 0, so the whole value is
            // taken.
            std::string_view last = Trim(value.substr(value.rfind(',') + 1));
            if (!IEquals(last, "chunked")) {
                why_ = "unsupported Transfer-Encoding";
                return Result::Bad;
            }
            chunked = true;
        } else if (IEquals(name, "Expect")) {
            // The offset of the line is kept so that Dispatch can overwrite the header's name in
            // the copy it hands on.
            expectContinue_ = IEquals(value, "100-continue");
            expectOffset_ = lineStart;
        }
    }
    // The two could disagree on where this request ends and the next begins, so neither is
    // preferred.
    if (chunked && haveLength) {
        why_ = "both Content-Length and Transfer-Encoding";
        return Result::Bad;
    }
    if (chunked) {
        phase_ = Phase::Chunks;
        pos_ = headerEnd_;
    } else if (haveLength) {
        // Refuses on the announced length alone, before the body has been received. A length equal
        // to the limit is allowed.
        if (length > maxBody_) {
            why_ = "Content-Length " + std::to_string(length);
            return Result::TooLarge;
        }
        contentLength_ = length;
        phase_ = Phase::Length;
    } else {
        // No framing: no body (a POST without a length has an empty one).
        length_ = headerEnd_;
        phase_ = Phase::Done;
    }
    // Complete here means that the header block is parsed; Feed goes by the phase to see whether a
    // body is still due.
    return Result::Complete;
}

// Finds the length of a chunked body without decoding it. `pos_` stands at the next unread size
// line and moves on when a chunk is wholly in, so a later call resumes there. For
// "4\r\nWiki\r\n0\r\n\r\n" starting at 0, the data ends at 7, the next size line is at 9, the
// trailers begin at 12 and the request ends at 14.
RequestFramer::Result RequestFramer::Chunks(std::string_view bytes) {
    while (true) {
        size_t nl = bytes.find('\n', pos_);
        if (nl == std::string_view::npos) {
            // Without this bound a size or trailer line that does not end would be buffered on and
            // on.
            if (bytes.size() - pos_ > 1024) {
                why_ = "a chunk line over 1 KB";
                return Result::Bad;
            }
            return Result::NeedMore;
        }
        std::string_view line = Trim(bytes.substr(pos_, nl - pos_));
        // After the zero chunk, lines are passed over until an empty one, which ends the request.
        if (phase_ == Phase::Trailers) {
            pos_ = nl + 1;
            if (line.empty()) {
                length_ = pos_;
                phase_ = Phase::Done;
                return Result::Complete;
            }
            continue;
        }
        size_t size = 0, digits = 0;
        for (char c : line) {
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            // Stops at the first character that is not a hex digit, so a chunk extension is
            // ignored: "1a;x=1" gives 26.
            if (d < 0) break;
            // Fifteen hex digits stay below 2 to the power of 60, so neither the size nor the sums
            // made with it can overflow 64 bits. Leading zeros count as digits too.
            if (++digits > 15) {
                why_ = "a chunk size beyond reason";
                return Result::TooLarge;
            }
            size = size * 16 + static_cast<size_t>(d);
        }
        if (digits == 0) {
            why_ = "a chunk size that is not hexadecimal";
            return Result::Bad;
        }
        if (size == 0) {
            pos_ = nl + 1;
            phase_ = Phase::Trailers;
            continue;
        }
        // Counted before the data is in, so an oversized chunk is refused at its size line. When
        // the chunk turns out to be incomplete the amount is taken off again, because the next
        // call reads the same size line and would count it twice.
        bodyBytes_ += size;
        if (bodyBytes_ > maxBody_) {
            why_ = "chunked body over " + std::to_string(maxBody_) + " bytes";
            return Result::TooLarge;
        }
        // The chunk's data and its line end must be in before the next size line.
        size_t dataEnd = nl + 1 + size;
        if (bytes.size() < dataEnd + 1) {
            bodyBytes_ -= size;
            return Result::NeedMore;
        }
        // A chunk may end in "\n" or "\r\n". A '\r' that is the last byte so far is not an error
        // yet; the check below waits for its partner.
        size_t next = bytes[dataEnd] == '\n' ? dataEnd + 1 : dataEnd + 2;
        if (bytes[dataEnd] == '\r' && bytes.size() < next) {
            bodyBytes_ -= size;
            return Result::NeedMore;
        }
        // Reading the byte after '\r' is in bounds here, since the check above has returned if it
        // was not in yet.
        if (bytes[dataEnd] != '\n' && (bytes[dataEnd] != '\r' || bytes[dataEnd + 1] != '\n')) {
            why_ = "a chunk without its line end";
            return Result::Bad;
        }
        pos_ = next;
    }
}

// ---------------------------------------------------------------------------------------------

struct ConnectionFront::Conn {
    // Idle waits for a request's first byte, Reading has part of one, Busy is in a worker's hands
    // and out of epoll, and Lingering has been refused and has its input dropped.
    enum class State { Idle, Reading, Busy, Lingering };
    Peer peer;
    // Begins at the first byte of the current request and may also hold the start of later,
    // pipelined ones.
    std::string buffer;
    RequestFramer framer;
    State state = State::Idle;
    // Its meaning follows the state: keep-alive time when idle, time for the whole request when
    // reading, end of the grace period when lingering. It is not looked at while Busy.
    Clock::time_point deadline;
    int served = 0;
    bool counted = false;    // holds a place in perAddress_
    bool continued = false;  // "100 Continue" already sent for this request
    Conn(size_t maxBody, size_t maxHeader) : framer(maxBody, maxHeader) {}
};

// The wake descriptor is watched from the start and an eventfd keeps its count, so a Stop called
// before Run is noticed on the first wait.
ConnectionFront::ConnectionFront(ConnectionLimits limits, Handler handler, ErrorBody errorBody)
    : limits_(limits), handler_(std::move(handler)), errorBody_(std::move(errorBody)) {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

// Run must have returned or not have been started. Workers are joined before the sockets are
// closed because their jobs hold pointers to the connections; after Run the list of workers is
// already empty.
ConnectionFront::~ConnectionFront() {
    {
        std::lock_guard lock(mutex_);
        workersQuit_ = true;
    }
    jobReady_.notify_all();
    for (auto& t : workers_) t.join();
    for (auto& [fd, c] : conns_) ::close(fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    ::close(wakeFd_);
    ::close(epollFd_);
}

bool ConnectionFront::Listen(const std::string& address, int port, std::string* error) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With a null host, AI_PASSIVE selects the wildcard address, so an empty `address` listens on
    // all interfaces.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    int rc =
        getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "cannot listen on " + address + ":" +
                     (port == 0 ? std::string("(any port)") : service) + " (" + why + ")";
        return false;
    };
    if (rc != 0) return fail(gai_strerror(rc));
    std::string why = "no usable address";
    // Takes the first address that can be bound; if none can, the last bind or listen failure is
    // the one reported.
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Address reuse only: SO_REUSEPORT would let a second instance take half the
        // connections of the same port silently.
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
            listenFd_ = fd;
            break;
        }
        why = std::strerror(errno);
        if (errno == EADDRINUSE) why = "in use";
        if (errno == EADDRNOTAVAIL) why = "not an address of this machine";
        ::close(fd);
    }
    freeaddrinfo(found);
    if (listenFd_ < 0) return fail(why);
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // Port 0 lets the system choose, so the port in use is read back from the socket.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
    AddressText(ss, &port_);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listenFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    listening_ = true;
    // Started after the socket is listening, so a failed Listen leaves no threads behind.
    for (int i = 0; i < limits_.threads; ++i)
        workers_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "sb-http");  // as top -H and profilers show it
            WorkerLoop();
        });
    return true;
}

// The sockets are non-blocking, so a full send buffer shows as EAGAIN and is waited out in steps
// of at most a second until the deadline. MSG_NOSIGNAL turns a write to a closed connection into
// an error instead of a signal that would end the process. False means that part of the data may
// already have gone out.
bool ConnectionFront::WriteAll(int fd, const char* data, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
            continue;
        }
        return false;
    }
    return true;
}

// Returns at once; Run does the draining. The first call fixes the deadline and later calls change
// nothing.
void ConnectionFront::Stop(double drainSeconds) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        drainDeadline_ =
            Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(drainSeconds * 1000));
        stopping_ = true;
    }
    Wake();
}

// Writes add up in the eventfd's counter, so several wakes before the next read cost the loop one
// pass.
void ConnectionFront::Wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionFront::Run() {
    pthread_setname_np(pthread_self(), "sb-front");
    std::vector<epoll_event> events(256);
    auto lastSweep = Clock::now();
    bool stopSeen = false;
    while (true) {
        // The 100 ms limit lets deadlines be checked when no socket has anything to report.
        int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), 100);
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == wakeFd_) {
                // Reading resets the counter; otherwise the descriptor would stay readable and the
                // loop would spin.
                uint64_t v;
                [[maybe_unused]] auto r = ::read(wakeFd_, &v, sizeof v);
            } else if (fd == listenFd_) {
                Accept();
            } else if (auto it = conns_.find(fd); it != conns_.end()) {
                OnReadable(*it->second);
            }
        }
        TakeReturned();
        if (stopping_ && !stopSeen) {
            // Stop accepting now; idle connections go, the rest finish within the drain.
            // Clients that connected before the stop are owed an answer for what they sent:
            // take the backlog and read what is already in, then close what stays idle.
            stopSeen = true;
            if (listenFd_ >= 0) {
                Accept();
                epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                ::close(listenFd_);
                listenFd_ = -1;
            }
            // Collected first because closing a connection erases it from `conns_`, which would
            // break a loop running over the map.
            std::vector<int> idle;
            for (auto& [fd, c] : conns_)
                if (c->state == Conn::State::Idle) idle.push_back(fd);
            for (int fd : idle)
                if (auto it = conns_.find(fd); it != conns_.end()) OnReadable(*it->second);
            for (int fd : idle)
                if (auto it = conns_.find(fd); it != conns_.end() &&
                                               it->second->state == Conn::State::Idle &&
                                               it->second->buffer.empty())
                    Close(fd);
        }
        auto now = Clock::now();
        if (now - lastSweep >= std::chrono::milliseconds(100) || stopSeen) {
            lastSweep = now;
            Sweep();
        }
        if (stopSeen) {
            if (conns_.empty()) break;
            Clock::time_point deadline;
            {
                std::lock_guard lock(mutex_);
                deadline = drainDeadline_;
            }
            if (now >= deadline) {
                size_t busy = 0;
                // A busy connection cannot be closed here, as its worker still uses the socket and
                // the Conn. Shutting the socket down makes pending writes fail, and the close
                // follows once the workers have been joined.
                for (auto& [fd, c] : conns_) {
                    if (c->state == Conn::State::Busy) {
                        ++busy;
                        ::shutdown(fd, SHUT_RDWR);  // its worker finds out on its next write
                    }
                }
                if (busy) eng::Log::Warning(std::to_string(busy) + " requests cut at the stop");
                std::vector<int> rest;
                for (auto& [fd, c] : conns_)
                    if (c->state != Conn::State::Busy) rest.push_back(fd);
                for (int fd : rest) Close(fd);
                break;
            }
        }
    }
    // Workers finish what they hold; their connections are closed with them.
    {
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(mutex_);
        workersQuit_ = true;
    }
    jobReady_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    // After the join the connections the workers held are in the returned list, and since
    // `stopping_` is set they are closed here.
    TakeReturned();
}

void ConnectionFront::Accept() {
    while (true) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // An interrupted call or a client that gave up while queued says nothing about the
            // next connection, so the loop goes on.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: stop listening until the next sweep frees some.
                epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                // The flag tells Close to watch the listener again once a descriptor is free. Left
                // in epoll, the listener would report ready on each wait while the connection
                // stayed in the backlog.
                listening_ = false;
                eng::Log::Warning("out of file descriptors; not accepting for a moment");
            }
            return;
        }
        if (limits_.noDelay) {
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        }
        auto c = std::make_unique<Conn>(limits_.maxBodyBytes, limits_.maxHeaderBytes);
        c->peer.fd = fd;
        c->peer.remoteIp = AddressText(ss, &c->peer.remotePort);
        sockaddr_storage local{};
        len = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        c->peer.localIp = AddressText(local, &c->peer.localPort);
        c->deadline = Clock::now() + std::chrono::milliseconds(
                                         static_cast<int64_t>(limits_.keepAliveSeconds * 1000));
        // The Conn is owned through a unique_ptr, so its address holds while the map changes;
        // workers rely on that too.
        Conn& ref = *c;
        conns_[fd] = std::move(c);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = fd;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);

        int held;
        {
            std::lock_guard lock(mutex_);
            // The new connection is already in `conns_` but not yet in `perAddress_`, hence `<=`
            // for the total and `<` for the address. With a limit of 10 per address, the eleventh
            // finds 10 held and is refused.
            held = perAddress_[ref.peer.remoteIp];
            if (held < limits_.maxPerAddress &&
                static_cast<int>(conns_.size()) <= limits_.maxConnections) {
                ++perAddress_[ref.peer.remoteIp];
                // A refused connection stays in `conns_` while it lingers but takes no place, so
                // Close must not give one back for it.
                ref.counted = true;
            }
        }
        if (!ref.counted) {
            if (held >= limits_.maxPerAddress)
                Refuse(ref, 429, "too many connections from your address; close some first");
            else
                Refuse(ref, 503, "the server has too many connections; try again in a moment");
        }
    }
}

void ConnectionFront::OnReadable(Conn& c) {
    char buf[65536];
    bool closed = false;
    // A bounded amount per wake-up, so one fast sender cannot starve the others.
    for (int round = 0; round < 16; ++round) {
        ssize_t n = ::recv(c.peer.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (c.state == Conn::State::Lingering) continue;  // discarded
            c.buffer.append(buf, static_cast<size_t>(n));
            // A short read means the socket was most likely drained. If more has come, or the
            // stream has ended, epoll reports it again, as the events are level-triggered.
            if (static_cast<size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        closed = true;  // end of stream or an error
        break;
    }
    if (c.state == Conn::State::Lingering) {
        if (closed) Close(c.peer.fd);
        return;
    }
    // Framing comes before the close is acted on, so a client that sends a complete request and
    // then shuts its sending side still gets its answer: the connection is Busy by then and is
    // left open.
    if (!c.buffer.empty()) TryFrame(c);
    if (closed && conns_.count(c.peer.fd) && c.state != Conn::State::Busy) {
        Close(c.peer.fd);
        return;
    }
    // Part of a request is in: acknowledge it now. A client that leaves Nagle's algorithm on
    // holds the rest of its request (the body after the headers) until this acknowledgement,
    // which would otherwise wait for the delayed-ACK timer (40 ms).
    if (c.state == Conn::State::Reading && limits_.noDelay) {
        int one = 1;
        setsockopt(c.peer.fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
}

void ConnectionFront::TryFrame(Conn& c) {
    // The deadline is set at the first byte and not moved by later ones, so sending slowly does
    // not buy more time.
    if (c.state == Conn::State::Idle) {
        c.state = Conn::State::Reading;
        c.deadline = Clock::now() +
                     std::chrono::milliseconds(static_cast<int64_t>(limits_.requestSeconds * 1000));
    }
    switch (c.framer.Feed(c.buffer)) {
        case RequestFramer::Result::NeedMore:
            // The framer knows of the expectation once the headers are parsed, so this is sent
            // when the body is still missing and has not been refused for its size. A body that
            // came along with the headers gets no interim answer.
            if (c.framer.expectsContinue() && !c.continued) {
                c.continued = true;
                static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send(c.peer.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            }
            return;
        case RequestFramer::Result::Complete:
            Dispatch(c, c.framer.length());
            return;
        case RequestFramer::Result::TooLarge:
            Refuse(c, 413, "the body is larger than 8 MB");
            return;
        case RequestFramer::Result::HeadersTooLarge:
            Refuse(c, 431, "the request's headers are too large");
            return;
        case RequestFramer::Result::Bad:
            Refuse(c, 400, "the request could not be read");
            return;
    }
}

void ConnectionFront::Dispatch(Conn& c, size_t length) {
    std::string request = c.buffer.substr(0, length);
    c.buffer.erase(0, length);
    // The answer below settles the expectation; the HTTP library must not answer it again.
    if (size_t at = c.framer.expectOffset(); at != std::string::npos && at + 6 <= request.size())
        request.replace(at, 6, "Xpect_");
    // Has to follow the use of expectOffset above, which it clears. The framer is then ready for a
    // pipelined request left in the buffer.
    c.framer.Reset();
    c.continued = false;
    c.state = Conn::State::Busy;
    // Unwatched while a worker has it, so the front thread does not touch the Conn and further
    // input does not keep waking the loop. It also limits a connection to one request at a time,
    // which keeps answers in order.
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.peer.fd, nullptr);
    ++c.served;
    // The count includes this request: with a maximum of 100, the hundredth is answered as the
    // last.
    const bool lastByCount = c.served >= limits_.keepAliveMaxCount;
    // The raw pointer stays valid because busy connections are left out of closing until their job
    // has returned them.
    Conn* conn = &c;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([this, conn, request = std::move(request), lastByCount] {
            // Read when the job starts, not when it was queued, so a request that waited through a
            // Stop is also answered as the last.
            const bool last = lastByCount || stopping_;
            bool keep = false;
            try {
                keep = handler_(conn->peer, request, last) && !last;
            } catch (const std::exception& e) {
                eng::Log::Error(std::string("answering a request failed: ") + e.what());
            }
            {
                // Once the lock is released the front thread may close and free the connection, so
                // the job must not use `conn` after this.
                std::lock_guard lock(mutex_);
                returned_.emplace_back(conn, keep);
            }
            Wake();
        });
    }
    jobReady_.notify_one();
}

void ConnectionFront::WorkerLoop() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [&] { return workersQuit_ || !jobs_.empty(); });
            // Reached with an empty queue only when quitting, so jobs queued before the quit are
            // still run.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the lock, since the job takes `mutex_` itself and other workers need the
        // queue meanwhile.
        job();
    }
}

void ConnectionFront::TakeReturned() {
    std::vector<std::pair<Conn*, bool>> back;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and handled after it, because Close and Dispatch lock
        // `mutex_` again.
        back.swap(returned_);
    }
    for (auto [c, keep] : back) {
        if (!keep || stopping_) {
            Close(c->peer.fd);
            continue;
        }
        c->state = Conn::State::Idle;
        c->deadline = Clock::now() + std::chrono::milliseconds(
                                         static_cast<int64_t>(limits_.keepAliveSeconds * 1000));
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = c->peer.fd;
        // Watched again before TryFrame, which may dispatch the next request and unwatch the
        // socket. The other way round, a busy connection would end up being watched.
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, c->peer.fd, &ev);
        if (!c->buffer.empty()) TryFrame(*c);  // a pipelined request already in
    }
}

// Answers from the front thread without a worker, then lingers instead of closing, so the
// connection is still in `conns_` on return and callers may go on using `c`.
void ConnectionFront::Refuse(Conn& c, int status, const std::string& message) {
    eng::Log::Info(
        (c.framer.method().empty() ? std::string("-") : LoggablePath(c.framer.method())) + " " +
        (c.framer.path().empty() ? std::string("-") : LoggablePath(c.framer.path())) + " " +
        std::to_string(status) + " -ms" +
        (c.framer.why().empty() ? "" : " (" + c.framer.why() + ")"));
    std::string body = errorBody_(status, message);
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n";
    // These two refusals are about load and can pass by themselves, so the client is told when to
    // come back.
    if (status == 503 || status == 429) head += "Retry-After: 1\r\n";
    std::string out = head + "\r\n" + body;
    // Small enough for any socket buffer; a client that does not read loses the answer.
    ::send(c.peer.fd, out.data(), out.size(), MSG_NOSIGNAL);
    Linger(c);
}

// Closing with unread bytes would reset the connection and could destroy the answer before the
// client reads it: stop sending, read and drop what still comes for a moment, then close.
void ConnectionFront::Linger(Conn& c) {
    ::shutdown(c.peer.fd, SHUT_WR);
    // The socket stays in epoll: OnReadable drops what arrives and closes at the end of the
    // stream, and Sweep closes it when the two seconds are over.
    c.state = Conn::State::Lingering;
    c.buffer.clear();
    c.buffer.shrink_to_fit();
    c.deadline = Clock::now() + std::chrono::seconds(2);
}

// Frees the Conn, so a reference to it is dead afterwards. An fd that is not in the map is
// ignored, and removing one that epoll is not watching merely fails without effect.
void ConnectionFront::Close(int fd) {
    auto it = conns_.find(fd);
    if (it == conns_.end()) return;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    if (it->second->counted) {
        std::lock_guard lock(mutex_);
        auto a = perAddress_.find(it->second->peer.remoteIp);
        // Dropping the entry at zero keeps the map from growing with the addresses that have come
        // and gone.
        if (a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
    }
    ::close(fd);
    conns_.erase(it);
    // A descriptor has just been freed, so a listener paused for lack of them is watched again;
    // clients still in its backlog are reported on the next wait.
    if (!listening_ && listenFd_ >= 0 && !stopping_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listenFd_;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
        listening_ = true;
    }
}

void ConnectionFront::Sweep() {
    const auto now = Clock::now();
    std::vector<int> expired;
    // Gathered first because Close erases from the map. Busy connections have no deadline here,
    // however long the handler takes.
    for (auto& [fd, c] : conns_)
        if (c->state != Conn::State::Busy && now >= c->deadline) expired.push_back(fd);
    for (int fd : expired) {
        auto it = conns_.find(fd);
        if (it == conns_.end()) continue;
        Conn& c = *it->second;
        // A client in the middle of a request is told why with a 408 and then lingers, so its
        // connection is closed by a later sweep or when it hangs up.
        if (c.state == Conn::State::Reading)
            Refuse(c, 408, "the request did not arrive in time");
        else
            Close(fd);  // idle past the keep-alive time, or done lingering
    }
}

}  // namespace sbserver
