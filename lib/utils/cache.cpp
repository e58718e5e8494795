#include "lib/utils/cache.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

// The digest's plain functions: their state is a small struct that a saved key prefix
// copies by value, where the general interface allocates a context per copy.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>
#include <sqlite3.h>
#include <zlib.h>

#include "lib/utils/paths.h"
#include "lib/utils/settings.h"

namespace korvanell {

// ---------------------------------------------------------------------------
// CacheKeyGenerator

namespace {

[[noreturn]] void digest_failure() { throw std::runtime_error("SHA-1 digest failed"); }

static_assert(sizeof(SHA_CTX) <= sizeof(CacheDigestState::bytes) && alignof(SHA_CTX) <= 8);

SHA_CTX* sha(CacheDigestState& state) { return reinterpret_cast<SHA_CTX*>(state.bytes); }

}  // namespace

CacheKeyGenerator::CacheKeyGenerator() {
    if (SHA1_Init(sha(digest_)) != 1) digest_failure();
}

CacheKeyGenerator::CacheKeyGenerator(const CacheKeyState& from) : digest_(from.digest_) {
    if (!from.valid_) digest_failure();
}

CacheKeyState CacheKeyGenerator::save() {
    flush();
    CacheKeyState state;
    state.digest_ = digest_;
    state.valid_ = true;
    return state;
}

void CacheKeyGenerator::flush() {
    if (used_ == 0) return;
    if (SHA1_Update(sha(digest_), buffer_, used_) != 1) digest_failure();
    used_ = 0;
}

void CacheKeyGenerator::put(const char* data, std::size_t size) {
    if (size == 0) return;
    if (used_ + size > BLOCK) {
        flush();
        if (size > BLOCK) {
            if (SHA1_Update(sha(digest_), data, size) != 1) digest_failure();
            return;
        }
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
}

std::string CacheKeyGenerator::get_cache_key() {
    flush();
    CacheDigestState copy = digest_;
    unsigned char md[SHA_DIGEST_LENGTH];
    constexpr unsigned int len = SHA_DIGEST_LENGTH;
    if (SHA1_Final(md, sha(copy)) != 1) digest_failure();
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(2 * len, '\0');
    for (unsigned int i = 0; i < len; ++i) {
        out[2 * i] = hex[md[i] >> 4];
        out[2 * i + 1] = hex[md[i] & 15];
    }
    return out;
}

void CacheKeyGenerator::mark(char type) { put(type); }

void CacheKeyGenerator::put_u64(std::uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    put(bytes, 8);
}

void CacheKeyGenerator::put_int(char type, std::int64_t v) {
    put(type);
    put_u64(static_cast<std::uint64_t>(v));
}

void CacheKeyGenerator::begin_container(char type, std::size_t count) {
    put(type);
    put_u64(count);
}

void CacheKeyGenerator::update(CacheKeyBytes bytes) { put(bytes.data.data(), bytes.data.size()); }

void CacheKeyGenerator::update(bool v) {
    put('B');
    put(static_cast<char>(v ? 1 : 0));
}

void CacheKeyGenerator::update(double v) {
    // All NaNs are one value for a key; the two zeros stay apart as their texts do.
    if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
    put('F');
    put_u64(std::bit_cast<std::uint64_t>(v));
}

void CacheKeyGenerator::update(std::string_view text) {
    put('S');
    put_u64(text.size());
    put(text.data(), text.size());
}

void CacheKeyGenerator::update(const toolkit::Point& p) {
    put('P');
    update(p.x);
    update(p.y);
}

namespace {

template <class Json>
void update_json(CacheKeyGenerator& g, const Json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: g.update(nullptr); break;
        case nlohmann::json::value_t::boolean: g.update(value.template get<bool>()); break;
        case nlohmann::json::value_t::number_integer: g.update(value.template get<std::int64_t>()); break;
        case nlohmann::json::value_t::number_unsigned: g.update(value.template get<std::uint64_t>()); break;
        case nlohmann::json::value_t::number_float: g.update(value.template get<double>()); break;
        case nlohmann::json::value_t::string: g.update(value.template get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::binary:
            g.begin_container('Y', value.get_binary().size());
            for (auto b : value.get_binary()) g.update(static_cast<std::int64_t>(b));
            break;
        case nlohmann::json::value_t::array:
            g.begin_container('L', value.size());
            for (const auto& v : value) update_json(g, v);
            break;
        case nlohmann::json::value_t::object:
            g.begin_container('M', value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                g.update(it.key());
                update_json(g, it.value());
            }
            break;
    }
}

}  // namespace

void CacheKeyGenerator::update(const nlohmann::ordered_json& value) { update_json(*this, value); }
void CacheKeyGenerator::update(const nlohmann::json& value) { update_json(*this, value); }

// ---------------------------------------------------------------------------
// StitchPlanCache

namespace {

// Stored records carry a mark, their length and a checksum, so that a record damaged
// on disk (or written by something else) is recognised and treated as a miss.
constexpr char RECORD_MAGIC[4] = {'K', 'V', 'C', '1'};
constexpr std::size_t RECORD_OVERHEAD = 4 + 8 + 4;

constexpr std::size_t RECORD_HEAD = 4 + 8;

// The mark, with room for the length, ahead of a value of about `reserve` bytes.
std::string started_record(std::size_t reserve) {
    std::string out;
    out.reserve(reserve + RECORD_OVERHEAD);
    out.append(RECORD_MAGIC, 4);
    out.append(8, '\0');
    return out;
}

// The length and the checksum of the value that follows the head.
void finish_record(std::string& record) {
    const std::string_view value = std::string_view(record).substr(RECORD_HEAD);
    const std::uint64_t n = value.size();
    for (int i = 0; i < 8; ++i) record[4 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
    uLong crc = crc32_z(0L, reinterpret_cast<const Bytef*>(value.data()), value.size());
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
}

std::string encode_record(std::string_view value) {
    std::string out = started_record(value.size());
    out.append(value);
    finish_record(out);
    return out;
}

// The value's bytes within a stored record, when the record is intact.
std::optional<std::string_view> record_value(const void* data, std::size_t size) {
    if (!data || size < RECORD_OVERHEAD) return std::nullopt;
    const auto* p = static_cast<const unsigned char*>(data);
    if (std::memcmp(p, RECORD_MAGIC, 4) != 0) return std::nullopt;
    std::uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n |= static_cast<std::uint64_t>(p[4 + i]) << (8 * i);
    if (n != size - RECORD_OVERHEAD) return std::nullopt;
    const auto* payload = p + 12;
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= static_cast<std::uint32_t>(p[12 + n + i]) << (8 * i);
    if (crc32_z(0L, payload, n) != stored) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(payload), n);
}

std::optional<std::string> decode_record(const void* data, std::size_t size) {
    if (const auto value = record_value(data, size)) return std::string(*value);
    return std::nullopt;
}

// The same for a record read into a buffer of its own: the value is cut out of it in place.
std::optional<std::string> decode_record(std::string&& record) {
    const auto value = record_value(record.data(), record.size());
    if (!value) return std::nullopt;
    record.resize(12 + value->size());
    record.erase(0, 12);
    return std::move(record);
}

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

constexpr int BUSY_TIMEOUT_MS = 5000;

const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS entries (
    key TEXT PRIMARY KEY,
    size INTEGER NOT NULL,
    access_time REAL NOT NULL,
    value BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS entries_by_access ON entries (access_time);
CREATE INDEX IF NOT EXISTS entries_by_size ON entries (size);
CREATE TABLE IF NOT EXISTS totals (id INTEGER PRIMARY KEY CHECK (id = 0), size INTEGER NOT NULL);
INSERT OR IGNORE INTO totals (id, size) VALUES (0, 0);
CREATE TRIGGER IF NOT EXISTS entries_delete AFTER DELETE ON entries
    BEGIN UPDATE totals SET size = size - old.size WHERE id = 0; END;
CREATE TABLE IF NOT EXISTS reads (time REAL NOT NULL, rows BLOB NOT NULL);
DROP TRIGGER IF EXISTS entries_insert;
DROP TRIGGER IF EXISTS entries_update;
)sql";
// The value is the last column: a row is stored with a zero-filled value of the right size,
// which SQLite writes page by page without making the row in memory, and the value is then
// written into it in place. A value ahead of other columns would have SQLite build the whole
// row, a second copy of a design of megabytes. Databases made with the value second (by
// earlier builds) lose their entries when opened: the table is made anew.
// The sizes have an index of their own: the check at every opening sums them, and an index
// is far smaller to read than the table.
// Stores add their sizes to the total once per commit: a trigger on every insert cost a cold
// run as much as the insert itself. Deletes are rare (eviction, damaged records) and keep their
// trigger. Databases made before carry the insert and update triggers; opening drops them.
const char* OLD_LAYOUT_CHECK = "SELECT 1 FROM pragma_table_info('entries') WHERE name = 'value' AND cid != 3";
const char* DROP_OLD_LAYOUT = "DROP TABLE entries; DELETE FROM reads; UPDATE totals SET size = 0 WHERE id = 0";

// Values from this size on are written into their row in place.
constexpr std::size_t IN_PLACE_VALUE = 1 << 20;

}  // namespace

namespace {

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            throw CacheDatabaseError(std::string("stitch cache: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int i, std::string_view text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind_blob(int i, std::string_view bytes) {
        sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    // Without a copy: the bytes must stay until the statement is reset.
    void bind_kept_blob(int i, std::string_view bytes) {
        sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), SQLITE_STATIC);
    }
    // A value of `size` zero bytes, which SQLite stores without making it in memory.
    void bind_zeros(int i, std::size_t size) { sqlite3_bind_zeroblob64(stmt_, i, size); }
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }

    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw CacheDatabaseError(std::string("stitch cache: ") + sqlite3_errmsg(db_));
    }
    // Like step but hands back the result code of a failed step.
    int step_rc() { return sqlite3_step(stmt_); }

