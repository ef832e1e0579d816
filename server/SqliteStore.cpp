/*
 * Keeps installations, token hashes, generations and the level catalogue in one SQLite connection,
 * and reports database failures as StoreError. A public call holds mutex_ while it borrows a
 * prepared statement through Statement, binds values, steps, and copies the results out before the
 * statement goes back to the cache. Changes that need several statements run inside a Transaction,
 * which rolls back unless Commit succeeded. AddGeneration takes another road: callers queue their
 * records under batchMutex_, and one of them writes the whole queue through WriteGenerations under
 * mutex_, leaving batchMutex_ free for newcomers.
 */
#include "server/SqliteStore.h"

#include <sqlite3.h>

#include <exception>
#include <map>
#include <new>
#include <string_view>
#include <utility>

namespace sbserver {

namespace {

// Run at every open. IF NOT EXISTS leaves an existing table exactly as it is, so a column changed
// here does not reach databases already created. level_categories repeats the codes joined in
// levels.categories, one per row, so that a category filter can look them up.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS installations (
    id INTEGER PRIMARY KEY,
    uuid TEXT NOT NULL UNIQUE,
    platform TEXT NOT NULL,
    idfa TEXT NOT NULL,
    pseudo_id TEXT NOT NULL,
    device_token TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    last_login_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
    hash TEXT PRIMARY KEY,
    installation_id INTEGER NOT NULL REFERENCES installations(id),
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_by_installation ON tokens(installation_id, created_at);
CREATE TABLE IF NOT EXISTS generations (
    id INTEGER PRIMARY KEY,
    installation_id INTEGER NOT NULL REFERENCES installations(id),
    level INTEGER NOT NULL,
    prompt TEXT NOT NULL,
    seed INTEGER NOT NULL,
    generate_type TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    description TEXT NOT NULL,
    status INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS levels (
    id INTEGER PRIMARY KEY,
    version TEXT NOT NULL,
    level INTEGER NOT NULL,
    title TEXT NOT NULL,
    prompt TEXT NOT NULL,
    description TEXT NOT NULL,
    background_color TEXT NOT NULL,
    categories TEXT NOT NULL,
    like_text TEXT NOT NULL,
    sketch TEXT NOT NULL,
    ink TEXT NOT NULL,
    UNIQUE (version, level)
);
CREATE TABLE IF NOT EXISTS level_categories (
    level_id INTEGER NOT NULL REFERENCES levels(id),
    code TEXT NOT NULL,
    PRIMARY KEY (level_id, code)
);
CREATE TABLE IF NOT EXISTS level_pictures (
    version TEXT NOT NULL,
    level INTEGER NOT NULL,
    png BLOB NOT NULL,
    PRIMARY KEY (version, level)
);
)sql";

}  // namespace

// Prepared statements kept by their text: preparing one costs several times what running the
// small statements of a request does. Used under the store's mutex only.
class SqliteStore::StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    // Finalises what is in the map at that moment; a statement still borrowed is not there, so
    // borrowers must be gone before the cache is.
    ~StatementCache() {
        for (auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
    }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3* db() const { return db_; }

    // Taken out while in use, so two uses of one text at once each get their own.
    sqlite3_stmt* Take(std::string_view sql) {
        if (auto it = kept_.find(sql); it != kept_.end()) {
            sqlite3_stmt* stmt = it->second;
            kept_.erase(it);
            return stmt;
        }
        sqlite3_stmt* stmt = nullptr;
        // The length is passed because a string_view need not end in a zero. The persistent flag
        // tells SQLite that the statement will be kept for long.
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw StoreError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db_));
        }
        return stmt;
    }

    // Runs from Statement's destructor, so running out of memory must not escape. The reset ends
    // the statement's hold on the database, and clearing the bindings keeps one caller's values
    // from reaching the next. Its result is ignored because it only repeats an error that Step has
    // already thrown.
    void Give(std::string_view sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        try {
            // Insertion fails when another copy of the same text came back first. That spare, like
            // one there is no memory to keep, is finalised below.
            if (kept_.try_emplace(std::string(sql), stmt).second) return;
        } catch (const std::bad_alloc&) {
        }
        sqlite3_finalize(stmt);
    }

