/*
 * Keeps installations, tokens, generations and the level catalogue in PostgreSQL through libpq,
 * over a bounded pool of connections. Constructing the store checks the URL, opens a first
 * connection and brings the schema up to date before other calls can use it. Each operation then
 * takes a Lease, which borrows a connection or waits for one, runs fixed statements with bound
 * parameters through Exec, and copies the rows out before the Lease gives the connection back.
 * Failures surface as StoreError. Work that needs several statements to succeed together adds a
 * Transaction, declared after the Lease so that it rolls back before the connection returns to the
 * pool.
 */
#include "server/PgStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace sbserver {

namespace {

// Held for the whole migration transaction, so instances starting together take turns.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5417260031)";
// Held while the catalogue is rewritten, for the same reason.
constexpr const char* kCatalogueLock = "SELECT pg_advisory_xact_lock(5417260032)";

// One statement parameter: text, or raw bytes for a BYTEA column.
struct Param {
    std::string value;
    bool binary = false;
};

// Numbers travel as decimal text; Exec names no parameter types, so the database infers INTEGER or
// BIGINT from where the parameter stands.
Param P(int64_t v) {
    return {std::to_string(v), false};
}
Param P(std::string_view v) {
    return {std::string(v), false};
}
Param P(const std::string& v) {
    return {v, false};
}
// The bytes sit in a std::string only as a container; the binary flag makes Exec send them by
// length, so zero bytes survive.
Param Bytes(const std::vector<uint8_t>& v) {
    return {std::string(v.begin(), v.end()), true};
}

// Prefers the result's own error and falls back to the connection's, which is the only source when
// there is no result. Trailing line ends are cut and inner ones become spaces, so the text fits on
// one log line.
std::string Message(PGconn* conn, const PGresult* res) {
    std::string m = res ? PQresultErrorMessage(res) : "";
    if (m.empty() && conn) m = PQerrorMessage(conn);
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    for (auto& ch : m)
        if (ch == '\n') ch = ' ';
    return m.empty() ? "unknown error" : m;
}

// Sole owner of a PGresult: moving leaves the source with null, which PQclear ignores, so the
// result is freed exactly once. Row and column numbers are not checked here; callers look at
// Rows() first unless the query, such as a count, must return a row.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int Rows() const { return PQntuples(r_); }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col),
                           static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    // Parses decimal text, so it suits only results fetched in text format. A NULL column arrives
    // as an empty string and reads as 0.
    int64_t Int(int row, int col) const {
        return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10);
    }
    // In binary format libpq hands over a BYTEA value as its raw bytes, so they can be copied
    // directly; in text format the same call would give an encoded string.
    std::vector<uint8_t> Blob(int row, int col) const {  // of a binary result
        const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, col));
        return std::vector<uint8_t>(p, p + PQgetlength(r_, row, col));
    }

private:
    PGresult* r_;
};

// Runs one statement with bound parameters; throws StoreError when the database refuses it.
Result Exec(PGconn* conn, const char* sql, const std::vector<Param>& params = {},
            bool binaryResult = false) {
    // These arrays only point into params, which outlives the PQexecParams call. An empty value
    // still has a non-null pointer and so is stored as an empty string, not as SQL NULL.
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params) {
        // Text goes as a C string: a NUL would silently cut it short.
        if (!p.binary && p.value.find('\0') != std::string::npos)
            throw StoreError("a text with a NUL character cannot be stored");
        values.push_back(p.value.c_str());
        // libpq reads the length only for binary parameters and ignores it for text.
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    PGresult* res = PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr, values.data(),
                                 lengths.data(), formats.data(), binaryResult ? 1 : 0);
    ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    // COMMAND_OK is success without rows, as for a plain INSERT; TUPLES_OK is success with a row
    // set, even an empty one.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The message has to be copied out before PQclear frees the result it belongs to.
        std::string m = Message(conn, res);
        PQclear(res);
        throw StoreError("database error: " + m);
    }
    return Result(res);
}

// Fixed statements without parameters (the migrations): several may go in one text.
void ExecScript(PGconn* conn, const std::string& sql) {
    // PQexec accepts several statements in one string, which PQexecParams does not. With a
    // transaction already open they all become part of it.
    PGresult* res = PQexec(conn, sql.c_str());
    ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string m = Message(conn, res);
        PQclear(res);
        throw StoreError(m);
    }
    PQclear(res);
}

