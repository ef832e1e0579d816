#pragma once
// The app-analytics events waiting for the backend, on disk first: a crash or a backend that is
// down loses none. Events are lines appended to queue.jsonl; queue.pos holds the byte offset of
// the first one not yet in a batch; batch.json holds the batch in flight (its key, its body and
// where it ends in the queue), written before queue.pos moves, so a batch is formed once and sent
// with the same key until the backend has it. Bounded: past `limit` waiting events the oldest
// tenth goes, with the number logged. Main thread only.
//
//   EventQueue queue(dataDir / "analytics");
//   queue.Append(R"({"name":"play_level",...})");
//   if (auto* batch = queue.CurrentBatch(200, MakeBody)) send(batch->body) ... queue.AckBatch();
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Qor {

class EventQueue {
public:
    static constexpr size_t kDefaultLimit = 10000;
    struct Batch {
        std::string id;  // the idempotency key
        std::string body;
        size_t events = 0;
    };
    // Builds a request body from the event lines and the batch key.
    using BodyMaker =
        std::function<std::string(const std::vector<std::string>& lines, const std::string& id)>;

    explicit EventQueue(std::filesystem::path dir, size_t limit = kDefaultLimit);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // One event as a single line of JSON (no newline).
    void Append(const std::string& line);
    // Events not yet in a batch.
    size_t Waiting() const { return waiting_; }
    // The batch to send: the one in flight, or a new one of up to `maxEvents`; null when empty.
    const Batch* CurrentBatch(size_t maxEvents, const BodyMaker& makeBody);
    // The backend has the batch in flight.
    void AckBatch();
    bool HasBatch() const { return batch_.has_value(); }
    size_t dropped() const { return dropped_; }

private:
    void WritePos();
    // Offset after `n` lines from `from`; stops at the end.
    uint64_t SkipLines(uint64_t from, size_t n, std::vector<std::string>* lines);

    std::filesystem::path dir_;
    size_t limit_;
    int fd_ = -1;
    uint64_t pos_ = 0;
    uint64_t size_ = 0;
    size_t waiting_ = 0;
    size_t dropped_ = 0;
    std::optional<Batch> batch_;
};

}  // namespace Qor
