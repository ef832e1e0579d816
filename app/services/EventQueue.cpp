/*
 * Takes events through three stages: Append adds a line to a log file, CurrentBatch turns the
 * oldest waiting lines into one saved batch, and AckBatch retires that batch once it is delivered.
 * The constructor rebuilds the same state from the files after a restart. Two byte offsets tie the
 * stages together: pos_ is where unbatched lines begin and size_ is where the log ends, while
 * waiting_ counts the lines between them. Files are changed in an order that lets the constructor
 * recover from a stop between steps.
 */
#include "app/services/EventQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/Log.h"

namespace Qor {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, which the constructor treats the same as
// having nothing saved.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whole or not at all: a crash leaves either the old file or the new one.
bool WriteAtomically(const fs::path& p, const std::string& text) {
    fs::path tmp = p;
    // The temporary file sits beside its target, so the rename stays within one file system, where
    // it replaces the old file in a single step.
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    return !ec;
}

// Each draw gives its low four bits to one hex digit, so 32 digits carry 128 bits.
std::string NewBatchId() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id += kHex[rd() & 15];
    return id;
}

}  // namespace

EventQueue::EventQueue(fs::path dir, size_t limit)
    : dir_(std::move(dir)), limit_(std::max<size_t>(10, limit)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    const fs::path file = dir_ / "queue.jsonl";
    fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) eng::Log::Error("analytics queue: cannot open " + file.string());
    std::string text = ReadFile(file);
    // A line cut short by a crash is dropped, so the next one starts clean.
    const size_t lastNewline = text.rfind('\n');
    // One past the last newline is the length of the complete lines: for "a\nbc" that is 2, and
    // "bc" is cut. With no newline at all, nothing is kept.
    const size_t whole = lastNewline == std::string::npos ? 0 : lastNewline + 1;
    if (whole != text.size()) {
        if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(whole)) != 0)
            eng::Log::Error("analytics queue: cannot cut a partial line");
        text.resize(whole);
    }
    size_ = text.size();
    try {
        // Missing or non-numeric text makes stoull throw, and reading then starts from the
        // beginning of the log.
        pos_ = std::stoull(ReadFile(dir_ / "queue.pos"));
    } catch (const std::exception&) {
        pos_ = 0;
    }
    if (pos_ > size_) pos_ = 0;  // the queue was emptied after the offset was written
    // A batch formed before a crash: sent again as it is, and never formed a second time.
    const std::string saved = ReadFile(dir_ / "batch.json");
    if (!saved.empty()) {
        std::istringstream in(saved);
        std::string end, id, count;
        std::getline(in, end);
        std::getline(in, id);
        std::getline(in, count);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            // The count is parsed before pos_ changes, so a bad count throws with the position
            // still as it was.
            Batch b{id, body, static_cast<size_t>(std::stoull(count))};
            // A stop after batch.json was written but before queue.pos leaves the older offset on
            // disk. Taking the larger one steps over lines already in the batch: with pos_ 100,
            // end 180 and size_ 300, it becomes 180. The inner min keeps it within the log.
            pos_ = std::max<uint64_t>(pos_, std::min<uint64_t>(std::stoull(end), size_));
            if (!b.id.empty() && !b.body.empty()) batch_ = std::move(b);
        } catch (const std::exception&) {
            eng::Log::Warning("analytics queue: unreadable batch file dropped");
        }
        WritePos();
    }
    // Every stored event ends in one newline, so counting them from pos_ gives the events still to
    // be batched. The checks above keep pos_ within text.
    waiting_ = static_cast<size_t>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(pos_), text.end(), '\n'));
}

EventQueue::~EventQueue() {
    if (fd_ >= 0) ::close(fd_);
}

void EventQueue::WritePos() {
    if (!WriteAtomically(dir_ / "queue.pos", std::to_string(pos_)))
        eng::Log::Error("analytics queue: cannot write its position");
}

// Each line advances the offset by its length plus one for the newline getline removes: from 10,
// lines of 4 and 6 bytes lead to 22. The length is added before the line is moved out.
uint64_t EventQueue::SkipLines(uint64_t from, size_t n, std::vector<std::string>* lines) {
    std::ifstream in(dir_ / "queue.jsonl", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    uint64_t at = from;
    std::string line;
    for (size_t i = 0; i < n && at < size_ && std::getline(in, line); ++i) {
        at += line.size() + 1;
        if (lines) lines->push_back(std::move(line));
    }
    return std::min(at, size_);
}

void EventQueue::Append(const std::string& line) {
    if (waiting_ >= limit_) {
        // Dropping a tenth at once means queue.pos is not rewritten for each event while the queue
        // is full: at 10000 waiting, 1000 go and 9000 remain. A batch in flight is untouched,
        // since its lines lie before pos_.
        const size_t drop = std::max<size_t>(1, limit_ / 10);
        pos_ = SkipLines(pos_, drop, nullptr);
        WritePos();
        waiting_ -= std::min(waiting_, drop);
        dropped_ += drop;
        eng::Log::Warning("analytics queue full (" + std::to_string(limit_) +
                          " events): dropped the " + std::to_string(drop) + " oldest, " +
                          std::to_string(dropped_) + " so far");
    }
    std::string text = line;
    text += '\n';
    // The line and its newline go out in one call, and size_ and waiting_ change only when all the
    // bytes are reported written.
    if (fd_ < 0 || ::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        eng::Log::Error("analytics queue: cannot write an event");
        return;
    }
    size_ += text.size();
    ++waiting_;
}

const EventQueue::Batch* EventQueue::CurrentBatch(size_t maxEvents, const BodyMaker& makeBody) {
    // While a batch is in flight both arguments are ignored and the same one comes back. The
    // pointer refers to batch_ itself, so it must not be used after AckBatch.
    if (batch_) return &*batch_;
    if (waiting_ == 0) return nullptr;
    std::vector<std::string> lines;
    const uint64_t end = SkipLines(pos_, std::max<size_t>(1, maxEvents), &lines);
    Batch b;
    b.id = NewBatchId();
    b.body = makeBody(lines, b.id);
    b.events = lines.size();
    // Three header lines come before the body, in the order the constructor reads them; the body
    // goes last so it may contain newlines. On failure the lines stay waiting, and the next call
    // builds a batch with a new key.
    if (!WriteAtomically(dir_ / "batch.json", std::to_string(end) + "\n" + b.id + "\n" +
                                                  std::to_string(b.events) + "\n" + b.body)) {
        eng::Log::Error("analytics queue: cannot write a batch");
        return nullptr;
    }
    pos_ = end;
    WritePos();
    waiting_ -= std::min(waiting_, lines.size());
    batch_ = std::move(b);
    return &*batch_;
}

void EventQueue::AckBatch() {
    if (!batch_) return;
    batch_.reset();
    std::error_code ec;
    fs::remove(dir_ / "batch.json", ec);
    // The log is emptied only when no line waits; otherwise delivered bytes simply stay in front
    // of pos_. If the program stops before the zero offset is written, the constructor sees an
    // offset past the end and resets it.
    if (waiting_ == 0 && fd_ >= 0 && ::ftruncate(fd_, 0) == 0) {
        size_ = 0;
        pos_ = 0;
        WritePos();
    }
}

}  // namespace Qor