// BEGIN ... COMMIT, rolled back when an exception leaves the scope.
class Transaction {
public:
    explicit Transaction(PGconn* conn) : conn_(conn) { Exec(conn_, "BEGIN"); }
    ~Transaction() {
        // Calls PQexec directly because Exec can throw and a destructor must not. On a lost
        // connection nothing is sent, as the database drops the unfinished transaction itself.
        if (!done_ && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    }
    void Commit() {
        Exec(conn_, "COMMIT");
        // Set only after COMMIT succeeded; if it throws, the destructor still attempts the
        // rollback.
        done_ = true;
    }

private:
    PGconn* conn_;
    bool done_ = false;
};

// Undoes JoinCodes and skips empty pieces: "a,,b" gives "a" and "b", and an empty string gives an
// empty list. At the last piece end is the string's size, so start moves past it and the loop
// stops.
std::vector<std::string> SplitCodes(const std::string& joined) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < joined.size()) {
        size_t end = joined.find(',', start);
        if (end == std::string::npos) end = joined.size();
        if (end > start) out.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The comma is the separator and is not escaped, so a code must not contain one if SplitCodes is
// to give back the same list.
std::string JoinCodes(const std::vector<std::string>& codes) {
    std::string out;
    for (const auto& c : codes) {
        if (!out.empty()) out += ',';
        out += c;
    }
    return out;
}

// A macro rather than a constant, so that it joins the neighbouring string literals at compile
// time. ReadLevel reads these columns by position: a change of order here needs the same change
// there.
#define SB_LEVEL_COLUMNS                                                                        \
    "id, version, level, title, prompt, description, background_color, categories, like_text, " \
    "sketch, ink"

LevelRow ReadLevel(const Result& r, int row) {
    LevelRow l;
    l.id = static_cast<int32_t>(r.Int(row, 0));
    l.version = r.Text(row, 1);
    l.level = static_cast<int32_t>(r.Int(row, 2));
    l.title = r.Text(row, 3);
    l.prompt = r.Text(row, 4);
    l.description = r.Text(row, 5);
    l.backgroundColor = r.Text(row, 6);
    l.categories = SplitCodes(r.Text(row, 7));
    l.likeText = r.Text(row, 8);
    l.sketch = r.Text(row, 9);
    l.ink = r.Text(row, 10);
    return l;
}

// Brings the schema up to the last listed step, all in one transaction. On a new database the
// recorded version is 0 and every step runs; at version 1 with steps 1 and 2 known, only step 2
// runs. A database ahead of the list is refused before any step is tried.
void Migrate(PGconn* conn, const std::vector<Migration>& migrations) {
    Transaction tx(conn);
    Exec(conn, kMigrationLock);
    Exec(conn,
         "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
         "name TEXT NOT NULL, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    // Read after the lock is held, so steps committed by an instance that went first are counted
    // and not run again.
    auto r = Exec(conn, "SELECT coalesce(max(version), 0) FROM schema_migrations");
    const int64_t have = r.Int(0, 0);
    const int known = migrations.empty() ? 0 : migrations.back().version;
    if (have > known)
        throw StoreError("the database schema is at version " + std::to_string(have) +
                         ", newer than this server knows (" + std::to_string(known) +
                         "): run a newer server");
    for (const auto& m : migrations) {
        if (m.version <= have) continue;
        try {
            ExecScript(conn, m.sql);
        } catch (const StoreError& e) {
            throw StoreError("migration " + std::to_string(m.version) + " (" + m.name +
                             ") failed, nothing was changed: " + e.what());
        }
        // Recorded in the same transaction as the step itself, so a version is listed only if its
        // statements took effect.
        Exec(conn, "INSERT INTO schema_migrations (version, name) VALUES ($1, $2)",
             {P(int64_t{m.version}), P(m.name)});
    }
    tx.Commit();
}

}  // namespace

// A connection taken from the pool for one operation. Broken connections are dropped on return.
class PgStore::Lease {
public:
    // If Acquire throws, the Lease was never constructed and its destructor does not run, so
    // nothing is released by mistake.
    explicit Lease(PgStore& store) : store_(store), conn_(store.Acquire()) {}
    ~Lease() { store_.Release(conn_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* get() const { return conn_; }

private:
    PgStore& store_;
    PGconn* conn_;
};

// rfind with position 0 can match only at the start, which makes this a prefix test; it is
// case-sensitive.
bool PgStore::IsUrl(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// Hides the password part of a URL for messages: after the scheme, "user:pw@host/db" becomes
// "user:***@host/db". Text with no scheme, no '@' ahead of the first slash, or no colon before the
// '@' comes back unchanged.
std::string PgStore::Redacted(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t start = scheme + 3;
    size_t at = url.find('@', start);
    size_t slash = url.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return url;
    size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + ":***" + url.substr(at);
}

// A limit below 1 is raised to 1, since with 0 Acquire would wait forever for a slot.
PgStore::PgStore(std::string url, int maxConnections, const std::vector<Migration>& migrations)
    : url_(std::move(url)), maxConnections_(maxConnections < 1 ? 1 : maxConnections) {
    if (!IsUrl(url_))
        throw StoreError("the database URL must start with postgresql://, not " + Redacted(url_));
    try {
        // Lives inside the try block so that, when Migrate throws, the connection is already back
        // with the pool by the time CloseIdle runs.
        Lease lease(*this);
        Migrate(lease.get(), migrations);
    } catch (const StoreError& e) {
        CloseIdle();  // no destructor runs for a constructor that throws
        throw StoreError("cannot prepare the database " + Redacted(url_) + ": " + e.what());
    }
}

PgStore::~PgStore() {
    CloseIdle();
}

// Closes only connections lying idle. Leased ones stay counted in open_, so every operation must
// have finished before the store is destroyed.
void PgStore::CloseIdle() {
    std::lock_guard lock(mutex_);
    for (PGconn* c : idle_) PQfinish(c);
    open_ -= static_cast<int>(idle_.size());
    idle_.clear();
}

// Opens a new connection or throws; it does not touch the pool's counters, which Acquire handles.
// It can block for seconds, so it is called without mutex_ held.
PGconn* PgStore::Connect() {
    // The URL's own settings win over these defaults (it is expanded after them).
    const char* keys[] = {"connect_timeout",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "application_name",
                          "dbname",
                          nullptr};
    // Matched to keys by position, both ending in nullptr. With these defaults a silent TCP peer
    // is given up after about 60 seconds: 30 idle, then 3 probes 10 seconds apart.
    const char* values[] = {"5", "30", "10", "3", "sketchbloom-server", url_.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn) throw StoreError("the database is unreachable: out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string m = Message(conn, nullptr);
        // A failed connection attempt still returns an object that must be freed, after its
        // message has been read.
        PQfinish(conn);
        throw StoreError("the database " + Redacted(url_) + " is unreachable: " + m);
    }
    // Notices ("already exists, skipping") are no news for the log.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

// Returns a usable idle connection or opens a new one, waiting while the limit is reached and none
// is idle. open_ counts idle, leased and currently connecting ones together, and both it and idle_
// change only under mutex_.
PGconn* PgStore::Acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < maxConnections_; });
    while (!idle_.empty()) {
        PGconn* c = idle_.back();
        idle_.pop_back();
        // An idle connection has nothing to read unless the database said goodbye (restart,
        // ended session): such a one is dropped before use instead of failing the request.
        pollfd p{PQsocket(c), POLLIN, 0};
        // The zero timeout makes poll answer at once: 0 means nothing is pending, while pending
        // data, a hang-up or an error gives another value and the connection is closed.
        if (PQstatus(c) == CONNECTION_OK && p.fd >= 0 && poll(&p, 1, 0) == 0) return c;
        PQfinish(c);
        --open_;
    }
    // Takes the slot before unlocking, so others cannot exceed the limit while this thread
    // connects. With a limit of 4 and 3 open, open_ becomes 4 and the next caller waits.
    ++open_;
    lock.unlock();
    try {
        return Connect();
    } catch (...) {
        // The reserved slot goes back and one waiter is woken to try in its turn; otherwise each
        // failed connect would shrink the pool for good.
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
    }
}

// Keeps a connection only if it is healthy and outside any transaction, so the next user never
// inherits an unfinished one.
void PgStore::Release(PGconn* conn) {
    std::vector<PGconn*> dropped;
    {
        std::lock_guard lock(mutex_);
        bool broken = PQstatus(conn) != CONNECTION_OK;
        if (!broken && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            idle_.push_back(conn);
        } else {
            dropped.push_back(conn);
            --open_;
            if (broken) {
                // The server went away or restarted: the idle ones are gone as well.
                open_ -= static_cast<int>(idle_.size());
                // With 5 open, 3 of them idle, a broken return leaves 5 - 1 - 3 = 1, the one still
                // leased elsewhere.
                dropped.insert(dropped.end(), idle_.begin(), idle_.end());
                idle_.clear();
            }
        }
    }
    // Wakes all waiters, because a broken return can free several slots at once. Closing follows
    // outside the lock, so that it does not hold up other threads.
    freed_.notify_all();
    for (PGconn* c : dropped) PQfinish(c);
}

// Inserts the installation or, for a known uuid, updates it in the same statement and returns the
// existing id. An empty idfa or pseudo_id keeps the stored value, while device_token is
// overwritten even by an empty one; created_at keeps its first value.
int64_t PgStore::UpsertInstallation(const InstallationInfo& info, int64_t nowMs) {
    Lease c(*this);
    auto r = Exec(c.get(),
                  "INSERT INTO installations (uuid, platform, idfa, pseudo_id, device_token, "
                  "created_at, last_login_at) VALUES ($1, $2, $3, $4, $5, $6, $6) "
                  "ON CONFLICT (uuid) DO UPDATE SET platform = EXCLUDED.platform, "
                  "idfa = CASE WHEN EXCLUDED.idfa <> '' THEN EXCLUDED.idfa "
                  "ELSE installations.idfa END, "
                  "pseudo_id = CASE WHEN EXCLUDED.pseudo_id <> '' THEN EXCLUDED.pseudo_id "
                  "ELSE installations.pseudo_id END, "
                  "device_token = EXCLUDED.device_token, last_login_at = EXCLUDED.last_login_at "
                  "RETURNING id",
                  {P(info.uuid), P(info.platform), P(info.idfa), P(info.pseudoId),
                   P(info.deviceToken), P(nowMs)});
    if (r.Rows() != 1) throw StoreError("the installation was not stored");
    return r.Int(0, 0);
}

// Stores the new token and prunes the installation's oldest in one transaction. With a limit of 3
// and three older tokens, the insert makes four and the oldest goes; seq decides between tokens of
// the same millisecond. A hash already present violates the primary key and throws.
void PgStore::AddToken(int64_t installationId, const std::string& tokenHash, int64_t nowMs,
                       int keepPerInstallation) {
    Lease c(*this);
    Transaction tx(c.get());
    Exec(c.get(), "INSERT INTO tokens (hash, installation_id, created_at) VALUES ($1, $2, $3)",
         {P(tokenHash), P(installationId), P(nowMs)});
    Exec(c.get(),
         "DELETE FROM tokens WHERE installation_id = $1 AND hash NOT IN (SELECT hash FROM tokens "
         "WHERE installation_id = $1 ORDER BY created_at DESC, seq DESC LIMIT $2)",
         {P(installationId), P(int64_t{keepPerInstallation})});
    tx.Commit();
}

// The limit is inclusive: a token created exactly at notBeforeMs still counts. Unknown and too old
// tokens both give nullopt, so the caller cannot tell them apart.
std::optional<int64_t> PgStore::InstallationForToken(const std::string& tokenHash,
                                                     int64_t notBeforeMs) {
    Lease c(*this);
    auto r =
        Exec(c.get(), "SELECT installation_id FROM tokens WHERE hash = $1 AND created_at >= $2",
             {P(tokenHash), P(notBeforeMs)});
    if (r.Rows() == 0) return std::nullopt;
    return r.Int(0, 0);
}

// The database assigns the id, so g.id is ignored. The installation must already exist, or the
// foreign key makes the insert throw.
int64_t PgStore::AddGeneration(const GenerationRecord& g) {
    Lease c(*this);
    auto r = Exec(c.get(),
                  "INSERT INTO generations (installation_id, level, prompt, seed, generate_type, "
                  "created_at, duration_ms) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                  {P(g.installationId), P(int64_t{g.level}), P(g.prompt), P(g.seed),
                   P(g.generateType), P(g.createdAtMs), P(g.durationMs)});
    if (r.Rows() != 1) throw StoreError("the generation was not stored");
    return r.Int(0, 0);
}

std::optional<GenerationRecord> PgStore::FindGeneration(int64_t id) {
    Lease c(*this);
    auto r = Exec(c.get(),
                  "SELECT id, installation_id, level, prompt, seed, generate_type, created_at, "
                  "duration_ms FROM generations WHERE id = $1",
                  {P(id)});
    if (r.Rows() == 0) return std::nullopt;
    // Column numbers below follow the order of the SELECT list above.
    GenerationRecord g;
    g.id = r.Int(0, 0);
    g.installationId = r.Int(0, 1);
    g.level = static_cast<int32_t>(r.Int(0, 2));
    g.prompt = r.Text(0, 3);
    g.seed = r.Int(0, 4);
    g.generateType = r.Text(0, 5);
    g.createdAtMs = r.Int(0, 6);
    g.durationMs = r.Int(0, 7);
    return g;
}

int64_t PgStore::CountGenerations() {
    Lease c(*this);
    return Exec(c.get(), "SELECT count(*) FROM generations").Int(0, 0);
}

std::string PgStore::CatalogueFingerprint() {
    Lease c(*this);
    auto r = Exec(c.get(), "SELECT value FROM meta WHERE key = 'catalogue_fingerprint'");
    // Empty when no catalogue has been recorded yet.
    return r.Rows() ? r.Text(0, 0) : std::string();
}

// Swaps the whole catalogue in one transaction: other connections see the old one until COMMIT,
// and an error, such as two rows with the same version and level, leaves it in place. Pictures are
// deleted too and have to be added again with AddPicture.
void PgStore::ReplaceCatalogue(const std::vector<CategoryRow>& categories,
                               const std::vector<LevelRow>& levels,
                               const std::string& fingerprint) {
    Lease c(*this);
    PGconn* conn = c.get();
    Transaction tx(conn);
    Exec(conn, kCatalogueLock);
    // Another instance may have written this very seed while we waited for the lock.
    auto current = Exec(conn, "SELECT value FROM meta WHERE key = 'catalogue_fingerprint'");
    // Leaving here without Commit rolls back an empty transaction, which also releases the lock.
    if (current.Rows() && current.Text(0, 0) == fingerprint) return;
    // level_categories references levels, so its rows must go first or the delete from levels
    // would be refused.
    Exec(conn, "DELETE FROM level_categories");
    Exec(conn, "DELETE FROM level_pictures");
    Exec(conn, "DELETE FROM levels");
    Exec(conn, "DELETE FROM categories");
    for (const auto& cat : categories)
        Exec(conn,
             "INSERT INTO categories (id, code, name, description, status) "
             "VALUES ($1, $2, $3, $4, $5)",
             {P(int64_t{cat.id}), P(cat.code), P(cat.name), P(cat.description),
              P(int64_t{cat.status})});
    // Level ids count from 1 in seed order after every rewrite, as in the SQLite store.
    int64_t id = 0;
    for (const auto& l : levels) {
        ++id;
        Exec(conn,
             "INSERT INTO levels (id, version, level, title, prompt, description, "
             "background_color, categories, like_text, sketch, ink) VALUES ($1, $2, $3, $4, $5, "
             "$6, $7, $8, $9, $10, $11)",
             {P(id), P(l.version), P(int64_t{l.level}), P(l.title), P(l.prompt), P(l.description),
              P(l.backgroundColor), P(JoinCodes(l.categories)), P(l.likeText), P(l.sketch),
              P(l.ink)});
        // The list is stored twice: joined in the level's row for reading back, and one row per
        // code here for filtering. A code repeated within a level is inserted once.
        for (const auto& code : l.categories)
            Exec(conn,
                 "INSERT INTO level_categories (level_id, code) VALUES ($1, $2) "
                 "ON CONFLICT DO NOTHING",
                 {P(id), P(code)});
    }
    Exec(conn,
         "INSERT INTO meta (key, value) VALUES ('catalogue_fingerprint', $1) "
         "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
         {P(fingerprint)});
    tx.Commit();
}

std::vector<CategoryRow> PgStore::Categories() {
    Lease c(*this);
    auto r =
        Exec(c.get(), "SELECT id, code, name, description, status FROM categories ORDER BY id");
    std::vector<CategoryRow> out;
    for (int i = 0; i < r.Rows(); ++i)
        out.push_back({static_cast<int32_t>(r.Int(i, 0)), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3),
                       static_cast<int32_t>(r.Int(i, 4))});
    return out;
}

