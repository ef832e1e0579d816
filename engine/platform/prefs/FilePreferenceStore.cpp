/*
 * Keeps typed preferences in a sorted map in memory and stores them as one JSON file. Open builds
 * the store and loads the file; setters and deletions change only the map and set dirty_, so
 * changes reach the file only through Save. Save writes a temporary file and renames it over the
 * old one. At load, a file that is partly or wholly unreadable is copied or moved aside, with its
 * new place noted in quarantined_.
 */
#include "engine/platform/prefs/FilePreferenceStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/core/Log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

// Written by Serialize and required by Parse: after a change of this number, existing files no
// longer parse and are moved aside at load.
constexpr int kFormat = 1;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// The stamp has 16 characters, with no colon or slash, so it fits in a file name. It resolves only
// to the second, which is why its users add a number when the name is taken.
std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Writes all of `data`, retrying on short writes and interrupts. Returns 0 or an errno.
int WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // Continues where the last write stopped: if 4 of 10 bytes went out, the next call offers
        // the 6 from offset 4.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int FsyncRetry(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

// Load problems do not make this fail: LoadFromDisk logs them and the caller gets a store with
// whatever could be read, possibly nothing.
std::unique_ptr<FilePreferenceStore> FilePreferenceStore::Open(fs::path directory,
                                                               std::string fileName) {
    std::unique_ptr<FilePreferenceStore> store(
        new FilePreferenceStore(std::move(directory), std::move(fileName)));
    store->LoadFromDisk();
    return store;
}

// path_ uses directory_ and the fileName parameter, so directory_ must be initialised before it,
// and fileName_, which moves the parameter away, after it. The order in which the class declares
// the members decides this, not the order of this list.
FilePreferenceStore::FilePreferenceStore(fs::path directory, std::string fileName)
    : directory_(std::move(directory)),
      path_(directory_ / fileName),
      fileName_(std::move(fileName)) {}

// The map is sorted and ordered_json keeps insertion order, so equal values give equal text. An
// int 3 under level gives a values object holding "level": {"i": 3}.
std::string FilePreferenceStore::Serialize(
    const std::map<std::string, Value, std::less<>>& values) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        // The one-letter member records the type, so a float 1.0 does not come back as an int.
        // Floats are widened to double, which holds them exactly, so narrowing in ReadEntry
        // restores the same value.
        if (auto* i = std::get_if<int>(&value)) {
            entry["i"] = *i;
        } else if (auto* f = std::get_if<float>(&value)) {
            // JSON has no non-finite numbers; those are kept as their names.
            if (std::isnan(*f))
                entry["f"] = "nan";
            else if (std::isinf(*f))
                entry["f"] = *f > 0 ? "inf" : "-inf";
            else
                entry["f"] = static_cast<double>(*f);
        } else {
            entry["s"] = std::get<std::string>(value);
        }
        entries[key] = std::move(entry);
    }
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["format"] = kFormat;
    doc["values"] = std::move(entries);
    // Replace invalid UTF-8 rather than throw: a key or value is never lost to an encoding error.
    return doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";
}

