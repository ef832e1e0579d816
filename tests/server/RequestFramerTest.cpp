// Where a request ends, however its body is framed, and when it is refused before its end.
#include <gtest/gtest.h>

#include "server/Connections.h"

namespace sbserver {
namespace {

using R = RequestFramer::Result;

// One input and its expected outcome; the name is printed when a case fails.
struct FrameCase {
    const char* name;
    std::string bytes;
    R result;
    size_t length;  // for Complete
};

// The closing line end is the blank line that ends the headers, so each header passed in must
// bring its own line end. Body bytes are appended to the result.
std::string Head(const std::string& headers) {
    return "POST /api/x HTTP/1.1\r\nHost: a\r\n" + headers + "\r\n";
}

TEST(RequestFramer, FindsTheEndOrRefuses) {
    // The largest body accepted, in bytes: a length of 100 still waits for data, 101 is refused.
    const size_t cap = 100;
    const std::string chunked = Head("Transfer-Encoding: chunked\r\n");
    // Lengths cover headers and body but not what follows: the 13 after the chunked headers is 3 +
    // 5 + 3 + 2, with NEXT left out. Chunk sizes are hex, so 40 and 41 are 64 and 65 bytes,
    // together 129 and over the cap; the refusal comes at the size line, before the second chunk's
    // data.
    const FrameCase cases[] = {
        {"headers not in yet", "GET / HTTP/1.1\r\nHost: a\r\n", R::NeedMore, 0},
        {"no body", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", R::Complete, 27},
        {"bare line ends", "GET / HTTP/1.1\nHost: a\n\n", R::Complete, 24},
        {"length, body in", Head("Content-Length: 3\r\n") + "abcNEXT", R::Complete,
         Head("Content-Length: 3\r\n").size() + 3},
        {"length, body short", Head("Content-Length: 3\r\n") + "ab", R::NeedMore, 0},
        {"length at the cap", Head("Content-Length: 100\r\n"), R::NeedMore, 0},
        {"length over the cap", Head("Content-Length: 101\r\n"), R::TooLarge, 0},
        {"length beyond 64 bits", Head("Content-Length: 99999999999999999999999\r\n"), R::TooLarge,
         0},
        {"length not a number", Head("Content-Length: 1x\r\n"), R::Bad, 0},
        {"two lengths", Head("Content-Length: 1\r\nContent-Length: 2\r\n"), R::Bad, 0},
        {"length and chunked", Head("Content-Length: 1\r\nTransfer-Encoding: chunked\r\n"), R::Bad,
         0},
        {"unknown coding", Head("Transfer-Encoding: gzip\r\n"), R::Bad, 0},
        {"chunked, whole", chunked + "3\r\nabc\r\n0\r\n\r\nNEXT", R::Complete, chunked.size() + 13},
        {"chunked, extension and trailer", chunked + "3;x=y\r\nabc\r\n0\r\nT: 1\r\n\r\n",
         R::Complete, chunked.size() + 23},
        {"chunked, in the middle of data", chunked + "a\r\nabc", R::NeedMore, 0},
        {"chunked, no last chunk", chunked + "3\r\nabc\r\n", R::NeedMore, 0},
        {"chunked, over the cap", chunked + "40\r\n" + std::string(64, 'a') + "\r\n41\r\n",
         R::TooLarge, 0},
        {"chunked, over the cap before the data", chunked + "ffffff\r\n", R::TooLarge, 0},
        {"chunked, size not hex", chunked + "zz\r\n", R::Bad, 0},
        {"chunked, data overruns its size", chunked + "3\r\nabcd\r\n", R::Bad, 0},
        {"headers too large", "GET / HTTP/1.1\r\nX: " + std::string(300, 'a'), R::HeadersTooLarge,
         0},
    };
    for (const auto& c : cases) {
        // A new framer for each case, as it keeps state between feeds. The 256 limits the headers,
        // which the 300-byte line exceeds without ever ending.
        RequestFramer f(cap, 256);
        R got = f.Feed(c.bytes);
        // Compared as integers so that a failure prints readable values.
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.result)) << c.name;
        // The length is compared only when the request was found complete; a wrong result has
        // already been reported above.
        if (c.result == R::Complete && got == R::Complete) {
            EXPECT_EQ(f.length(), c.length) << c.name;
        }
    }
}

// Fed a byte at a time (as a slow client sends), the answer is the same as fed at once.
TEST(RequestFramer, ByteByByteMatchesAllAtOnce) {
    const std::string req =
        Head("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n";
    RequestFramer f(1000, 1000);
    R last = R::NeedMore;
    size_t at = 0;
    // Each feed passes everything received so far, not just the new byte. The loop stops at the
    // first answer other than NeedMore.
    for (; at < req.size() && last == R::NeedMore; ++at)
        last = f.Feed(std::string_view(req).substr(0, at + 1));
    EXPECT_EQ(static_cast<int>(last), static_cast<int>(R::Complete));
    // Complete must come exactly with the last byte; one byte early would leave this at size - 1.
    EXPECT_EQ(at, req.size());
    EXPECT_EQ(f.length(), req.size());
    EXPECT_EQ(f.method(), "POST");
    EXPECT_EQ(f.path(), "/api/x");
}

TEST(RequestFramer, LoggablePathStaysAscii) {
    // Bytes outside ASCII are percent-encoded one by one, so even FF, which is not valid UTF-8,
    // can be written.
    EXPECT_EQ(LoggablePath("/caf\xC3\xA9/\xFF"), "/caf%C3%A9/%FF");
    // CR and LF each become a question mark, so a path cannot start a new line in the log.
    EXPECT_EQ(LoggablePath("/a\r\nb"), "/a??b");
    // A path of 250 characters is cut to its first 200 and marked with three dots.
    EXPECT_EQ(LoggablePath(std::string(250, 'a')), std::string(200, 'a') + "...");
}

}  // namespace
}  // namespace sbserver