    // Ready for the next use. A statement left stepping would keep its read transaction,
    // and with it an old view of the database, open.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    sqlite3_stmt* get() { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a kept statement when the use ends, also by a failure.
class Use {
public:
    explicit Use(Statement& statement) : statement_(statement) {}
    ~Use() { statement_.reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Statement* operator->() { return &statement_; }

private:
    Statement& statement_;
};

}  // namespace

struct StitchPlanCache::Db {
    sqlite3* handle = nullptr;
    // Prepared once on first use: preparing costs more than running these.
    std::unique_ptr<Statement> select_value, insert, select_size, replace, remove, total, add_total, log_reads, touch;

    ~Db() {
        for (auto* slot :
             {&select_value, &insert, &select_size, &replace, &remove, &total, &add_total, &log_reads, &touch})
            slot->reset();
        if (handle) sqlite3_close_v2(handle);
    }

    Statement& prepared(std::unique_ptr<Statement>& slot, const char* sql) {
        if (!slot) slot = std::make_unique<Statement>(handle, sql);
        return *slot;
    }
    // The value comes with the row only up to LARGE_VALUE bytes; larger ones are read from the
    // row into their own buffer, since going through the statement would copy them twice.
    Statement& select_value_statement() {
        return prepared(select_value,
                        "SELECT rowid, CASE WHEN length(value) <= 65536 THEN value END, length(value) "
                        "FROM entries WHERE key = ?1");
    }
    Statement& remove_statement() { return prepared(remove, "DELETE FROM entries WHERE key = ?1"); }

