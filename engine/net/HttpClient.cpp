/*
 * Each Send becomes a heap-allocated Transfer that owns the request, the response being built and
 * the curl easy handle. Send checks the request, sets up the handle and starts it; curl hands
 * incoming data to OnHeader and OnBody while curl_multi_perform runs. Poll collects completions,
 * lets FollowByHand send same-origin redirects out again, words the error and runs the callbacks
 * last. Requests refused by Send wait in failedEarly for the next Poll. The client's state has no
 * lock, so calls on one client must not overlap.
 */
#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace eng {
namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

}  // namespace

// Must stay at one address while curl works on it: curl holds raw pointers to this object, its
// errorBuffer and the bytes of request.body. Pass the unique_ptr around, not the struct.
struct HttpClient::Transfer {
    RequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpRequest request;
    HttpResponse response;
    Callback done;
    std::string statusLine;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;
    bool failedEarly = false;
    int hops = 0;  // redirects followed by hand (HttpRedirects::SameOriginOnly)

    // Both pointers are still null when Send refused the request. A handle added to the multi
    // handle must be removed from it before this runs.
    ~Transfer() {
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
};

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    RequestId nextId = 1;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers;
    std::vector<std::unique_ptr<Transfer>> failedEarly;  // finished without reaching curl

    // For HttpRedirects::SameOriginOnly: true when the answer was a redirect to the same origin
    // and the transfer went out again; false when it is finished (a redirect elsewhere, or too
    // many, is then its error).
    bool FollowByHand(Transfer& t) {
        if (t.request.redirects != HttpRedirects::SameOriginOnly) return false;
        const long status = t.response.status;
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            return false;
        // curl works out this URL even with following turned off, and makes a relative Location
        // absolute. The string belongs to the handle, so it is copied before the handle is reused.
        // Without a Location the 3xx goes back to Poll, which reports it as an error.
        char* location = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
        if (!location) return false;
        std::string next = location;
        std::string here = OriginOf(t.request.url);
        // OriginOf gives an empty string for what it cannot parse, and two empty strings would
        // compare equal, hence the separate test.
        if (here.empty() || OriginOf(next) != here) {
            t.response.error = "redirected to another origin (not followed): " + next;
            return false;
        }
        // Five hops are followed; the sixth redirect makes hops 6 and ends the request.
        if (++t.hops > 5) {
            t.response.error = "too many redirects";
            return false;
        }
        t.request.url = next;
        t.response.url = next;
        t.response.body.clear();
        t.response.headers.clear();
        t.statusLine.clear();
        t.errorBuffer[0] = 0;
        curl_easy_setopt(t.easy, CURLOPT_URL, t.request.url.c_str());
        // 303 turns any method into GET, 301 and 302 only a POST; 307 and 308 repeat the method
        // and body. A PUT answered with 302 stays a PUT. CUSTOMREQUEST must be cleared because it
        // would override the verb that HTTPGET selects.
        if (status == 303 || ((status == 301 || status == 302) && t.request.method == "POST")) {
            t.request.method = "GET";
            t.response.method = "GET";
            curl_easy_setopt(t.easy, CURLOPT_CUSTOMREQUEST, nullptr);
            curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
        }
        curl_multi_add_handle(multi, t.easy);
        return true;
    }

    // Gets the bytes after decompression, so the limit applies to the unpacked size; a body of
    // exactly maxResponseBytes passes. Returning fewer bytes than offered makes curl fail the
    // transfer, and tooLarge tells Poll why.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        if (t->response.body.size() + n > t->request.maxResponseBytes) {
            t->tooLarge = true;
            return 0;  // aborts the transfer
        }
        t->response.body.append(data, n);
        return n;
    }

    // curl passes one header line per call without a terminating null, hence the explicit length.
    // The blank line that ends the headers has no colon and is passed over.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line (after a redirect or a 100 Continue) starts a fresh header set.
            t->statusLine = Trim(line);
            t->response.headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            t->response.headers.emplace_back(Trim(line.substr(0, colon)),
                                             Trim(line.substr(colon + 1)));
        }
        return size * count;
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    GlobalInitOnce();
    impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
    // The order matters to curl: detach the easy handles, free them, then clean up the multi
    // handle.
    for (auto& [id, t] : impl_->transfers) curl_multi_remove_handle(impl_->multi, t->easy);
    impl_->transfers.clear();
    curl_multi_cleanup(impl_->multi);
}