// Returns one page of a version's levels plus the total number of matches, so a page past the end
// has no rows but still a total. Pages count from 1; page 0 would give a negative OFFSET, which
// the database rejects.
LevelPage PgStore::Levels(const LevelQuery& q) {
    Lease c(*this);
    // Fixed statements for each order and filter, never an ORDER BY built from input.
    static constexpr const char* kCount[2] = {
        "SELECT count(*) FROM levels WHERE version = $1 AND $2 = ''",
        "SELECT count(*) FROM levels WHERE version = $1 AND id IN (SELECT level_id FROM "
        "level_categories WHERE code = $2)"};
    static constexpr const char* kPage[2][2] = {
        {"SELECT " SB_LEVEL_COLUMNS " FROM levels WHERE version = $1 AND $2 = '' "
         "ORDER BY level DESC LIMIT $3 OFFSET $4",
         "SELECT " SB_LEVEL_COLUMNS " FROM levels WHERE version = $1 AND $2 = '' "
         "ORDER BY level ASC LIMIT $3 OFFSET $4"},
        {"SELECT " SB_LEVEL_COLUMNS " FROM levels WHERE version = $1 AND id IN (SELECT level_id "
         "FROM level_categories WHERE code = $2) ORDER BY level DESC LIMIT $3 OFFSET $4",
         "SELECT " SB_LEVEL_COLUMNS " FROM levels WHERE version = $1 AND id IN (SELECT level_id "
         "FROM level_categories WHERE code = $2) ORDER BY level ASC LIMIT $3 OFFSET $4"}};
    // Without a category the statements still mention $2, as $2 = '', so that both variants take
    // the same parameters.
    const int filter = q.category.empty() ? 0 : 1;
    const int order = q.order == LevelOrder::LevelDescending ? 0 : 1;
    LevelPage page;
    page.total = static_cast<int32_t>(
        Exec(c.get(), kCount[filter], {P(q.version), P(q.category)}).Int(0, 0));
    auto r = Exec(c.get(), kPage[filter][order],
                  {P(q.version), P(q.category), P(int64_t{q.pageSize}),
                   P(static_cast<int64_t>(q.page - 1) * q.pageSize)});
    for (int i = 0; i < r.Rows(); ++i) page.rows.push_back(ReadLevel(r, i));
    return page;
}