    // The entry under a key: its row when there is one, and its value when the record is
    // intact. `unread` when a large value could not be read (the row is then no proof of damage).
    struct Found {
        std::optional<std::int64_t> row;
        std::optional<std::string> value;
        bool unread = false;
    };
    Found find(std::string_view key) {
        Found found;
        std::int64_t large = 0;
        {
            Use select(select_value_statement());
            select->bind(1, key);
            if (!select->step()) return found;
            found.row = sqlite3_column_int64(select->get(), 0);
            if (sqlite3_column_type(select->get(), 1) != SQLITE_NULL) {
                found.value = decode_record(sqlite3_column_blob(select->get(), 1),
                                            static_cast<std::size_t>(sqlite3_column_bytes(select->get(), 1)));
            } else {
                large = sqlite3_column_int64(select->get(), 2);
            }
        }
        if (large > 0) {
            sqlite3_blob* blob = nullptr;
            found.unread = true;
            if (sqlite3_blob_open(handle, "main", "entries", "value", *found.row, 0, &blob) == SQLITE_OK &&
                sqlite3_blob_bytes(blob) == large) {
                std::string record(static_cast<std::size_t>(large), '\0');
                if (sqlite3_blob_read(blob, record.data(), static_cast<int>(large), 0) == SQLITE_OK) {
                    found.unread = false;
                    found.value = decode_record(std::move(record));
                }
            }
            sqlite3_blob_close(blob);
        }
        return found;
    }
    Statement& total_statement() { return prepared(total, "SELECT size FROM totals WHERE id = 0"); }

    // Whether the entries keep their value ahead of other columns (see SCHEMA).
    bool old_layout() {
        Statement check(handle, OLD_LAYOUT_CHECK);
        return check.step();
    }

    // Writes a large value into the zero-filled value of its row.
    void write_in_place(std::int64_t row, std::string_view bytes) {
        sqlite3_blob* blob = nullptr;
        int rc = sqlite3_blob_open(handle, "main", "entries", "value", row, 1, &blob);
        if (rc == SQLITE_OK) rc = sqlite3_blob_write(blob, bytes.data(), static_cast<int>(bytes.size()), 0);
        sqlite3_blob_close(blob);
        if (rc != SQLITE_OK) fail("cannot write", rc);
    }

    [[noreturn]] void fail(const char* what, int rc) const {
        std::string message = std::string("stitch cache: ") + what + ": ";
        message += handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        throw CacheDatabaseError(message);
    }

