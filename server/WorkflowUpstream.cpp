/*
 * Has an image service run a workflow graph over HTTP and brings back the resulting picture. Send
 * uploads the sketch, queues the graph that Fill has completed with this request's values, polls
 * the history until ReadHistory reports a picture or a failure, then downloads and decodes it. The
 * steps depend on each other: the upload's answer names the image for the graph, and the queue's
 * answer gives the id to poll. All of them draw on one deadline, and a failed step ends Send with
 * a sentence naming the service.
 */
#include "server/WorkflowUpstream.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

#include "engine/graphics/ImageDecoder.h"

namespace sbserver {

namespace {

// Pictures and their bookkeeping; anything far larger is not an answer of ours.
constexpr size_t kMaxAnswerBytes = size_t{64} << 20;

std::string RandomHex(size_t bytes) {
    // One engine per thread, so workers calling at once share no state and need no lock. The text
    // is twice as long as the count: 16 bytes give 32 digits.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string out;
    char buf[3];
    for (size_t i = 0; i < bytes; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(rng() & 0xff));
        out += buf;
    }
    return out;
}

// An id the service made up goes into a path: only plain characters are taken.
bool PlainId(const std::string& id) {
    // Slashes, dots and percent signs are refused, since they could turn the history path into a
    // different one.
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// The body is gathered here because a request with a content receiver leaves the result's own body
// empty.
struct Call {
    httplib::Result result{nullptr, httplib::Error::Unknown};
    std::string body;
    bool tooLarge = false;
};

Call Exchange(httplib::Client& client, httplib::Request req) {
    Call call;
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        // Tested before appending, so the body stays within the limit however large the next piece
        // is. Returning false makes the client abandon the transfer.
        if (call.body.size() + n > kMaxAnswerBytes) {
            call.tooLarge = true;
            return false;
        }
        call.body.append(data, n);
        return true;
    };
    call.result = client.send(req);
    return call;
}

// Only a string that is a placeholder in full is replaced, and it takes the value's JSON type:
// "{{steps}}" becomes the number 20, while "{{prompt}}, blue" stays as written. A replaced node is
// not searched again, so a prompt that itself contains "{{seed}}" remains plain text. Object keys
// are left alone.
void FillTree(nlohmann::json& node, const nlohmann::json& values) {
    if (node.is_string()) {
        if (auto it = values.find(node.get_ref<const std::string&>()); it != values.end())
            node = *it;
    } else if (node.is_structured()) {
        for (auto& child : node) FillTree(child, values);
    }
}

// Matches whole strings just as FillTree does, so what is counted here is what gets filled. It
// adds to the counters, which the caller must start at zero.
void CountPlaceholders(const nlohmann::json& node, int& prompt, int& seed, int& image) {
    if (node.is_string()) {
        const auto& s = node.get_ref<const std::string&>();
        prompt += s == "{{prompt}}";
        seed += s == "{{seed}}";
        image += s == "{{image}}";
    } else if (node.is_structured()) {
        for (const auto& child : node) CountPlaceholders(child, prompt, seed, image);
    }
}

// A missing key and a value that is not a string both read as empty, so callers test for one case.
std::string Text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

WorkflowUpstream::WorkflowUpstream(WorkflowSettings settings, eng::Clock& clock)
    : settings_(std::move(settings)), clock_(clock) {
    // Reads settings_ because the parameter has been moved from by now. The result is not checked
    // here; Send refuses to work with an empty origin_.
    SplitServiceUrl(settings_.baseUrl, origin_, prefix_);
}

// Returns an empty string for a usable graph, otherwise the first thing missing. Prompt, seed and
// image may each appear more than once; the other placeholders Fill knows are optional.
std::string WorkflowUpstream::CheckWorkflow(const nlohmann::json& graph) {
    if (!graph.is_object()) return "the workflow must be a JSON object of nodes";
    int prompt = 0, seed = 0, image = 0;
    CountPlaceholders(graph, prompt, seed, image);
    if (!prompt) return "the workflow has no \"{{prompt}}\" value";
    if (!seed) return "the workflow has no \"{{seed}}\" value";
    if (!image) return "the workflow has no \"{{image}}\" value";
    return {};
}

// A seed of -1 is sent as 18446744073709551615. Width and height both come from pass.size, so the
// pictures asked for are square.
nlohmann::json WorkflowUpstream::Fill(const nlohmann::json& graph, std::string_view prompt,
                                      int64_t seed, const std::string& image,
                                      const PassSettings& pass) {
    // Samplers take seeds from 0 to 2^64-1; the same bits keep every seed distinct.
    const nlohmann::json values = {
        {"{{prompt}}", std::string(prompt)},
        {"{{seed}}", static_cast<uint64_t>(seed)},
        {"{{image}}", image},
        {"{{steps}}", pass.steps},
        {"{{denoise}}", pass.denoisingStrength},
        {"{{cfg}}", pass.cfgScale},
        {"{{width}}", pass.size},
        {"{{height}}", pass.size},
    };
    // The graph is shared between requests, so the values go into a copy and the placeholders stay
    // in the original.
    nlohmann::json out = graph;
    FillTree(out, values);
    return out;
}

// Judges one history answer for the job id. Whatever is neither a picture nor a clear failure
// returns in the initial state, which Send takes as a reason to poll again.
WorkflowUpstream::HistoryEntry WorkflowUpstream::ReadHistory(std::string_view body,
                                                             const std::string& id) {
    HistoryEntry out;
    auto failed = [&](const char* why) {
        out.state = HistoryEntry::Failed;
        out.error = why;
        return out;
    };
    // Parsing without exceptions gives a discarded value for broken text, which fails the object
    // test like any other wrong type.
    auto history = nlohmann::json::parse(body, nullptr, false);
    if (!history.is_object()) return failed("answered the history with something not JSON");
    auto entry = history.find(id);
    if (entry == history.end() || !entry->is_object()) return out;  // not started or running
    auto status = entry->find("status");
    // A status of the wrong type is treated as absent, so the lookups below need to consider one
    // case.
    if (status != entry->end() && !status->is_object()) status = entry->end();
    if (status != entry->end() && Text(*status, "status_str") == "error")
        return failed("reported that the workflow failed");
    auto outputs = entry->find("outputs");
    if (outputs == entry->end() || !outputs->is_object()) return out;
    // Nodes come in the order of their keys as text, so "10" is looked at before "9". The first
    // node whose first image has a file name wins; further images are not considered.
    for (const auto& node : *outputs) {
        if (!node.is_object()) continue;
        auto images = node.find("images");
        if (images == node.end() || !images->is_array() || images->empty() ||
            !(*images)[0].is_object())
            continue;
        const auto& first = (*images)[0];
        if (Text(first, "filename").empty()) continue;
        out.state = HistoryEntry::Done;
        out.picture.filename = Text(first, "filename");
        out.picture.subfolder = Text(first, "subfolder");
        out.picture.type = Text(first, "type").empty() ? "output" : Text(first, "type");
        return out;
    }
    // Reached when no node had a picture. A job marked as completed will not produce one later, so
    // it fails now instead of being polled until the deadline.
    if (status != entry->end())
        if (auto c = status->find("completed"); c != status->end() && c->is_boolean() && *c)
            return failed("finished the workflow without a picture");
    return out;
}

Generated WorkflowUpstream::Send(const Sketch& sketch, std::string_view prompt, int64_t seed,
                                 const PassSettings& pass) {
    Generated out;
    // Set from the start, so every early return reports a failure; it is cleared once a decoded
    // picture is in place.
    out.unavailable = true;
    const std::string where = "the workflow service at " + settings_.baseUrl;
    // The reason follows the service's name directly, so each one starts with a verb, including
    // those from ReadHistory and the failed lambda.
    auto fail = [&](const std::string& why) {
        out.error = where + " " + why;
        return out;
    };
    if (origin_.empty()) return fail("is not a usable URL");
    if (!pass.workflow) return fail("has no workflow configured");
    const double deadline = clock_.Now() + settings_.timeoutSeconds;

    httplib::Client client(origin_);
    client.set_connection_timeout(std::min(settings_.timeoutSeconds, 10), 0);
    // Every call gets what is left of the one deadline (at least a second, so a call near its
    // end is not cut off at once), so four calls never take four times it.
    auto budget = [&] {
        // With 2.5 s left the timeouts are 2 s and 500000 µs; with 0.2 s left they are raised to 1
        // s.
        double left = std::max(1.0, deadline - clock_.Now());
        auto sec = static_cast<time_t>(left);
        auto usec = static_cast<time_t>((left - static_cast<double>(sec)) * 1e6);
        client.set_read_timeout(sec, usec);
        client.set_write_timeout(sec, usec);
    };

    auto failed = [&](const Call& call, const char* step) -> std::optional<std::string> {
        // Checked first because an abandoned transfer also leaves no result and would otherwise be
        // reported as a connection problem.
        if (call.tooLarge) return std::string("answered ") + step + " with more than 64 MB";
        if (!call.result) {
            auto err = call.result.error();
            return std::string(err == httplib::Error::Read ||
                                       err == httplib::Error::ConnectionTimeout
                                   ? "did not answer in time ("
                                   : "could not be reached (") +
                   httplib::to_string(err) + ") " + step;
        }
        if (call.result->status != 200)
            return std::string("answered ") + step + " with status " +
                   std::to_string(call.result->status);
        return std::nullopt;
    };

    // 1. The sketch, under a name of our own that no other upload shares.
    std::string boundary;
    // The boundary marks where the file ends, so it must not occur in the PNG's bytes; it is drawn
    // again if it does.
    do {
        boundary = "sketchbloom-" + RandomHex(16);
    } while (sketch.png.find(boundary) != std::string_view::npos);
    httplib::Request upload;
    upload.method = "POST";
    upload.path = prefix_ + "/upload/image";
    upload.headers.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
    upload.body = "--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"sketch-" +
                  RandomHex(12) + ".png\"\r\nContent-Type: image/png\r\n\r\n";
    upload.body.append(sketch.png);
    // The line break before the boundary belongs to the separator and not to the picture, so the
    // PNG arrives byte for byte.
    upload.body += "\r\n--" + boundary +
                   "\r\nContent-Disposition: form-data; name=\"overwrite\"\r\n\r\ntrue\r\n--" +
                   boundary + "--\r\n";
    budget();
    Call call = Exchange(client, std::move(upload));
    if (auto why = failed(call, "the upload")) return fail(*why);
    auto uploaded = nlohmann::json::parse(call.body, nullptr, false);
    if (!uploaded.is_object() || Text(uploaded, "name").empty())
        return fail("answered the upload without the file's name");
    // The graph must refer to the name in the service's answer, which may differ from the one
    // sent. With a subfolder "in" and a name "a.png" it becomes "in/a.png".
    std::string image = Text(uploaded, "name");
    if (std::string sub = Text(uploaded, "subfolder"); !sub.empty()) image = sub + "/" + image;

    // 2. The workflow, filled in as a tree.
    httplib::Request queue;
    queue.method = "POST";
    queue.path = prefix_ + "/prompt";
    queue.headers.emplace("Content-Type", "application/json");
    // Serialising the filled tree escapes quotes and line breaks in the prompt, so they cannot
    // break the JSON.
    queue.body = nlohmann::json{{"prompt", Fill(*pass.workflow, prompt, seed, image, pass)},
                                {"client_id", "sketchbloom-" + RandomHex(8)}}
                     .dump();
    budget();
    call = Exchange(client, std::move(queue));
    if (auto why = failed(call, "the workflow")) return fail(*why);
    auto queued = nlohmann::json::parse(call.body, nullptr, false);
    const std::string id = queued.is_object() ? Text(queued, "prompt_id") : std::string();
    if (!PlainId(id)) return fail("answered the workflow without a usable prompt_id");

    // 3. Its history entry, until it lists an output picture.
    HistoryEntry::Picture picture;
    // The first poll goes out at once; the pause comes after an answer without a result.
    for (;;) {
        httplib::Request poll;
        poll.method = "GET";
        poll.path = prefix_ + "/history/" + id;
        budget();
        call = Exchange(client, std::move(poll));
        if (auto why = failed(call, "the history")) return fail(*why);
        HistoryEntry entry = ReadHistory(call.body, id);
        if (entry.state == HistoryEntry::Failed) return fail(entry.error);
        if (entry.state == HistoryEntry::Done) {
            picture = entry.picture;
            break;
        }
        // Gives up before a pause that would end past the deadline: with a limit of 60 s, a poll
        // interval of 1 s and 59.5 s gone, the next poll would fall at 60.5 s.
        double next = clock_.Now() + settings_.pollSeconds;
        if (next > deadline)
            return fail("did not finish the workflow in " +
                        std::to_string(settings_.timeoutSeconds) + " s");
        clock_.WaitUntil(next);
    }

    // 4. The picture.
    httplib::Params params = {
        {"filename", picture.filename}, {"subfolder", picture.subfolder}, {"type", picture.type}};
    httplib::Request view;
    view.method = "GET";
    // The helper encodes the values, so spaces or ampersands in a file name stay within their
    // parameter. It sits in httplib's detail namespace, so check it when upgrading the library.
    view.path = prefix_ + "/view?" + httplib::detail::params_to_query_str(params);
    budget();
    call = Exchange(client, std::move(view));
    if (auto why = failed(call, "the picture")) return fail(*why);
    // RGB24 matches the three bytes per pixel that Image::rgb holds. The span only views
    // call.body, which must stay unchanged until decoding is done.
    auto decoded = eng::DecodeImage(
        std::span(reinterpret_cast<const uint8_t*>(call.body.data()), call.body.size()),
        eng::PixelFormat::RGB24);
    if (!decoded) return fail("answered with an unreadable picture: " + decoded.error);
    Image img;
    // The size is taken from the decoded picture and may differ from pass.size.
    img.width = decoded.width;
    img.height = decoded.height;
    img.rgb = std::move(decoded.pixels);
    out.image = std::move(img);
    out.unavailable = false;
    return out;
}

}  // namespace sbserver