private:
    sqlite3* db_;
    // std::less<> lets Take search with a string_view without building a std::string.
    std::map<std::string, sqlite3_stmt*, std::less<>> kept_;
};

namespace {

using StatementCache = SqliteStore::StatementCache;

// A prepared statement with bound parameters, borrowed from the cache for the scope.
class Statement {
public:
    // Keeps a view of the text, not a copy, because Give needs it again at the end: a text built
    // at run time must outlive the Statement. If Take throws, the destructor does not run and
    // nothing is given back.
    Statement(StatementCache& cache, std::string_view sql)
        : cache_(cache), sql_(sql), stmt_(cache.Take(sql)) {}
    ~Statement() { cache_.Give(sql_, stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns read by Int, Text and Blob count from 0.
    Statement& Bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& Bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result
        // of JoinCodes may die before the statement runs.
        Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int i, const std::vector<uint8_t>& v) {
        Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is available.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string("database error: ") + sqlite3_errmsg(cache_.db()));
    }
    // Steps to the end and drops any rows, so an error that appears only as the statement finishes
    // is still thrown.
    void Run() {
        while (Step()) {
        }
    }
    // Needed before binding again in a loop: SQLite refuses new values on a statement that has
    // been stepped and not reset.
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const {
        // The text is fetched before its length, because sqlite3_column_bytes then counts the
        // bytes of that same UTF-8 form. NULL becomes an empty string, and zero bytes inside the
        // text are kept.
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, col))
                 : std::string();
    }
    std::vector<uint8_t> Blob(int col) const {
        // SQLite returns a null pointer for a zero-length blob as well as for NULL; both become an
        // empty vector.
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
                 : std::vector<uint8_t>();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK)
            throw StoreError(std::string("cannot bind: ") + sqlite3_errmsg(cache_.db()));
    }
    StatementCache& cache_;
    std::string_view sql_;
    sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when an exception leaves the scope.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through the changes. If this throws, no transaction is open and the destructor
    // does not run.
    explicit Transaction(StatementCache& cache) : cache_(cache) {
        Statement(cache_, "BEGIN IMMEDIATE").Run();
    }
    ~Transaction() {
        if (done_) return;
        try {
            Statement(cache_, "ROLLBACK").Run();
        } catch (const StoreError&) {
            // SQLite may have rolled back already (a full disk, say); nothing is left to undo.
        }
    }
    void Commit() {
        // done_ is set after COMMIT has succeeded; a COMMIT that throws leaves it false, and the
        // destructor then rolls back.
        Statement(cache_, "COMMIT").Run();
        done_ = true;
    }

private:
    StatementCache& cache_;
    bool done_ = false;
};

// Empty pieces are dropped: ",a,,b," gives "a" and "b", and an empty string gives no codes.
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

// Inverse of SplitCodes as long as no code is empty or contains a comma: a code "a,b" would come
// back as two.
std::string JoinCodes(const std::vector<std::string>& codes) {
    std::string out;
    for (const auto& c : codes) {
        if (!out.empty()) out += ',';
        out += c;
    }
    return out;
}

// ReadLevel reads these by position, so a column added or moved here must change its indices too.
constexpr const char* kLevelColumns =
    "id, version, level, title, prompt, description, background_color, categories, like_text, "
    "sketch, ink";