    void exec(const char* sql) {
        char* error = nullptr;
        int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string message = std::string("stitch cache: ") + (error ? error : sqlite3_errstr(rc));
            sqlite3_free(error);
            throw CacheDatabaseError(message);
        }
    }

    // Runs sql, trying again for about a minute while another process holds the database
    // (several processes opening a new cache at once contend for its first writes). A
    // busy database must not pass for a damaged one: that one is deleted.
    void exec_waiting(const char* sql) {
        for (int attempt = 0;; ++attempt) {
            char* error = nullptr;
            int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &error);
            if (rc == SQLITE_OK) return;
            std::string message = std::string("stitch cache: ") + (error ? error : sqlite3_errstr(rc));
            sqlite3_free(error);
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt >= 12) throw CacheDatabaseError(message);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Runs sql, returning the result code instead of throwing (for retry loops).
    int try_exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }

    // Within a batch, the reads share one read transaction: on its own, every read takes and
    // gives back the database's shared lock and checks the file, which costs more than the
    // look-up. Anything else the cache does ends it first.
    bool reading = false;
    void begin_read() {
        if (reading || !sqlite3_get_autocommit(handle)) return;
        reading = try_exec("BEGIN") == SQLITE_OK;
    }
    void end_read() {
        if (!reading) return;
        reading = false;
        if (try_exec("COMMIT") != SQLITE_OK) try_exec("ROLLBACK");
    }

    // Takes the write lock. Each attempt waits for the busy timeout; several processes
    // committing large runs may keep it longer than that, so a busy database is tried
    // again for about a minute before the caller is told.
    void begin_write() {
        end_read();
        for (int attempt = 0;; ++attempt) {
            int rc = try_exec("BEGIN IMMEDIATE");
            if (rc == SQLITE_OK) return;
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt >= 12) fail("cannot write", rc);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

namespace {

// A write transaction: rolled back unless committed.
class Transaction {
public:
    explicit Transaction(StitchPlanCache::Db* db) : db_(db->handle) { db->begin_write(); }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw CacheDatabaseError(std::string("stitch cache: ") + sqlite3_errmsg(db_));
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

// The rows read in a run, as the bytes of one log record (eight little-endian bytes each).
std::string row_list(std::vector<std::int64_t>& rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::string out(rows.size() * 8, '\0');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto v = static_cast<std::uint64_t>(rows[i]);
        for (int b = 0; b < 8; ++b) out[8 * i + b] = static_cast<char>((v >> (8 * b)) & 0xff);
    }
    return out;
}

// The read log is folded into the access times when it holds more records or rows than
// these, so that it stays small beside the entries.
constexpr std::int64_t READ_LOG_RECORDS = 256;
constexpr std::int64_t READ_LOG_ROWS = 1 << 20;

// Stores kept in memory beyond this many bytes are committed before the batch ends.
constexpr std::size_t PENDING_LIMIT = 16u << 20;

}  // namespace

StitchPlanCache::StitchPlanCache(const std::filesystem::path& folder, std::int64_t size_limit)
    : folder_(folder), size_limit_(size_limit < 0 ? 0 : size_limit), db_(std::make_unique<Db>()) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) throw CacheDatabaseError("stitch cache: cannot create " + folder_.string() + ": " + ec.message());
    std::string path = (folder_ / FILE_NAME).string();
    int rc = sqlite3_open_v2(path.c_str(), &db_->handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) db_->fail("cannot open database", rc);
    sqlite3_busy_timeout(db_->handle, BUSY_TIMEOUT_MS);
    // A new database gets large pages: a design's plan runs to megabytes, and each page is a
    // write of its own, twice over with the write-ahead log. (An existing one keeps its own.)
    db_->exec_waiting("PRAGMA page_size=65536");
    // Nothing here is waited for on disk: every record carries its checksum, the database is
    // checked when opened, and what a crash loses is only stitched again. Set before the journal
    // mode, so that making a new database does not wait for the disk either.
    db_->exec("PRAGMA synchronous=OFF");
    // These touch the file header, so a file that is no database fails here.
    db_->exec_waiting("PRAGMA journal_mode=WAL");
    db_->exec_waiting(SCHEMA);
    if (db_->old_layout()) {
        Transaction tx(db_.get());
        // Another process may have made it anew meanwhile.
        if (db_->old_layout()) db_->exec(DROP_OLD_LAYOUT);
        tx.commit();
        db_->exec_waiting(SCHEMA);
    }
}

StitchPlanCache::~StitchPlanCache() {
    try {
        close();
    } catch (...) {
        // Closing at process end has nobody left to tell.
    }
}

