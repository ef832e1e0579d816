/*
 * Stores each batch of events in one SQLite transaction and reads the totals back. AddBatch
 * inserts the batch key first, and the outcome of that insert decides whether the events follow;
 * events and per-name counters then commit or roll back together with the key. Summary and
 * CountEvents answer empty or zero when their table does not exist. Calls share one connection,
 * and mutex_ is held for the whole of each, since the open transaction and sqlite3_changes belong
 * to the connection.
 */
#include "server/EventsStore.h"

#include <sqlite3.h>

namespace sbserver {

namespace {

constexpr const char* kEventsSchema = R"sql(
CREATE TABLE IF NOT EXISTS event_batches (
    batch_id TEXT PRIMARY KEY,
    instance_hash TEXT NOT NULL,
    received_at INTEGER NOT NULL,
    events INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS events (
    id INTEGER PRIMARY KEY,
    batch_id TEXT NOT NULL REFERENCES event_batches(batch_id),
    seq INTEGER NOT NULL,
    name TEXT NOT NULL,
    value REAL NOT NULL,
    params TEXT NOT NULL,
    time_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS event_counts (
    name TEXT PRIMARY KEY,
    count INTEGER NOT NULL
);
)sql";

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw StoreError("database error: " + msg);
    }
}

// Owns one prepared statement. Parameters count from 1 and columns from 0, as in SQLite's own API.
// It must be destroyed before the connection closes, because sqlite3_close refuses while a
// statement is alive.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            Fail(db, "cannot prepare statement");
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    void Text(int i, const std::string& v) {
        Check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void Int(int i, int64_t v) { Check(sqlite3_bind_int64(st_, i, v)); }
    void Real(int i, double v) { Check(sqlite3_bind_double(st_, i, v)); }
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db_, "database error");
    }
    // The reset has to come before the next bind, since SQLite refuses to bind to a statement that
    // was stepped and not reset. Clearing the bindings keeps a value of one row from carrying over
    // to the next.
    void RunAndReset() {
        while (Step()) {
        }
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    int64_t ColInt(int c) const { return sqlite3_column_int64(st_, c); }
    std::string ColText(int c) const {
        // The text is fetched before its length because the conversion to text can change the byte
        // count. NULL gives an empty string.
        auto* t = sqlite3_column_text(st_, c);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st_, c))
                 : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "cannot bind");
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace

EventsStore::EventsStore(const std::string& path, Mode mode, Durability durability) {
    const int flags =
        mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, so the message is copied
        // before the close that frees it.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path + ": " + why);
    }
    // The main store's connection writes to the same file: wait for it instead of failing.
    sqlite3_busy_timeout(db_, 10000);
    // The destructor does not run when a constructor throws, so the connection is closed here.
    try {
        if (mode == Mode::ReadWrite) {
            Exec(db_, "PRAGMA journal_mode=WAL");
            Exec(db_, durability == Durability::Full ? "PRAGMA synchronous=FULL"
                                                     : "PRAGMA synchronous=NORMAL");
            Exec(db_, kEventsSchema);
        }
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

EventsStore::~EventsStore() {
    if (db_) sqlite3_close(db_);
}

AddBatchResult EventsStore::AddBatch(const EventBatch& batch, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // The write lock is taken at the start, so waiting for another writer happens here, for up to
    // about 10 seconds, and not halfway through the batch. A failure leaves no transaction to roll
    // back, which is why this stands before the try.
    Exec(db_, "BEGIN IMMEDIATE");
    try {
        AddBatchResult out;
        Stmt key(db_,
                 "INSERT OR IGNORE INTO event_batches (batch_id, instance_hash, received_at, "
                 "events) VALUES (?, ?, ?, ?)");
        key.Text(1, batch.batchId);
        key.Text(2, batch.instanceHash);
        key.Int(3, nowMs);
        key.Int(4, static_cast<int64_t>(batch.events.size()));
        key.RunAndReset();
        // An ignored insert changes 0 rows, which means this batch_id is already in the table.
        if (sqlite3_changes(db_) == 0) {
            Exec(db_, "ROLLBACK");
            out.duplicate = true;
            return out;
        }
        Stmt insert(db_,
                    "INSERT INTO events (batch_id, seq, name, value, params, time_ms) "
                    "VALUES (?, ?, ?, ?, ?, ?)");
        Stmt count(db_,
                   "INSERT INTO event_counts (name, count) VALUES (?, 1) "
                   "ON CONFLICT(name) DO UPDATE SET count = count + 1");
        // Numbers the events from 0 and ends as their count: three events get 0, 1 and 2, and
        // stored becomes 3.
        int64_t seq = 0;
        for (const auto& e : batch.events) {
            insert.Text(1, batch.batchId);
            insert.Int(2, seq++);
            insert.Text(3, e.name);
            insert.Real(4, e.value);
            insert.Text(5, e.paramsJson);
            insert.Int(6, e.timeMs);
            insert.RunAndReset();
            count.Text(1, e.name);
            count.RunAndReset();
        }
        Exec(db_, "COMMIT");
        out.stored = seq;
        return out;
    } catch (...) {
        // The result is ignored so that a failed rollback cannot replace the error being rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<std::pair<std::string, int64_t>> EventsStore::Summary() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, int64_t>> out;
    // A database that never took an event has no such table yet.
    Stmt has(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'event_counts'");
    if (!has.Step()) return out;
    Stmt st(db_, "SELECT name, count FROM event_counts ORDER BY count DESC, name ASC");
    while (st.Step()) out.emplace_back(st.ColText(0), st.ColInt(1));
    return out;
}

int64_t EventsStore::CountEvents() {
    std::lock_guard lock(mutex_);
    Stmt has(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'events'");
    if (!has.Step()) return 0;
    Stmt st(db_, "SELECT COUNT(*) FROM events");
    return st.Step() ? st.ColInt(0) : 0;
}

}  // namespace sbserver