// The table's UNIQUE (version, level) allows at most one match, so reading row 0 is enough.
std::optional<LevelRow> PgStore::FindLevel(std::string_view version, int32_t level) {
    Lease c(*this);
    auto r =
        Exec(c.get(), "SELECT " SB_LEVEL_COLUMNS " FROM levels WHERE version = $1 AND level = $2",
             {P(version), P(int64_t{level})});
    if (r.Rows() == 0) return std::nullopt;
    return ReadLevel(r, 0);
}

// True if any catalogue version has this level number; LIMIT 1 stops at the first match.
bool PgStore::LevelExists(int32_t level) {
    Lease c(*this);
    return Exec(c.get(), "SELECT 1 FROM levels WHERE level = $1 LIMIT 1", {P(int64_t{level})})
               .Rows() > 0;
}

std::optional<std::vector<uint8_t>> PgStore::Picture(std::string_view version, int32_t level) {
    Lease c(*this);
    auto r = Exec(c.get(), "SELECT png FROM level_pictures WHERE version = $1 AND level = $2",
                  {P(version), P(int64_t{level})}, /*binaryResult=*/true);
    if (r.Rows() == 0) return std::nullopt;
    return r.Blob(0, 0);
}

// A picture already stored for this version and level is kept and the new one dropped without an
// error, so adding the same one twice does no harm.
void PgStore::AddPicture(const LevelPicture& p) {
    Lease c(*this);
    Exec(c.get(),
         "INSERT INTO level_pictures (version, level, png) VALUES ($1, $2, $3) "
         "ON CONFLICT DO NOTHING",
         {P(p.version), P(int64_t{p.level}), Bytes(p.png)});
}

// Reads the version from the database rather than from the step list; the constructor has already
// created the table.
int PgStore::SchemaVersion() {
    Lease c(*this);
    return static_cast<int>(
        Exec(c.get(), "SELECT coalesce(max(version), 0) FROM schema_migrations").Int(0, 0));
}

}  // namespace sbserver