void StitchPlanCache::close() {
    std::lock_guard lock(mutex_);
    if (db_) {
        try {
            flush_locked();
        } catch (const CacheDatabaseError&) {
            // What could not be committed is only stitched again next time.
        }
    }
    forget_pending_locked();
    db_.reset();
}

namespace {
[[noreturn]] void closed() { throw CacheDatabaseError("stitch cache: the cache is closed"); }
}  // namespace

void StitchPlanCache::forget_pending_locked() {
    pending_.clear();
    pending_index_.clear();
    pending_bytes_ = 0;
    read_rows_.clear();
}

std::optional<std::string> StitchPlanCache::get(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    if (auto it = pending_index_.find(key); it != pending_index_.end())
        return decode_record(pending_[it->second].record.data(), pending_[it->second].record.size());
    if (batch_depth_ > 0) db_->begin_read();
    Db::Found found = db_->find(key);
    if (!found.row) return std::nullopt;
    if (found.unread) return std::nullopt;  // not read this time, but not known to be damaged
    if (!found.value) {
        // A damaged record can never become a hit; drop it (another process may hold
        // the write lock, then it stays for the next reader).
        db_->end_read();
        Use del(db_->remove_statement());
        del->bind(1, key);
        del->step_rc();
        return std::nullopt;
    }
    // Recording the read keeps often-used entries from eviction; it is written with the
    // next commit, so that a read costs no write of its own.
    if (read_rows_.empty()) first_read_ = now_seconds();
    read_rows_.push_back(*found.row);
    return std::move(found.value);
}

bool StitchPlanCache::contains(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    if (pending_index_.find(key) != pending_index_.end()) return true;
    if (batch_depth_ > 0) db_->begin_read();
    return db_->find(key).value.has_value();
}

void StitchPlanCache::set(std::string_view key, std::string_view value) {
    store_locked(key, encode_record(value), true);
}

void StitchPlanCache::add(std::string_view key, std::string_view value) {
    store_locked(key, encode_record(value), false);
}

std::string StitchPlanCache::start_value(std::size_t reserve) { return started_record(reserve); }

void StitchPlanCache::set_value(std::string_view key, std::string&& buffer) {
    finish_record(buffer);
    store_locked(key, std::move(buffer), true);
}

void StitchPlanCache::add_value(std::span<const std::string_view> keys, std::string&& buffer) {
    if (keys.empty()) return;
    finish_record(buffer);
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) store_locked(keys[i], std::string(buffer), false);
    store_locked(keys.back(), std::move(buffer), false);
}

void StitchPlanCache::store_locked(std::string_view key, std::string&& record, bool replace) {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    const auto it = pending_index_.find(key);
    if (it != pending_index_.end() && !replace) return;
    if (static_cast<std::int64_t>(record.size()) > size_limit_) return;
    pending_bytes_ += record.size();
    if (it != pending_index_.end()) {
        Pending& p = pending_[it->second];
        pending_bytes_ -= p.record.size();
        p.record = std::move(record);
        p.time = now_seconds();
        p.replace = true;
    } else {
        std::string k(key);
        pending_index_.emplace(k, pending_.size());
        pending_.push_back({std::move(k), std::move(record), now_seconds(), replace});
    }
    if (batch_depth_ > 0 && pending_bytes_ <= PENDING_LIMIT) return;
    try {
        flush_locked();
    } catch (const CacheDatabaseError&) {
        // Kept, they would only grow while the database refuses them.
        forget_pending_locked();
        throw;
    }
}

void StitchPlanCache::erase(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    const std::string k(key);
    if (auto it = pending_index_.find(k); it != pending_index_.end()) {
        // Dropped from the batch by moving the last store into its place.
        const std::size_t pos = it->second;
        pending_bytes_ -= pending_[pos].record.size();
        pending_index_.erase(it);
        if (pos + 1 != pending_.size()) {
            pending_[pos] = std::move(pending_.back());
            pending_index_[pending_[pos].key] = pos;
        }
        pending_.pop_back();
    }
    db_->end_read();
    Use del(db_->remove_statement());
    del->bind(1, key);
    del->step();
}

void StitchPlanCache::begin_batch() {
    std::lock_guard lock(mutex_);
    ++batch_depth_;
}

void StitchPlanCache::end_batch() noexcept {
    std::lock_guard lock(mutex_);
    if (batch_depth_ > 0) --batch_depth_;
    if (batch_depth_ > 0 || !db_) return;
    try {
        flush_locked();
    } catch (...) {
        // A failed commit, or memory that ran out building it: the stores go, as the batch's
        // end may be a run's unwinding from that very failure.
        forget_pending_locked();
    }
}

void StitchPlanCache::flush() {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    flush_locked();
}