HttpClient& HttpClient::Shared() {
    static HttpClient* client = new HttpClient();  // lives for the process, like the loop
    return *client;
}

bool HttpClient::IsAllowedUrl(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string HttpClient::OriginOf(const std::string& url) {
    if (!IsAllowedUrl(url)) return {};
    CURLU* u = curl_url();
    std::string origin;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = std::string(scheme) + "://" + host + ":" + port;
            std::transform(origin.begin(), origin.end(), origin.begin(),
                           [](unsigned char c) { return std::tolower(c); });
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return origin;
}

bool HttpClient::IsSafeHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    // Names are limited to visible ASCII; values may also hold spaces and bytes from 0x80 up, but
    // no tab.
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7F || c == ':') return false;
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string HttpClient::UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". The high nibble picks the
        // first hex digit, the low one the second.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HttpClient::RequestId HttpClient::Send(HttpRequest request, Callback done) {
    auto t = std::make_unique<Transfer>();
    t->id = impl_->nextId++;
    t->response.method = request.method;
    t->response.url = request.url;
    t->request = std::move(request);
    t->done = std::move(done);
    RequestId id = t->id;

    // Refusals are queued rather than reported here, so the caller has its id before the callback
    // runs.
    if (!IsAllowedUrl(t->request.url)) {
        t->response.error = "unsupported URL scheme (only http and https are allowed)";
        impl_->failedEarly.push_back(std::move(t));
        return id;
    }

    for (const auto& [name, value] : t->request.headers) {
        if (!IsSafeHeader(name, value)) {
            // Never sent: a CR or LF would let the value write headers of its own.
            t->response.error = "header \"" + name + "\" holds a control character; not sent";
            impl_->failedEarly.push_back(std::move(t));
            return id;
        }
    }

    CURL* e = curl_easy_init();
    t->easy = e;
    // Refers to the Transfer's own copy: curl does not copy POSTFIELDS, so body must stay
    // unchanged until the transfer ends.
    HttpRequest& r = t->request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Same-origin hops are followed in Poll, where the next origin can be checked first.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.redirects == HttpRedirects::Follow ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // gzip and deflate, not brotli: answers are mostly Base64 of JPEG, which brotli at a server's
    // default quality spends tens of milliseconds on for hardly more than gzip saves.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);  // curl's default too; said so it stays
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (r.timeoutSeconds > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeoutSeconds * 1000));

    // Must come before POSTFIELDS takes the body's address. The fields a="1 2" and b="&" become
    // "a=1%202&b=%26". Content-Type is appended last so that it beats an equally spelled one from
    // the caller.
    if (!r.form.empty()) {
        std::string encoded;
        for (auto& [k, v] : r.form)
            encoded += (encoded.empty() ? "" : "&") + UrlEncode(k) + "=" + UrlEncode(v);
        r.body = std::move(encoded);
        r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    if (r.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (r.method == "POST")
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        // POSTFIELDS alone would make this a POST; CUSTOMREQUEST changes just the verb, so a PUT
        // carries its body the same way. The explicit size allows zero bytes in the body.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    }
    // A header given twice keeps the last value, as a header map would.
    std::map<std::string, std::string> seen;
    for (auto& [k, v] : r.headers) seen[k] = v;
    // A name keeps its first position but takes its last value: X=1, Y=2, X=3 sends "X: 3", then
    // "Y: 2". Erasing the entry makes the later X be skipped.
    for (auto& [k, v] : r.headers) {
        auto it = seen.find(k);
        if (it == seen.end()) continue;
        // libcurl drops a header written "name:" with nothing after it; "name;" sends it empty.
        std::string line = it->second.empty() ? k + ";" : k + ": " + it->second;
        t->headerList = curl_slist_append(t->headerList, line.c_str());
        seen.erase(it);
    }
    t->headerList = curl_slist_append(t->headerList, "Expect:");  // no 100-continue round trip
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    curl_multi_add_handle(impl_->multi, e);
    impl_->transfers.emplace(id, std::move(t));
    // Start now (connect, or write the request on a kept-alive connection) rather than at the
    // next frame's Poll: a frame less before the server sees it. Completions still come in Poll.
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    return id;
}

bool HttpClient::Cancel(RequestId id) {
    auto it = impl_->transfers.find(id);
    if (it != impl_->transfers.end()) {
        // Detach before erasing, since erasing destroys the Transfer and with it the easy handle.
        curl_multi_remove_handle(impl_->multi, it->second->easy);
        impl_->transfers.erase(it);
        return true;
    }
    // Refused requests never reached curl, so dropping the entry is enough. One that Poll has
    // already taken for its callback is in neither container and gives false.
    auto& early = impl_->failedEarly;
    auto e = std::find_if(early.begin(), early.end(), [&](auto& t) { return t->id == id; });
    if (e == early.end()) return false;
    early.erase(e);
    return true;
}

void HttpClient::WaitForActivity(int ms) {
    // A refused request can be delivered at once, and no socket activity would end the wait for
    // it.
    if (!impl_->failedEarly.empty()) return;
    int fds = 0;
    curl_multi_poll(impl_->multi, nullptr, 0, ms, &fds);
}

size_t HttpClient::InFlight() const {
    // Refused requests count too, because their callbacks still need a Poll and the frame pump
    // asks here whether work is left.
    return impl_->transfers.size() + impl_->failedEarly.size();
}

void HttpClient::Poll() {
    // Taken out first, so that a request refused during the callbacks below lands in an empty
    // queue and waits for the next Poll.
    std::vector<std::unique_ptr<Transfer>> finished = std::move(impl_->failedEarly);
    impl_->failedEarly.clear();

    if (!impl_->transfers.empty()) {
        int running = 0;
        curl_multi_perform(impl_->multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
            // Read now: msg is no longer valid once its handle has been removed.
            CURLcode code = msg->data.result;
            curl_multi_remove_handle(impl_->multi, msg->easy_handle);
            auto it = impl_->transfers.find(raw->id);
            if (it == impl_->transfers.end()) continue;
            curl_easy_getinfo(raw->easy, CURLINFO_RESPONSE_CODE, &raw->response.status);
            // After a followed hop the Transfer stays in the map under the same id, so Cancel and
            // InFlight still see it.
            if (code == CURLE_OK && !raw->tooLarge && impl_->FollowByHand(*raw)) continue;
            auto t = std::move(it->second);
            impl_->transfers.erase(it);

            // The order decides which text wins. tooLarge comes before the curl code because that
            // abort also arrives as a curl error, only a vaguer one.
            if (!t->response.error.empty()) {
                // set by FollowByHand: a redirect that was not followed
            } else if (t->tooLarge) {
                t->response.error = "response larger than " +
                                    std::to_string(t->request.maxResponseBytes) + " bytes";
            } else if (code != CURLE_OK) {
                t->response.error = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code);
            } else if (t->response.status < 200 || t->response.status >= 300) {
                t->response.error = t->statusLine.empty()
                                        ? "HTTP/1.1 " + std::to_string(t->response.status)
                                        : t->statusLine;
            }
            finished.push_back(std::move(t));
        }
    }
    // Callbacks last: they may send or cancel other requests.
    for (auto& t : finished) {
        // These transfers have left the map, so a Send or Cancel made by a callback does not
        // disturb this loop.
        if (t->done) t->done(std::move(t->response));
    }
}

}  // namespace eng