LevelRow ReadLevel(const Statement& st) {
    LevelRow r;
    r.id = static_cast<int32_t>(st.Int(0));
    r.version = st.Text(1);
    r.level = static_cast<int32_t>(st.Int(2));
    r.title = st.Text(3);
    r.prompt = st.Text(4);
    r.description = st.Text(5);
    r.backgroundColor = st.Text(6);
    r.categories = SplitCodes(st.Text(7));
    r.likeText = st.Text(8);
    r.sketch = st.Text(9);
    r.ink = st.Text(10);
    return r;
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, Durability durability) {
    // FULLMUTEX has SQLite serialise use of the connection itself, beneath the store's own mutex.
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and must be
        // closed; it is null when SQLite could not allocate it. The message is copied before the
        // close invalidates it.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open the database " + path + ": " + msg);
    }
    // The destructor does not run when a constructor throws, so the cache and connection are
    // released here, in the same order as there.
    try {
        statements_ = std::make_unique<StatementCache>(db_);
        // Waits up to 5 seconds for another connection's lock before giving up. Set first, so that
        // it already covers the journal change and the schema below.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec(durability == Durability::Full ? "PRAGMA synchronous=FULL"
                                            : "PRAGMA synchronous=NORMAL");
        // Enforcement is a setting of the connection, not of the file, so it is switched on at
        // each open. The REFERENCES clauses in the schema depend on it.
        Exec("PRAGMA foreign_keys=ON");
        Exec(kSchema);
    } catch (...) {
        statements_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteStore::~SqliteStore() {
    statements_.reset();  // every statement is finalised before the connection closes
    sqlite3_close(db_);
}

// Runs text that may hold several statements, as ReplaceCatalogue's deletes do, and bypasses the
// statement cache. It takes no lock: the caller holds mutex_ or is the constructor.
void SqliteStore::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw StoreError("database error: " + msg);
    }
}

// The uuid decides between insert and update. An empty idfa or pseudo id leaves the stored one in
// place, whereas platform and device token are overwritten even by empty text. created_at keeps
// its first value, since only last_login_at is updated.
int64_t SqliteStore::UpsertInstallation(const InstallationInfo& info, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Statement st(*statements_,
                 "INSERT INTO installations (uuid, platform, idfa, pseudo_id, device_token, "
                 "created_at, last_login_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) "
                 "ON CONFLICT(uuid) DO UPDATE SET platform = ?2, "
                 "idfa = CASE WHEN ?3 <> '' THEN ?3 ELSE idfa END, "
                 "pseudo_id = CASE WHEN ?4 <> '' THEN ?4 ELSE pseudo_id END, "
                 "device_token = ?5, last_login_at = ?6 RETURNING id");
    st.Bind(1, info.uuid).Bind(2, info.platform).Bind(3, info.idfa).Bind(4, info.pseudoId);
    st.Bind(5, info.deviceToken).Bind(6, nowMs);
    // RETURNING yields the row's id for an insert and an update alike; sqlite3_last_insert_rowid
    // would not tell the id of an updated row.
    if (!st.Step()) throw StoreError("the installation was not stored");
    int64_t id = st.Int(0);
    // Outside a transaction the change commits as the statement finishes, so running it to the end
    // lets a failed commit throw here rather than be lost in Give.
    st.Run();
    return id;
}

void SqliteStore::AddToken(int64_t installationId, const std::string& tokenHash, int64_t nowMs,
                           int keepPerInstallation) {
    std::lock_guard lock(mutex_);
    // Insert and pruning succeed or fail together. A hash already present or an unknown
    // installation id violates a constraint, throws, and leaves the older tokens untouched.
    Transaction tx(*statements_);
    Statement(*statements_,
              "INSERT INTO tokens (hash, installation_id, created_at) VALUES (?1, ?2, ?3)")
        .Bind(1, tokenHash)
        .Bind(2, installationId)
        .Bind(3, nowMs)
        .Run();
    // Equal times are settled by insertion order: with tokens at 10, 20 and 20 and a limit of 2,
    // the one at 10 goes. A limit of 0 removes them all, and a negative one removes none, because
    // SQLite reads it as no limit.
    Statement(*statements_,
              "DELETE FROM tokens WHERE installation_id = ?1 AND hash NOT IN (SELECT hash FROM "
              "tokens WHERE installation_id = ?1 ORDER BY created_at DESC, rowid DESC LIMIT ?2)")
        .Bind(1, installationId)
        .Bind(2, keepPerInstallation)
        .Run();
    tx.Commit();
}