void StitchPlanCache::flush_locked() {
    db_->end_read();
    if (pending_.empty() && read_rows_.empty()) return;
    Transaction tx(db_.get());
    std::int64_t added = 0;  // to the size total
    if (!pending_.empty()) {
        Use insert(db_->prepared(db_->insert,
                                 "INSERT INTO entries (key, value, size, access_time) "
                                 "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (key) DO NOTHING"));
        // In the order of their keys: the key index of a cache of some 100,000 entries is larger
        // than SQLite's page cache, and stores in the order they came read and wrote back one of its
        // pages of 64 KiB for each entry. In key order each page is read and written once a commit.
        std::vector<const Pending*> order(pending_.size());
        for (std::size_t i = 0; i < pending_.size(); ++i) order[i] = &pending_[i];
        std::sort(order.begin(), order.end(), [](const Pending* a, const Pending* b) { return a->key < b->key; });
        for (const Pending* store : order) {
            const Pending& p = *store;
            const auto size = static_cast<std::int64_t>(p.record.size());
            const bool in_place = p.record.size() >= IN_PLACE_VALUE;
            insert->reset();
            insert->bind(1, p.key);
            if (in_place)
                insert->bind_zeros(2, p.record.size());
            else
                insert->bind_kept_blob(2, p.record);
            insert->bind(3, size);
            insert->bind(4, p.time);
            insert->step();
            if (sqlite3_changes(db_->handle) > 0) {
                if (in_place) db_->write_in_place(sqlite3_last_insert_rowid(db_->handle), p.record);
                added += size;
                continue;
            }
            // The key is stored already (by an earlier run or another process).
            std::int64_t old_size = 0;
            std::int64_t row = 0;
            {
                Use select(db_->prepared(db_->select_size, "SELECT size, value, rowid FROM entries WHERE key = ?1"));
                select->bind(1, p.key);
                if (!select->step()) continue;
                old_size = sqlite3_column_int64(select->get(), 0);
                row = sqlite3_column_int64(select->get(), 2);
                // What is added keeps an intact record, and with it its access time.
                if (!p.replace && decode_record(sqlite3_column_blob(select->get(), 1),
                                                static_cast<std::size_t>(sqlite3_column_bytes(select->get(), 1))))
                    continue;
            }
            Use replace(db_->prepared(db_->replace,
                                      "UPDATE entries SET value = ?2, size = ?3, access_time = ?4 WHERE key = ?1"));
            replace->bind(1, p.key);
            if (in_place)
                replace->bind_zeros(2, p.record.size());
            else
                replace->bind_kept_blob(2, p.record);
            replace->bind(3, size);
            replace->bind(4, p.time);
            replace->step();
            if (in_place) db_->write_in_place(row, p.record);
            added += size - old_size;
        }
    }
    if (added != 0) {
        Use total(db_->prepared(db_->add_total, "UPDATE totals SET size = size + ?1 WHERE id = 0"));
        total->bind(1, added);
        total->step();
    }
    bool log_full = false;
    if (!read_rows_.empty()) {
        Use log(db_->prepared(db_->log_reads, "INSERT INTO reads (time, rows) VALUES (?1, ?2)"));
        log->bind(1, first_read_);
        log->bind_blob(2, row_list(read_rows_));
        log->step();
        Statement size(db_->handle, "SELECT count(*), COALESCE(SUM(length(rows)), 0) / 8 FROM reads");
        log_full = size.step() && (sqlite3_column_int64(size.get(), 0) > READ_LOG_RECORDS ||
                                   sqlite3_column_int64(size.get(), 1) > READ_LOG_ROWS);
    }
    if (log_full) fold_reads_locked();
    cull_locked();
    tx.commit();
    forget_pending_locked();
}

void StitchPlanCache::fold_reads_locked() {
    db_->end_read();
    // The latest logged read of each row.
    std::unordered_map<std::int64_t, double> latest;
    {
        Statement log(db_->handle, "SELECT time, rows FROM reads");
        while (log.step()) {
            const double time = sqlite3_column_double(log.get(), 0);
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(log.get(), 1));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(log.get(), 1)) / 8;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint64_t v = 0;
                for (int b = 0; b < 8; ++b) v |= static_cast<std::uint64_t>(bytes[8 * i + b]) << (8 * b);
                double& t = latest[static_cast<std::int64_t>(v)];
                t = std::max(t, time);
            }
        }
    }
    if (latest.empty()) return;
    // A row that is gone has nothing to renew; one written after the read keeps its own time.
    Use touch(db_->prepared(db_->touch, "UPDATE entries SET access_time = ?2 WHERE rowid = ?1 AND access_time < ?2"));
    for (const auto& [row, time] : latest) {
        touch->reset();
        touch->bind(1, row);
        touch->bind(2, time);
        touch->step();
    }
    db_->exec("DELETE FROM reads");
}