namespace {

// One entry ({"i"|"f"|"s": v}); none when it is not of the format.
std::optional<FilePreferenceStore::Value> ReadEntry(const nlohmann::json& entry) {
    // Exactly one member is allowed; an entry with both "i" and "s" would leave its type open.
    if (!entry.is_object() || entry.size() != 1) return std::nullopt;
    if (auto i = entry.find("i"); i != entry.end()) {
        if (!i->is_number_integer()) return std::nullopt;
        // An unsigned number beyond int64_t would wrap: 18446744073709551615 would become -1 and
        // pass as an int. It is clamped to the int64_t maximum instead, which the range check
        // below refuses.
        int64_t v = i->is_number_unsigned() &&
                            i->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
                        ? std::numeric_limits<int64_t>::max()
                        : i->get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    if (auto f = entry.find("f"); f != entry.end()) {
        // Whole numbers are accepted too: {"f": 3} loads as 3.0.
        if (f->is_number()) return static_cast<float>(f->get<double>());
        if (!f->is_string()) return std::nullopt;
        const auto& name = f->get_ref<const std::string&>();
        if (name == "nan") return std::numeric_limits<float>::quiet_NaN();
        if (name == "inf") return std::numeric_limits<float>::infinity();
        if (name == "-inf") return -std::numeric_limits<float>::infinity();
        return std::nullopt;
    }
    if (auto s = entry.find("s"); s != entry.end()) {
        if (!s->is_string()) return std::nullopt;
        return s->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

// False means the text as a whole is not a store, and both outputs are then empty. A bad entry
// does not make it false: the entry is left out and its key goes to rejected, which may be null.
bool FilePreferenceStore::Parse(std::string_view text,
                                std::map<std::string, Value, std::less<>>& values,
                                std::vector<std::string>* rejected) {
    values.clear();
    if (rejected) rejected->clear();
    // With exceptions off, a syntax error comes back as a discarded value, tested next.
    auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_number_integer() || format->get<int64_t>() != kFormat)
        return false;
    auto entries = doc.find("values");
    if (entries == doc.end() || !entries->is_object()) return false;
    for (const auto& [key, entry] : entries->items()) {
        if (auto value = ReadEntry(entry))
            values.emplace(key, std::move(*value));
        else if (rejected)
            rejected->push_back(key);
    }
    return true;
}

// Replaces everything in memory with what the file holds. No file gives an empty store; a file
// with some bad entries is copied aside and its good ones kept; a file that does not parse is
// moved aside.
void FilePreferenceStore::LoadFromDisk() {
    values_.clear();
    dirty_ = false;
    std::error_code ec;

    // A save that was interrupted leaves its temporary file behind; it never replaced the store.
    const std::string tmpPrefix = fileName_ + ".tmp-";
    // A missing directory sets ec, so the loop is skipped and no exception is thrown.
    for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(tmpPrefix, 0) == 0) {
            // Has its own error code because the loop ends on ec: one file that cannot be removed
            // must not stop the walk.
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        }
    }

    if (!fs::exists(path_, ec)) return;
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream buffer;
    if (in) buffer << in.rdbuf();
    if (!in || in.bad()) {
        Log::Error("prefs: cannot read " + path_.string() + "; starting with no stored values");
        return;
    }
    std::vector<std::string> rejected;
    if (Parse(buffer.str(), values_, &rejected)) {
        if (rejected.empty()) return;
        // The good entries stay; the file as it was is kept beside them for inspection, and the
        // next save writes the store without the bad ones.
        fs::path aside = directory_ / (fileName_ + ".corrupt-" + UtcStamp());
        // Tries -1, -2 and so on until the name is free, so an earlier file set aside is not
        // replaced.
        for (int n = 1; fs::exists(aside, ec); ++n)
            aside = directory_ / (fileName_ + ".corrupt-" + UtcStamp() + "-" + std::to_string(n));
        fs::copy_file(path_, aside, ec);
        if (!ec) quarantined_ = aside;
        std::string keys;
        // Names at most five keys: with 7 rejected, the log shows five and then an ellipsis.
        for (size_t i = 0; i < rejected.size() && i < 5; ++i) keys += (i ? ", " : "") + rejected[i];
        if (rejected.size() > 5) keys += ", ...";
        Log::Warning("prefs: " + std::to_string(rejected.size()) + " unreadable entr" +
                     (rejected.size() == 1 ? "y" : "ies") + " in " + path_.string() +
                     " set aside (" + keys + "); " + std::to_string(values_.size()) + " kept" +
                     (ec ? "" : "; the file as it was is kept as " + aside.string()));
        // No setter has run, but without this mark Save would find the file present and skip the
        // rewrite.
        dirty_ = true;
        return;
    }

    values_.clear();
    fs::path aside = directory_ / (fileName_ + ".corrupt-" + UtcStamp());
    for (int n = 1; fs::exists(aside, ec); ++n) {
        aside = directory_ / (fileName_ + ".corrupt-" + UtcStamp() + "-" + std::to_string(n));
    }
    // Moving, not copying, frees the store's path, so the next Save writes a new file even if no
    // value has changed.
    fs::rename(path_, aside, ec);
    if (ec) {
        Log::Warning("prefs: " + path_.string() +
                     " is not a readable store and could not be moved aside (" + ec.message() +
                     "); starting empty, the next save replaces it");
        return;
    }
    quarantined_ = aside;
    Log::Warning("prefs: " + path_.string() + " is not a readable store; kept as " +
                 aside.string() + ", starting empty");
}

// Setting the value already held leaves dirty_ alone and so avoids a rewrite. The type counts as
// well: an int 1 set over a float 1.0 replaces it and marks the store.
template <class T>
void FilePreferenceStore::Put(std::string_view key, T value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), Value(std::move(value)));
    } else {
        if (auto* same = std::get_if<T>(&it->second); same && *same == value) return;
        it->second = Value(std::move(value));
    }
    dirty_ = true;
}