// An unknown hash and one issued too early give the same nullopt. A token created exactly at
// notBeforeMs still counts.
std::optional<int64_t> SqliteStore::InstallationForToken(const std::string& tokenHash,
                                                         int64_t notBeforeMs) {
    std::lock_guard lock(mutex_);
    Statement st(*statements_,
                 "SELECT installation_id FROM tokens WHERE hash = ?1 AND created_at >= ?2");
    st.Bind(1, tokenHash).Bind(2, notBeforeMs);
    if (!st.Step()) return std::nullopt;
    return st.Int(0);
}

// Lives on the stack of the AddGeneration call that waits for it, which is why a reference to the
// record is enough. The writing thread fills id and error without batchMutex_; the owner reads
// them after seeing done, which is set under that mutex.
struct SqliteStore::PendingGeneration {
    const GenerationRecord& record;
    int64_t id = 0;
    std::exception_ptr error;
    bool done = false;
};

namespace {

int64_t InsertGeneration(StatementCache& cache, const GenerationRecord& r) {
    Statement st(cache,
                 "INSERT INTO generations (installation_id, level, prompt, seed, generate_type, "
                 "created_at, duration_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.Bind(1, r.installationId).Bind(2, r.level).Bind(3, r.prompt).Bind(4, r.seed);
    st.Bind(5, r.generateType).Bind(6, r.createdAtMs).Bind(7, r.durationMs);
    st.Run();
    // The id is the row id; read back like this, without RETURNING, SQLite needs no temporary
    // table to hold the answer. The connection is the caller's alone under the store's lock.
    return sqlite3_last_insert_rowid(cache.db());
}

}  // namespace

// Whoever finds no write under way writes every record waiting, its own among them, in one
// transaction; records arriving meanwhile wait for the next. One fsync then serves them all.
int64_t SqliteStore::AddGeneration(const GenerationRecord& r) {
    // waiting_ and then a batch point at this object, so the function must not leave before done
    // is set.
    PendingGeneration mine{r};
    std::unique_lock lock(batchMutex_);
    waiting_.push_back(&mine);
    while (!mine.done) {
        // Say A is writing when B and C arrive: both queue and wait. When A finishes, whichever
        // wakes first takes both records, and the other finds its own done or waits once more.
        if (writing_) {
            batchWritten_.wait(lock);
            continue;
        }
        writing_ = true;
        std::vector<PendingGeneration*> batch;
        // The swap always includes this call's own record: it is not done, and no write is under
        // way that could have taken it.
        batch.swap(waiting_);
        // Newcomers can queue during the commit because batchMutex_ is released, while writing_
        // keeps them from starting a second write. WriteGenerations puts failures into the
        // records; an exception from it would leave writing_ set and the others waiting for good.
        lock.unlock();
        WriteGenerations(batch);
        lock.lock();
        // Once the lock is released after this, the owners may return and their records vanish, so
        // the batch must not be touched later.
        for (PendingGeneration* p : batch) p->done = true;
        writing_ = false;
        batchWritten_.notify_all();
    }
    // Each caller gets its own record's failure, on its own thread, whichever thread did the
    // writing.
    if (mine.error) std::rethrow_exception(mine.error);
    return mine.id;
}

void SqliteStore::WriteGenerations(const std::vector<PendingGeneration*>& batch) {
    std::lock_guard lock(mutex_);
    // Without a surrounding transaction every insert commits by itself. A failure is stored in its
    // record and the loop goes on to the next.
    auto oneByOne = [&] {
        for (PendingGeneration* p : batch) try {
                p->id = InsertGeneration(*statements_, p->record);
            } catch (...) {
                p->error = std::current_exception();
            }
    };
    // A lone record gains nothing from an explicit transaction, since its single insert is already
    // atomic.
    if (batch.size() == 1) return oneByOne();
    try {
        Transaction tx(*statements_);
        // Ids set here before a rollback no longer count: the second pass overwrites them or sets
        // an error, which AddGeneration checks first.
        for (PendingGeneration* p : batch) p->id = InsertGeneration(*statements_, p->record);
        tx.Commit();
    } catch (...) {
        // Rolled back: each again in its own commit, so a bad record fails alone.
        oneByOne();
    }
}

std::optional<GenerationRecord> SqliteStore::FindGeneration(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement st(*statements_,
                 "SELECT id, installation_id, level, prompt, seed, generate_type, created_at, "
                 "duration_ms FROM generations WHERE id = ?1");
    st.Bind(1, id);
    if (!st.Step()) return std::nullopt;
    GenerationRecord r;
    r.id = st.Int(0);
    r.installationId = st.Int(1);
    r.level = static_cast<int32_t>(st.Int(2));
    r.prompt = st.Text(3);
    r.seed = st.Int(4);
    r.generateType = st.Text(5);
    r.createdAtMs = st.Int(6);
    r.durationMs = st.Int(7);
    return r;
}

int64_t SqliteStore::CountGenerations() {
    std::lock_guard lock(mutex_);
    Statement st(*statements_, "SELECT count(*) FROM generations");
    // count(*) without grouping yields one row even for an empty table, so the result of Step
    // needs no test.
    st.Step();
    return st.Int(0);
}

std::string SqliteStore::CatalogueFingerprint() {
    std::lock_guard lock(mutex_);
    Statement st(*statements_, "SELECT value FROM meta WHERE key = 'catalogue_fingerprint'");
    return st.Step() ? st.Text(0) : std::string();
}

void SqliteStore::ReplaceCatalogue(const std::vector<CategoryRow>& categories,
                                   const std::vector<LevelRow>& levels,
                                   const std::string& fingerprint) {
    std::lock_guard lock(mutex_);
    // Other connections see the old catalogue until the commit, and any exception on the way
    // brings it back whole.
    Transaction tx(*statements_);
    // Links go before the levels they reference, or the foreign key would refuse the delete.
    // Pictures have no such key; they are cleared because they are found by version and level and
    // would otherwise be served for the new level of that number.
    Exec(
        "DELETE FROM level_categories; DELETE FROM level_pictures; DELETE FROM levels; "
        "DELETE FROM categories;");
    {
        Statement st(*statements_,
                     "INSERT INTO categories (id, code, name, description, status) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const auto& c : categories) {
            st.Bind(1, c.id)
                .Bind(2, c.code)
                .Bind(3, c.name)
                .Bind(4, c.description)
                .Bind(5, c.status);
            st.Run();
            st.Reset();
        }
    }
    {
        // The id in LevelRow is not used: the database assigns a new one, which the link rows
        // need. Both statements are back in the cache when this scope ends, before the commit.
        Statement st(*statements_,
                     "INSERT INTO levels (version, level, title, prompt, description, "
                     "background_color, categories, like_text, sketch, ink) VALUES (?1, ?2, ?3, "
                     "?4, ?5, ?6, ?7, ?8, ?9, ?10) RETURNING id");
        Statement link(*statements_,
                       "INSERT OR IGNORE INTO level_categories (level_id, code) VALUES (?1, ?2)");
        for (const auto& l : levels) {
            st.Bind(1, l.version).Bind(2, l.level).Bind(3, l.title).Bind(4, l.prompt);
            st.Bind(5, l.description).Bind(6, l.backgroundColor).Bind(7, JoinCodes(l.categories));
            st.Bind(8, l.likeText).Bind(9, l.sketch).Bind(10, l.ink);
            if (!st.Step()) throw StoreError("a level was not stored");
            int64_t id = st.Int(0);
            st.Run();
            st.Reset();
            for (const auto& code : l.categories) {
                // A code listed twice for one level makes one link, thanks to OR IGNORE. Codes are
                // not checked against the categories table.
                link.Bind(1, id).Bind(2, code).Run();
                link.Reset();
            }
        }
    }
    // Stored in the same transaction as the rows, so the fingerprint cannot describe a catalogue
    // that was not written.
    Statement(*statements_,
              "INSERT INTO meta (key, value) VALUES ('catalogue_fingerprint', ?1) "
              "ON CONFLICT(key) DO UPDATE SET value = ?1")
        .Bind(1, fingerprint)
        .Run();
    tx.Commit();
}

std::vector<CategoryRow> SqliteStore::Categories() {
    std::lock_guard lock(mutex_);
    Statement st(*statements_,
                 "SELECT id, code, name, description, status FROM categories ORDER BY id");
    std::vector<CategoryRow> out;
    while (st.Step()) {
        out.push_back({static_cast<int32_t>(st.Int(0)), st.Text(1), st.Text(2), st.Text(3),
                       static_cast<int32_t>(st.Int(4))});
    }
    return out;
}

LevelPage SqliteStore::Levels(const LevelQuery& q) {
    std::lock_guard lock(mutex_);
    // Two fixed statements (ascending and descending) rather than an ORDER BY built from input.
    const bool filter = !q.category.empty();
    // Both forms mention ?2, so the same bindings fit either; without a filter the category is
    // empty and the second test is true. The texts vary only with filter and order, which adds at
    // most six entries to the cache.
    const char* where = filter ? " WHERE version = ?1 AND id IN (SELECT level_id FROM "
                                 "level_categories WHERE code = ?2)"
                               : " WHERE version = ?1 AND ?2 = ''";
    LevelPage page;
    {
        std::string sql = std::string("SELECT count(*) FROM levels") + where;
        Statement st(*statements_, sql);
        st.Bind(1, q.version).Bind(2, q.category);
        st.Step();
        page.total = static_cast<int32_t>(st.Int(0));
    }
    std::string sql =
        std::string("SELECT ") + kLevelColumns + " FROM levels" + where +
        (q.order == LevelOrder::LevelDescending ? " ORDER BY level DESC" : " ORDER BY level ASC") +
        " LIMIT ?3 OFFSET ?4";
    Statement st(*statements_, sql);
    st.Bind(1, q.version).Bind(2, q.category).Bind(3, q.pageSize);
    // Page 3 of 200 skips 400 rows. Widening before the multiplication keeps large page numbers
    // from overflowing int. A page past the end gives no rows but still the right total.
    st.Bind(4, static_cast<int64_t>(q.page - 1) * q.pageSize);
    while (st.Step()) page.rows.push_back(ReadLevel(st));
    return page;
}

std::optional<LevelRow> SqliteStore::FindLevel(std::string_view version, int32_t level) {
    std::lock_guard lock(mutex_);
    std::string sql =
        std::string("SELECT ") + kLevelColumns + " FROM levels WHERE version = ?1 AND level = ?2";
    Statement st(*statements_, sql);
    st.Bind(1, version).Bind(2, level);
    // UNIQUE (version, level) allows at most one match, so the first row is the answer.
    if (!st.Step()) return std::nullopt;
    return ReadLevel(st);
}

bool SqliteStore::LevelExists(int32_t level) {
    std::lock_guard lock(mutex_);
    Statement st(*statements_, "SELECT 1 FROM levels WHERE level = ?1 LIMIT 1");
    st.Bind(1, level);
    return st.Step();
}

std::optional<std::vector<uint8_t>> SqliteStore::Picture(std::string_view version, int32_t level) {
    std::lock_guard lock(mutex_);
    Statement st(*statements_, "SELECT png FROM level_pictures WHERE version = ?1 AND level = ?2");
    st.Bind(1, version).Bind(2, level);
    if (!st.Step()) return std::nullopt;
    return st.Blob(0);
}

void SqliteStore::AddPicture(const LevelPicture& p) {
    std::lock_guard lock(mutex_);
    // When two threads render the same picture, the second insert meets the primary key and is
    // ignored without an error.
    Statement(*statements_,
              "INSERT OR IGNORE INTO level_pictures (version, level, png) VALUES (?1, ?2, ?3)")
        .Bind(1, p.version)
        .Bind(2, p.level)
        .BindBlob(3, p.png)
        .Run();
}

// Holds mutex_ for the whole check, which reads the entire database, so other calls on the store
// wait meanwhile.
std::string SqliteStore::IntegrityCheck() {
    std::lock_guard lock(mutex_);
    Statement st(*statements_, "PRAGMA integrity_check");
    return st.Step() ? st.Text(0) : std::string("no answer");
}

}  // namespace sbserver