void StitchPlanCache::set_size_limit(std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    size_limit_ = bytes < 0 ? 0 : bytes;
}

std::int64_t StitchPlanCache::size_limit() const {
    std::lock_guard lock(mutex_);
    return size_limit_;
}

std::int64_t StitchPlanCache::volume() {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    flush_locked();
    Use total(db_->total_statement());
    return total->step() ? sqlite3_column_int64(total->get(), 0) : 0;
}

void StitchPlanCache::cull_locked() {
    db_->end_read();
    std::int64_t volume = 0;
    {
        Use total(db_->total_statement());
        if (total->step()) volume = sqlite3_column_int64(total->get(), 0);
    }
    if (volume <= size_limit_) return;
    // Eviction goes by the reads too.
    fold_reads_locked();
    // The sizes come from their own index and the age order from its own, neither of them
    // reading the table: a commit's rows lie in the order of their keys, not of their use, so
    // asking each row for its size in age order read one table page of 64 KiB per entry (a
    // design of 50,000 small fills that outgrew the cache read gigabytes so).
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;  // by row
    {
        Statement by_size(db_->handle, "SELECT rowid, size FROM entries INDEXED BY entries_by_size");
        while (by_size.step())
            sizes.emplace_back(sqlite3_column_int64(by_size.get(), 0), sqlite3_column_int64(by_size.get(), 1));
    }
    std::sort(sizes.begin(), sizes.end());
    // Oldest first, until what remains fits: the entries up to the last one that has to go.
    std::optional<std::pair<double, std::int64_t>> last;
    {
        Statement oldest(db_->handle,
                         "SELECT access_time, rowid FROM entries INDEXED BY entries_by_access "
                         "ORDER BY access_time, rowid");
        while (volume > size_limit_ && oldest.step()) {
            last = {sqlite3_column_double(oldest.get(), 0), sqlite3_column_int64(oldest.get(), 1)};
            const auto it = std::lower_bound(sizes.begin(), sizes.end(), std::pair{last->second, std::int64_t{0}});
            if (it != sizes.end() && it->first == last->second) volume -= it->second;
        }
    }
    if (!last) return;
    // One statement for all of them: a statement of its own for each (its trigger makes it one
    // that can fail half-way) saved the pages it changed, 64 KiB each, to a journal file of its own
    // every time: a design of 50,000 small fills wrote gigabytes there.
    Statement del(db_->handle, "DELETE FROM entries WHERE (access_time, rowid) <= (?1, ?2)");
    del.bind(1, last->first);
    del.bind(2, last->second);
    del.step();
}

void StitchPlanCache::cull() {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    if (!pending_.empty() || !read_rows_.empty()) {
        flush_locked();  // culls as part of its commit
        return;
    }
    Transaction tx(db_.get());
    cull_locked();
    tx.commit();
}

void StitchPlanCache::clear() {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    // Stores of a batch still open would come back after the clearing; they go too.
    forget_pending_locked();
    db_->end_read();
    // Each attempt already waits for the busy timeout; give up after about a minute
    // rather than hang the window that asked.
    for (int attempt = 0;; ++attempt) {
        int rc = db_->try_exec(
            "BEGIN IMMEDIATE; DELETE FROM entries; DELETE FROM reads; UPDATE totals SET size = 0 WHERE id = 0; COMMIT");
        if (rc == SQLITE_OK) return;
        db_->try_exec("ROLLBACK");
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt >= 12) db_->fail("cannot clear", rc);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

namespace {

// The day (since 1970) a database last passed the full check, kept in the header's user
// version: a number of the file itself that the schema does not use.
std::int64_t today() { return static_cast<std::int64_t>(std::floor(now_seconds() / 86400)); }

}  // namespace

std::vector<std::string> StitchPlanCache::check() { return check(true); }

std::vector<std::string> StitchPlanCache::check_at_open() {
    std::int64_t checked_day = -1;
    {
        std::lock_guard lock(mutex_);
        if (!db_) closed();
        db_->end_read();
        Statement mark(db_->handle, "PRAGMA user_version");
        if (mark.step()) checked_day = sqlite3_column_int64(mark.get(), 0);
    }
    const std::int64_t day = today();
    std::vector<std::string> problems = check(checked_day != day);
    if (problems.empty() && checked_day != day) {
        std::lock_guard lock(mutex_);
        // Not written (another process holds the database) it is only checked again next time.
        db_->end_read();
        db_->try_exec(("PRAGMA user_version = " + std::to_string(day)).c_str());
    }
    return problems;
}

std::vector<std::string> StitchPlanCache::check(bool pages) {
    std::lock_guard lock(mutex_);
    if (!db_) closed();
    db_->end_read();
    std::vector<std::string> problems;
    if (pages) {
        Statement integrity(db_->handle, "PRAGMA integrity_check");
        while (integrity.step()) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(integrity.get(), 0));
            std::string line = text ? text : "";
            if (line != "ok") problems.push_back(line);
        }
    }
    Statement sums(db_->handle,
                   "SELECT (SELECT size FROM totals WHERE id = 0), (SELECT COALESCE(SUM(size), 0) FROM entries)");
    if (sums.step() && (sqlite3_column_type(sums.get(), 0) == SQLITE_NULL ||
                        sqlite3_column_int64(sums.get(), 0) != sqlite3_column_int64(sums.get(), 1)))
        problems.push_back("stored size total does not match the entries");
    return problems;
}