void FilePreferenceStore::SetInt(std::string_view key, int value) {
    Put(key, value);
}
void FilePreferenceStore::SetFloat(std::string_view key, float value) {
    // NaN never equals itself; compare bits so re-setting NaN does not dirty the store.
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (auto* f = std::get_if<float>(&it->second);
            f && std::memcmp(f, &value, sizeof value) == 0)
            return;
    }
    Put(key, value);
}
void FilePreferenceStore::SetString(std::string_view key, std::string_view value) {
    Put(key, std::string(value));
}

// Nothing is converted: with a float 3.0 stored under the key, the result is defaultValue, the
// same as for a missing key.
int FilePreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    auto* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

// An int stored under the key is not widened; the default is returned.
float FilePreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

// Returns a copy, which stays valid when the entry is changed or deleted later.
std::string FilePreferenceStore::GetString(std::string_view key,
                                           std::string_view defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

// Ignores the type, so this can be true for a key whose GetInt still returns the default.
bool FilePreferenceStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

// Deleting a missing key changes nothing and does not cause a rewrite.
void FilePreferenceStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void FilePreferenceStore::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

// The keys come in sorted order and are copies, so a caller can delete entries while walking the
// list.
std::vector<std::string> FilePreferenceStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& entry : values_) keys.push_back(entry.first);
    return keys;
}

// A missing key also gives Int; HasKey tells the two apart. The cast needs the alternatives of
// Value to stand in the same order as the enumerators of PrefType.
PrefType FilePreferenceStore::TypeOf(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return PrefType::Int;
    return static_cast<PrefType>(it->second.index());
}

// The order is write, sync, close, rename: until the rename the old file stays whole under its
// name. A failure before that leaves dirty_ as it was, so changes are tried again at the next
// Save.
PrefsSaveResult FilePreferenceStore::Save() {
    // The file is written even when nothing changed if it does not exist yet, so a first start
    // leaves a store behind; otherwise an unchanged store is not rewritten.
    std::error_code ec;
    if (!dirty_ && fs::exists(path_, ec)) return {};

    auto fail = [&](const std::string& what) {
        PrefsSaveResult r{false, "prefs: could not save " + path_.string() + ": " + what};
        Log::Error(r.error + " (the previous file is unchanged)");
        return r;
    };

    fs::create_directories(directory_, ec);
    if (ec) return fail("cannot create the directory (" + ec.message() + ")");

    static std::atomic<unsigned> counter{0};
    // The process id and the counter keep concurrent saves from sharing a temporary file. It lies
    // in the store's own directory because rename cannot cross file systems.
    const fs::path tmp = directory_ / (fileName_ + ".tmp-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(counter.fetch_add(1)));
    const std::string text = Serialize(values_);

    // O_EXCL refuses a name that already exists instead of writing into that file. The 0600 mode,
    // owner only, passes to the store with the rename.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(ErrnoText(errno));
    int err = WriteAll(fd, text);
    // The data must be on disk before the rename, or a power loss could leave the store's name on
    // an incomplete file.
    if (err == 0) err = FsyncRetry(fd);
    // close can report a late write error; it counts only if nothing failed before, so the first
    // cause is the one reported.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return fail(ErrnoText(err));
    }
    // The rename replaces the old store in one step, so a reader sees either the old file or the
    // new one.
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        // Taken before unlink, which may overwrite errno.
        err = errno;
        ::unlink(tmp.c_str());
        return fail(ErrnoText(err));
    }
    dirty_ = false;

    // Make the rename itself durable. The new file is already in place, so a failure here is
    // only a warning.
    int dirFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Holds the open error or the sync error, whichever step failed; the descriptor is closed only
    // if it was opened.
    int dirErr = dirFd < 0 ? errno : FsyncRetry(dirFd);
    if (dirFd >= 0) ::close(dirFd);
    if (dirErr != 0) {
        Log::Warning("prefs: saved " + path_.string() + " but could not sync its directory (" +
                     ErrnoText(dirErr) + ")");
    }
    return {};
}

}  // namespace eng