namespace {

std::unique_ptr<StitchPlanCache> open_and_check(const std::filesystem::path& folder, std::int64_t size_limit) {
    auto cache = std::make_unique<StitchPlanCache>(folder, size_limit);
    cache->set_size_limit(size_limit);
    // The problems are not worth showing to anyone: an unsound cache is only emptied.
    if (!cache->check_at_open().empty()) cache->clear();
    return cache;
}

}  // namespace

std::unique_ptr<StitchPlanCache> open_stitch_plan_cache(const std::filesystem::path& folder, std::int64_t size_limit) {
    try {
        return open_and_check(folder, size_limit);
    } catch (const CacheDatabaseError&) {
        // A damaged database is thrown away; this cache holds nothing that cannot be
        // computed again.
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(folder / (std::string(StitchPlanCache::FILE_NAME) + suffix), ec);
    }
    return open_and_check(folder, size_limit);
}

namespace {

constexpr double DEFAULT_CACHE_SIZE_MB = 100;

double cache_size_mb() {
    nlohmann::ordered_json value = global_settings().get("cache_size");
    if (!value.is_number()) return DEFAULT_CACHE_SIZE_MB;
    double mb = value.get<double>();
    if (!std::isfinite(mb) || mb < 0) return DEFAULT_CACHE_SIZE_MB;
    return mb;
}

std::mutex process_cache_mutex;
std::unique_ptr<StitchPlanCache> process_cache;
int open_runs = 0;  // StitchPlanCacheRun objects alive, under process_cache_mutex

}  // namespace

std::int64_t cache_size_limit() {
    double bytes = cache_size_mb() * 1024 * 1024;
    // Far beyond any disk, and keeps the conversion defined.
    constexpr double most = 9.0e18;
    return static_cast<std::int64_t>(bytes > most ? most : bytes);
}

StitchPlanCache& get_stitch_plan_cache() {
    std::lock_guard lock(process_cache_mutex);
    if (!process_cache) {
        std::filesystem::path folder = get_user_dir() / "cache" / "stitch_plan";
        process_cache = open_stitch_plan_cache(folder, cache_size_limit());
        for (int i = 0; i < open_runs; ++i) process_cache->begin_batch();
    }
    return *process_cache;
}

StitchPlanCacheRun::StitchPlanCacheRun() {
    std::lock_guard lock(process_cache_mutex);
    ++open_runs;
    if (process_cache) process_cache->begin_batch();
}

StitchPlanCacheRun::~StitchPlanCacheRun() {
    StitchPlanCache* cache = nullptr;
    {
        std::lock_guard lock(process_cache_mutex);
        --open_runs;
        cache = process_cache.get();
    }
    // The commit runs outside the process lock: other threads may open runs meanwhile.
    // The process cache lives until the process ends.
    if (cache) cache->end_batch();
}

bool is_cache_disabled() { return cache_size_mb() == 0; }

std::string_view program_build_id() {
    static const std::string id = [] {
        std::string found;
        // The first object listed is the program itself.
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) -> int {
                auto* out = static_cast<std::string*>(data);
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr)& header = info->dlpi_phdr[i];
                    if (header.p_type != PT_NOTE) continue;
                    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
                    const char* const end = p + header.p_memsz;
                    while (end - p >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
                        ElfW(Nhdr) note;
                        std::memcpy(&note, p, sizeof note);
                        const char* name = p + sizeof note;
                        const char* desc = name + ((note.n_namesz + 3) & ~3u);
                        const char* next = desc + ((note.n_descsz + 3) & ~3u);
                        if (next > end || next <= p) break;
                        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                            out->assign(desc, note.n_descsz);
                            return 1;
                        }
                        p = next;
                    }
                }
                return 1;
            },
            &found);
        return found;
    }();
    return id;
}

}  // namespace korvanell
