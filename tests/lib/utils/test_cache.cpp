#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/utils/cache.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Memoisation

TEST(Memo, OneComputationPerArgumentListAcrossThreads) {
    Memo<std::string, int, std::string> memo;
    std::atomic<int> calls{0};
    auto compute = [&](int n, const std::string& s) {
        ++calls;
        return s + std::to_string(n);
    };
    std::vector<std::thread> threads;
    std::atomic<bool> mismatch{false};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                int n = i % 50;
                if (memo.get(compute, n, "k") != "k" + std::to_string(n)) mismatch = true;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(mismatch);
    EXPECT_EQ(memo.size(), 50u);
    // Racing threads may compute an entry twice, never more often than there are threads.
    EXPECT_GE(calls.load(), 50);
    EXPECT_LE(calls.load(), 50 * 8);
    int before = calls;
    EXPECT_EQ(memo.get(compute, 7, "k"), "k7");
    EXPECT_EQ(calls.load(), before);
}

TEST(Memo, ReturnedReferencesStayValidAndFirstResultWins) {
    Memo<int, int> memo;
    const int& first = memo.get([](int n) { return n * 2; }, 1);
    for (int i = 2; i < 5000; ++i) memo.get([](int n) { return n; }, i);  // forces rehashing
    EXPECT_EQ(first, 2);
    EXPECT_EQ(memo.get([](int) { return -1; }, 1), 2);
}

// A type with operator< but no hash still works as a key.
struct Ordered {
    int v;
    auto operator<=>(const Ordered&) const = default;
};

TEST(Memo, KeysWithoutHash) {
    Memo<int, Ordered> memo;
    int calls = 0;
    auto f = [&](const Ordered& o) { return ++calls, o.v + 1; };
    EXPECT_EQ(memo.get(f, Ordered{1}), 2);
    EXPECT_EQ(memo.get(f, Ordered{1}), 2);
    EXPECT_EQ(calls, 1);
}

int square_calls = 0;
int square(int x) { return ++square_calls, x * x; }

TEST(Memo, MemoizedFunction) {
    Memoized<int(int)> memo_square(&square);
    EXPECT_EQ(memo_square(3), 9);
    EXPECT_EQ(memo_square(3), 9);
    EXPECT_EQ(memo_square(4), 16);
    EXPECT_EQ(square_calls, 2);
}

struct Shape {
    int size;
    mutable int computed = 0;
    Lazy<int> area_{};
    int area() const {
        return area_.get([&] { return ++computed, size * size; });
    }
};

TEST(Lazy, PerObjectOnce) {
    Shape a{3}, b{3};
    EXPECT_EQ(a.area(), 9);
    EXPECT_EQ(a.area(), 9);
    EXPECT_EQ(b.area(), 9);
    EXPECT_EQ(a.computed, 1);
    EXPECT_EQ(b.computed, 1);
    Shape c = a;  // a copy keeps the computed value
    EXPECT_TRUE(c.area_.has_value());
    EXPECT_EQ(c.area(), 9);
    EXPECT_EQ(c.computed, 1);
}

// ---------------------------------------------------------------------------
// Cache keys

template <class... Ts>
std::string key_of(const Ts&... values) {
    CacheKeyGenerator g;
    (g.update(values), ...);
    return g.get_cache_key();
}

TEST(CacheKeyGenerator, RawBytesAreSha1) {
    EXPECT_EQ(key_of(CacheKeyBytes{""}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(key_of(CacheKeyBytes{"abc"}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(key_of(CacheKeyBytes{"a"}, CacheKeyBytes{"bc"}), key_of(CacheKeyBytes{"abc"}));
}

TEST(CacheKeyGenerator, SameValuesSameKeyOrderAndTypeMatter) {
    std::vector<toolkit::Point> path{{0, 0}, {1.5, 2}};
    nlohmann::ordered_json params = {{"angle", 45}, {"fill", true}};
    std::string k = key_of(std::string("1"), 2.5, path, params, std::optional<int>{});
    EXPECT_EQ(k.size(), 40u);
    EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(k, key_of(std::string("1"), 2.5, path, params, std::optional<int>{}));

    // Pairs that must differ: order, type, grouping.
    std::pair<std::string, std::string> differ[] = {
        {key_of("a", "b"), key_of("b", "a")},
        {key_of("1"), key_of(1)},
        {key_of(1), key_of(1.0)},
        {key_of(1), key_of(true)},
        {key_of(0), key_of(false)},
        {key_of(0.0), key_of(-0.0)},
        {key_of("ab"), key_of("a", "b")},
        {key_of(std::vector<std::string>{"ab"}), key_of(std::vector<std::string>{"a", "b"})},
        {key_of(std::vector<int>{1, 2}, std::vector<int>{}), key_of(std::vector<int>{1}, std::vector<int>{2})},
        {key_of(nullptr), key_of(0)},
        {key_of(toolkit::Point{1, 2}), key_of(std::vector<double>{1, 2})},
        {key_of(nlohmann::ordered_json{{"a", 1}, {"b", 2}}), key_of(nlohmann::ordered_json{{"b", 2}, {"a", 1}})},
    };
    for (const auto& [a, b] : differ) EXPECT_NE(a, b);
    // The same value through the JSON form and directly is one key.
    EXPECT_EQ(key_of(nlohmann::ordered_json(3)), key_of(3));
    EXPECT_EQ(key_of(nlohmann::ordered_json("x")), key_of("x"));
}

TEST(CacheKeyGenerator, KeyMidwayDoesNotEndFeeding) {
    std::string long_text(10000, 'x');
    CacheKeyGenerator g;
    g.update(long_text);
    std::string mid = g.get_cache_key();
    EXPECT_EQ(mid, key_of(long_text));
    EXPECT_EQ(g.get_cache_key(), mid);
    g.update(7);
    EXPECT_EQ(g.get_cache_key(), key_of(long_text, 7));
}

struct Custom {
    int a;
    std::string b;
    void update_cache_key(CacheKeyGenerator& g) const {
        g.update(a);
        g.update(b);
    }
};

TEST(CacheKeyGenerator, TypesFeedTheirOwnState) {
    EXPECT_EQ(key_of(Custom{1, "x"}), key_of(1, "x"));
    EXPECT_NE(key_of(std::vector<Custom>{{1, "x"}}), key_of(std::vector<Custom>{{1, "y"}}));
}

// ---------------------------------------------------------------------------
// Disk cache

class DiskCache : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("korvanell-cache-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path db_path() const { return dir_ / "stitch_plan" / "cache.db"; }
    fs::path folder() const { return dir_ / "stitch_plan"; }

    // Runs SQL on the database as another program would.
    void poke(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }

    // The whole number that a query of one value gives, read as another program would.
    int query_number(const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const int value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    }

    fs::path dir_;
};

TEST_F(DiskCache, StoreReadReplaceAndPersist) {
    std::string binary("a\0b\xff", 4);
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        EXPECT_FALSE(cache->get("k1"));
        EXPECT_FALSE(cache->contains("k1"));
        cache->set("k1", binary);
        cache->set("k2", "");
        EXPECT_TRUE(cache->contains("k1"));
        EXPECT_EQ(cache->get("k1"), binary);
        EXPECT_EQ(cache->get("k2"), "");
        cache->set("k1", "second");
        EXPECT_EQ(cache->get("k1"), "second");
        EXPECT_TRUE(cache->check().empty());  // replacing keeps the size total right
        cache->close();
        EXPECT_THROW(cache->get("k1"), CacheDatabaseError);
    }
    auto again = open_stitch_plan_cache(folder(), 1 << 20);
    EXPECT_EQ(again->get("k1"), "second");
    EXPECT_EQ(again->get("k2"), "");
    EXPECT_TRUE(again->check().empty());
    again->clear();
    EXPECT_FALSE(again->get("k1"));
    EXPECT_EQ(again->volume(), 0);
}

TEST_F(DiskCache, SizeLimitEvictsLeastRecentlyUsed) {
    const std::string value(1000, 'v');
    auto cache = open_stitch_plan_cache(folder(), 3500);  // room for three records
    cache->set("a", value);
    cache->set("b", value);
    cache->set("c", value);
    EXPECT_TRUE(cache->get("a"));  // a is now more recent than b
    cache->set("d", value);
    EXPECT_TRUE(cache->contains("a"));
    EXPECT_FALSE(cache->contains("b"));
    EXPECT_TRUE(cache->contains("c"));
    EXPECT_TRUE(cache->contains("d"));
    EXPECT_LE(cache->volume(), 3500);

    cache->set_size_limit(1500);
    EXPECT_TRUE(cache->contains("c"));  // culling waits for cull() or the next store
    cache->cull();
    EXPECT_LE(cache->volume(), 1500);
    EXPECT_TRUE(cache->contains("d"));
    EXPECT_FALSE(cache->contains("c"));

    cache->set("huge", std::string(5000, 'h'));  // larger than the limit: not stored
    EXPECT_FALSE(cache->contains("huge"));
    EXPECT_TRUE(cache->contains("d"));
}

// Entries of unlike sizes whose age order is not the order they were stored in: eviction
// takes the oldest until what remains fits, each weighed by its own size.
TEST_F(DiskCache, EvictionWeighsEachEntryByItsOwnSize) {
    struct Case {
        std::int64_t limit;
        bool mid_kept;
    };
    for (const Case& c : {Case{4100, true}, Case{3200, false}}) {
        fs::remove_all(folder());
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        cache->set("big", std::string(3000, 'b'));
        cache->set("small", std::string(100, 's'));
        cache->set("mid", std::string(1000, 'm'));
        EXPECT_TRUE(cache->get("big"));  // now the most recent: small, mid, big by age
        cache->set_size_limit(c.limit);
        cache->cull();
        EXPECT_FALSE(cache->contains("small")) << c.limit;
        EXPECT_EQ(cache->contains("mid"), c.mid_kept) << c.limit;
        EXPECT_TRUE(cache->contains("big")) << c.limit;
        EXPECT_TRUE(cache->check().empty()) << c.limit;
    }
}

TEST_F(DiskCache, LimitZeroStoresNothing) {
    auto cache = open_stitch_plan_cache(folder(), 0);
    cache->set("k", "v");
    EXPECT_FALSE(cache->get("k"));
    EXPECT_EQ(cache->volume(), 0);
}

TEST_F(DiskCache, GarbageDatabaseIsRecreatedQuietly) {
    fs::create_directories(folder());
    {
        std::ofstream out(db_path(), std::ios::binary);
        out << std::string(4096, '\x5a') << "this is not a database";
    }
    EXPECT_THROW(StitchPlanCache(folder(), 1 << 20), CacheDatabaseError);
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    EXPECT_FALSE(cache->get("k"));
    cache->set("k", "v");
    EXPECT_EQ(cache->get("k"), "v");
}

TEST_F(DiskCache, DamagedRecordsAreMisses) {
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        for (const char* k : {"flipped", "short", "foreign", "text", "good"}) cache->set(k, "payload-bytes");
    }
    // Same size so the stored total stays right; only the content is damaged.
    poke(
        "UPDATE entries SET value = CAST(replace(CAST(value AS TEXT), 'payload', 'PAYLOAD') AS BLOB) "
        "WHERE key = 'flipped';"
        "UPDATE entries SET value = substr(value, 1, 10) WHERE key = 'short';"
        "UPDATE entries SET value = X'00' WHERE key = 'foreign';"
        "UPDATE entries SET value = 'KVC1' WHERE key = 'text';");
    auto cache = std::make_unique<StitchPlanCache>(folder(), 1 << 20);
    for (const char* k : {"flipped", "short", "foreign", "text"}) {
        EXPECT_FALSE(cache->contains(k)) << k;
        EXPECT_FALSE(cache->get(k)) << k;
    }
    EXPECT_EQ(cache->get("good"), "payload-bytes");
}

// A value appended to the buffer it is stored in is kept exactly as set() keeps a copy of it:
// the same record on disk, read back the same before and after the commit.
TEST_F(DiskCache, AValueWrittenInPlaceIsStoredAsACopiedOne) {
    std::string value;
    for (std::size_t i = 0; i < 100000; ++i) value.push_back(static_cast<char>((i * 7919u) >> 5));
    {
        auto cache = open_stitch_plan_cache(folder(), 64 << 20);
        cache->begin_batch();
        cache->set("copied", value);
        std::string buffer = StitchPlanCache::start_value(16);  // less than the value needs
        buffer.append(value);
        cache->set_value("in place", std::move(buffer));
        EXPECT_EQ(cache->get("in place"), value);
        cache->end_batch();
    }
    auto cache = open_stitch_plan_cache(folder(), 64 << 20);
    EXPECT_EQ(cache->get("in place"), value);
    EXPECT_EQ(query_number("SELECT (SELECT value FROM entries WHERE key = 'copied') = "
                           "(SELECT value FROM entries WHERE key = 'in place')"),
              1);
}

// Large values are read into a buffer of their own rather than through the statement: they
// come back whole, and damaged ones are misses that are dropped, like small ones.
TEST_F(DiskCache, LargeValuesReadWholeAndDamagedOnesAreMisses) {
    std::string large;
    for (std::size_t i = 0; i < 300000; ++i) large.push_back(static_cast<char>((i * 7919u) >> 3));
    {
        auto cache = open_stitch_plan_cache(folder(), 64 << 20);
        cache->set("large", large);
        cache->set("other", large.substr(1000));
        EXPECT_EQ(cache->get("large"), large);
    }
    {
        auto cache = open_stitch_plan_cache(folder(), 64 << 20);
        EXPECT_TRUE(cache->contains("large"));
        EXPECT_EQ(cache->get("large"), large);
        EXPECT_EQ(cache->get("other"), large.substr(1000));
    }
    // One byte in the middle changed, and a record cut short by a byte.
    poke(
        "UPDATE entries SET value = substr(value, 1, 150000) || X'00' || substr(value, 150002) WHERE key = 'large';"
        "UPDATE entries SET value = substr(value, 1, length(value) - 1) WHERE key = 'other';");
    auto cache = open_stitch_plan_cache(folder(), 64 << 20);
    EXPECT_FALSE(cache->contains("large"));
    EXPECT_FALSE(cache->get("large"));
    EXPECT_FALSE(cache->get("other"));
    EXPECT_EQ(query_number("SELECT count(*) FROM entries"), 0);  // both dropped
}

// A value of megabytes is stored as a zero-filled row and then written into it: inserted,
// replaced by set(), kept by add(), and replaced within one commit, it reads back whole (a
// value left unwritten would read as zeros, a miss) and the size total stays right.
TEST_F(DiskCache, LargeValuesAreWrittenIntoTheirRows) {
    auto pattern = [](std::size_t size, unsigned seed) {
        std::string out(size, '\0');
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(((i + seed) * 7919u) >> 4);
        return out;
    };
    const std::string first = pattern(3 << 20, 1), second = pattern((2 << 20) + 5, 2), third = pattern(1 << 20, 3);
    {
        auto cache = open_stitch_plan_cache(folder(), 64 << 20);
        std::string buffer = StitchPlanCache::start_value(first.size());
        buffer.append(first);
        cache->set_value("design", std::move(buffer));
        cache->set("other", third);
        cache->flush();
        cache->add("design", second);  // an intact record stays
        cache->flush();
        EXPECT_EQ(cache->get("design"), first);
        cache->set("other", second);
        cache->flush();
    }
    auto cache = open_stitch_plan_cache(folder(), 64 << 20);
    EXPECT_EQ(cache->get("design"), first);
    EXPECT_EQ(cache->get("other"), second);
    EXPECT_TRUE(cache->check().empty());
    EXPECT_EQ(cache->volume(), query_number("SELECT sum(length(value)) FROM entries"));
}

// A database of an earlier build keeps the value ahead of the other columns; opening it makes
// the entries anew (their records and logged reads are gone) and the cache works as a new one.
TEST_F(DiskCache, AnEarlierLayoutIsMadeAnew) {
    fs::create_directories(folder());
    poke(
        "CREATE TABLE entries (key TEXT PRIMARY KEY, value BLOB NOT NULL, size INTEGER NOT NULL, "
        "access_time REAL NOT NULL);"
        "CREATE INDEX entries_by_access ON entries (access_time);"
        "CREATE TABLE totals (id INTEGER PRIMARY KEY CHECK (id = 0), size INTEGER NOT NULL);"
        "INSERT INTO totals VALUES (0, 5);"
        "CREATE TRIGGER entries_delete AFTER DELETE ON entries "
        "BEGIN UPDATE totals SET size = size - old.size WHERE id = 0; END;"
        "CREATE TABLE reads (time REAL NOT NULL, rows BLOB NOT NULL);"
        "INSERT INTO entries VALUES ('old', X'0102030405', 5, 1.0);"
        "INSERT INTO reads VALUES (1.0, X'0100000000000000');");
    const std::string large(2 << 20, 'x');
    {
        auto cache = open_stitch_plan_cache(folder(), 64 << 20);
        EXPECT_FALSE(cache->get("old"));
        EXPECT_EQ(cache->volume(), 0);
        cache->set("new", large);
        EXPECT_EQ(cache->get("new"), large);
    }
    EXPECT_EQ(query_number("SELECT cid FROM pragma_table_info('entries') WHERE name = 'value'"), 3);
    EXPECT_EQ(query_number("SELECT count(*) FROM reads WHERE time = 1.0"), 0);
    auto cache = open_stitch_plan_cache(folder(), 64 << 20);
    EXPECT_EQ(cache->get("new"), large);
    EXPECT_TRUE(cache->check().empty());
}

// Every prefix and every single-bit change of a stored record reads as a miss, never as
// other bytes and never as a failure.
TEST_F(DiskCache, TruncatedAndFlippedRecordsSweep) {
    const std::string value = std::string("stitch\0groups", 13);
    std::string record;
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        cache->set("k", value);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE key = 'k'", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        record.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                      static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    std::vector<std::string> damaged;
    for (std::size_t n = 0; n < record.size(); ++n) damaged.push_back(record.substr(0, n));
    for (std::size_t i = 0; i < record.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = record;
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            damaged.push_back(flipped);
        }
    StitchPlanCache cache(folder(), 1 << 20);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO entries (key, value, size, access_time) VALUES ('d', ?1, 1, 0) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                       -1, &put, nullptr);
    for (const std::string& bytes : damaged) {
        sqlite3_reset(put);
        sqlite3_bind_blob(put, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(put), SQLITE_DONE);
        EXPECT_FALSE(cache.get("d")) << "length " << bytes.size();
    }
    sqlite3_finalize(put);
    sqlite3_close(db);
    EXPECT_EQ(cache.get("k"), value);
}

TEST_F(DiskCache, InconsistentTotalsAreClearedOnOpen) {
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        cache->set("k", "v");
    }
    poke("UPDATE totals SET size = 12345");
    {
        StitchPlanCache raw(folder(), 1 << 20);
        EXPECT_FALSE(raw.check().empty());
    }
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    EXPECT_TRUE(cache->check().empty());
    EXPECT_FALSE(cache->get("k"));
    EXPECT_EQ(cache->volume(), 0);
}

// The walk of every page and index runs when the database has not passed it today: an index
// that no longer matches its table (here the access index, declared anew over another column)
// has the cache emptied then, and a passing walk is remembered in the file for the day.
TEST_F(DiskCache, FullCheckRunsOnceADay) {
    const auto checked_day = [this] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &q, nullptr);
        std::int64_t day = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
        sqlite3_finalize(q);
        sqlite3_close(db);
        return day;
    };
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        cache->set("k", "v");
    }
    const std::int64_t today = checked_day();
    EXPECT_GT(today, 19000);  // a day number since 1970, not a bare flag
    poke(
        "PRAGMA writable_schema = ON; "
        "UPDATE sqlite_schema SET sql = replace(sql, '(access_time)', '(size)') WHERE name = 'entries_by_access'");
    {
        StitchPlanCache raw(folder(), 1 << 20);
        EXPECT_FALSE(raw.check().empty());
    }
    poke("PRAGMA user_version = 1");
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    EXPECT_FALSE(cache->get("k"));
    EXPECT_EQ(cache->volume(), 0);
    cache->set("k", "v");
    cache->close();
    EXPECT_EQ(checked_day(), today);
    auto again = open_stitch_plan_cache(folder(), 1 << 20);
    EXPECT_EQ(again->get("k"), "v");
    EXPECT_TRUE(again->check().empty());
}

TEST_F(DiskCache, TwoOpenCachesShareTheStore) {
    auto one = open_stitch_plan_cache(folder(), 1 << 20);
    auto two = open_stitch_plan_cache(folder(), 1 << 20);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            StitchPlanCache& c = t % 2 ? *one : *two;
            for (int i = 0; i < 25; ++i) c.set("k" + std::to_string(t) + "-" + std::to_string(i), std::to_string(i));
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(one->get("k1-24"), "24");
    EXPECT_EQ(two->get("k0-3"), "3");
    EXPECT_TRUE(one->check().empty());
    two->clear();
    EXPECT_FALSE(one->get("k1-24"));
}

// The number another connection sees change with every commit to the database.
std::int64_t data_version(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr);
    std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

// Reads commit nothing; a batch commits once, at its end, and is seen by other connections
// only then; inside it, its own stores read back.
TEST_F(DiskCache, ReadsWriteNothingAndABatchCommitsOnce) {
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    cache->set("old", "o");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &other), SQLITE_OK);
    const auto version = data_version(other);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(cache->get("old"), "o");
        EXPECT_FALSE(cache->get("missing"));
    }
    EXPECT_EQ(data_version(other), version);

    cache->begin_batch();
    cache->begin_batch();  // batches nest
    for (int i = 0; i < 100; ++i) cache->set("k" + std::to_string(i), std::to_string(i));
    cache->set("k7", "seven");
    EXPECT_EQ(cache->get("k7"), "seven");
    EXPECT_TRUE(cache->contains("k99"));
    cache->erase("k98");
    EXPECT_FALSE(cache->get("k98"));
    cache->end_batch();
    EXPECT_EQ(data_version(other), version);
    StitchPlanCache second(folder(), 1 << 20);
    EXPECT_FALSE(second.get("k1"));
    cache->end_batch();
    EXPECT_NE(data_version(other), version);
    sqlite3_close(other);

    EXPECT_EQ(second.get("k7"), "seven");
    EXPECT_EQ(second.get("k99"), "99");
    EXPECT_FALSE(second.get("k98"));
    EXPECT_EQ(second.get("old"), "o");
    EXPECT_TRUE(second.check().empty());
}

// Inside a batch the reads share one read transaction. Another connection still writes
// meanwhile, and whatever else this cache does (a store's commit, erasing, checking,
// clearing) ends that transaction first instead of failing inside it.
TEST_F(DiskCache, ReadsOfABatchLetOthersWriteAndEndBeforeAnyWrite) {
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    cache->set("a", "1");
    cache->set("d", "4");
    cache->begin_batch();
    EXPECT_EQ(cache->get("a"), "1");
    EXPECT_TRUE(cache->contains("d"));
    {
        StitchPlanCache other(folder(), 1 << 20);
        other.set("b", "2");
        EXPECT_EQ(other.get("a"), "1");
    }
    cache->set("c", "3");
    EXPECT_EQ(cache->get("d"), "4");
    cache->erase("a");
    EXPECT_FALSE(cache->get("a"));
    EXPECT_TRUE(cache->check().empty());
    EXPECT_EQ(cache->get("d"), "4");
    cache->end_batch();
    EXPECT_EQ(cache->get("b"), "2");
    EXPECT_EQ(cache->get("c"), "3");

    cache->begin_batch();
    EXPECT_EQ(cache->get("b"), "2");
    EXPECT_NO_THROW(cache->clear());
    EXPECT_FALSE(cache->get("b"));
    cache->set("e", "5");
    EXPECT_GT(cache->volume(), 0);  // commits the store in the middle of the batch
    cache->end_batch();
    StitchPlanCache second(folder(), 1 << 20);
    EXPECT_EQ(second.get("e"), "5");
    EXPECT_FALSE(second.get("d"));
}

// Reads within a batch still count for eviction, and the limit holds after the commit.
TEST_F(DiskCache, BatchKeepsTheEvictionOrder) {
    const std::string value(1000, 'v');
    auto cache = open_stitch_plan_cache(folder(), 3500);
    for (const char* k : {"a", "b", "c"}) cache->set(k, value);
    cache->begin_batch();
    EXPECT_TRUE(cache->get("a"));
    cache->set("d", value);
    cache->set("e", value);
    EXPECT_TRUE(cache->contains("b"));  // nothing is evicted before the commit
    cache->end_batch();
    EXPECT_LE(cache->volume(), 3500);
    EXPECT_TRUE(cache->contains("a"));
    EXPECT_FALSE(cache->contains("b"));
    EXPECT_FALSE(cache->contains("c"));
    EXPECT_TRUE(cache->contains("e"));
    EXPECT_TRUE(cache->check().empty());
}

// A process that dies inside its batch leaves a sound cache without that batch's stores.
TEST_F(DiskCache, DyingInsideABatchLosesOnlyThatBatch) {
    open_stitch_plan_cache(folder(), 1 << 20)->set("kept", "k");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StitchPlanCache cache(folder(), 1 << 20);
        cache.begin_batch();
        for (int i = 0; i < 100; ++i) cache.set("lost" + std::to_string(i), "x");
        ::_exit(0);  // no end of the batch, no close
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    EXPECT_TRUE(cache->check().empty());
    EXPECT_EQ(cache->get("kept"), "k");
    EXPECT_FALSE(cache->get("lost0"));
}

// Adding keeps an intact record (and its place in the eviction order) and replaces a damaged
// one; the size total stays right either way.
TEST_F(DiskCache, AddKeepsIntactRecordsOnly) {
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        cache->set("kept", "first");
        cache->set("damaged", "first");
        cache->add("new", "added");
    }
    poke("UPDATE entries SET value = X'00' WHERE key = 'damaged'");
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    cache->begin_batch();
    cache->add("kept", "second");
    cache->add("damaged", "second");
    cache->add("new", "again");
    cache->end_batch();
    EXPECT_EQ(cache->get("kept"), "first");
    EXPECT_EQ(cache->get("damaged"), "second");
    EXPECT_EQ(cache->get("new"), "added");
    EXPECT_TRUE(cache->check().empty());
}

// One record stored under several keys is add() under each: an intact record stays, a damaged
// one is replaced, a new key gets the value, and what is stored reads back whole after the commit.
TEST_F(DiskCache, OneValueAddedUnderSeveralKeys) {
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        cache->set("kept", "first");
        cache->set("damaged", "first");
    }
    poke("UPDATE entries SET value = X'00' WHERE key = 'damaged'");
    const std::string value(5000, 'w');
    auto with_value = [&] {
        std::string buffer = StitchPlanCache::start_value(value.size());
        buffer += value;
        return buffer;
    };
    auto cache = open_stitch_plan_cache(folder(), 1 << 20);
    cache->begin_batch();
    const std::string_view keys[] = {"kept", "damaged", "new", "other"};
    cache->add_value(keys, with_value());
    const std::string_view one[] = {"alone"};
    cache->add_value(one, with_value());
    cache->add_value({}, with_value());
    EXPECT_EQ(cache->get("new"), value);  // from the batch
    cache->end_batch();
    EXPECT_EQ(cache->get("kept"), "first");
    for (const char* key : {"damaged", "new", "other", "alone"}) EXPECT_EQ(cache->get(key), value) << key;
    EXPECT_EQ(cache->volume(), static_cast<std::int64_t>(std::string("first").size() + 16 + 4 * (value.size() + 16)));
    EXPECT_TRUE(cache->check().empty());
}

// Reads spread over many commits all count for eviction, the log of them stays short, and a
// database whose every insert still added to the size total by itself is put right on opening.
TEST_F(DiskCache, ReadsOfManyRunsCountAndEarlierDatabasesKeepTheirTotals) {
    const std::string value(1000, 'v');
    {
        auto cache = open_stitch_plan_cache(folder(), 1 << 20);
        cache->set("old", value);
    }
    poke(
        "CREATE TRIGGER entries_insert AFTER INSERT ON entries "
        "BEGIN UPDATE totals SET size = size + new.size WHERE id = 0; END;"
        "CREATE TRIGGER entries_update AFTER UPDATE OF size ON entries "
        "BEGIN UPDATE totals SET size = size - old.size + new.size WHERE id = 0; END;");
    auto cache = open_stitch_plan_cache(folder(), 4 * 1016);
    EXPECT_EQ(cache->get("old"), value);
    for (const char* k : {"a", "b", "c"}) cache->set(k, value);
    cache->set("c", std::string(1000, 'w'));
    EXPECT_TRUE(cache->check().empty());
    EXPECT_EQ(cache->volume(), 4 * 1016);
    // Each read commits on its own; "a" is read last, "old" first.
    for (int run = 0; run < 600; ++run) {
        EXPECT_TRUE(cache->get(run < 300 ? "old" : run < 599 ? "b" : "a"));
        cache->flush();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM reads", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_LE(sqlite3_column_int(st, 0), 300);
    sqlite3_finalize(st);
    sqlite3_close(db);
    cache->set("d", value);  // evicts "c", the entry read longest ago
    cache->set("e", value);  // and then "old"
    EXPECT_FALSE(cache->contains("c"));
    EXPECT_FALSE(cache->contains("old"));
    for (const char* k : {"a", "b", "d", "e"}) EXPECT_TRUE(cache->contains(k)) << k;
    EXPECT_TRUE(cache->check().empty());
}

// Eight processes start together on an empty folder, each storing and reading a run of its
// own in one batch: none fails, and every store is there afterwards.
TEST_F(DiskCache, ParallelProcessesLoseNothing) {
    constexpr int PROCESSES = 8, ENTRIES = 1500;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) > 0) {}
            int code = 0;
            try {
                auto cache = open_stitch_plan_cache(folder(), 1 << 30);
                for (int round = 0; round < 2; ++round) {
                    cache->begin_batch();
                    for (int i = 0; i < ENTRIES; ++i) {
                        const std::string key = "p" + std::to_string(p) + "-" + std::to_string(i);
                        if (!cache->get(key)) cache->set(key, std::string(200 + i % 300, static_cast<char>('a' + p)));
                        cache->get("p" + std::to_string((p + 1) % PROCESSES) + "-" + std::to_string(i));
                    }
                    cache->end_batch();
                }
                cache->flush();
                cache->close();
            } catch (const std::exception&) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // all start now
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto cache = open_stitch_plan_cache(folder(), 1 << 30);
    EXPECT_TRUE(cache->check().empty());
    int missing = 0;
    for (int p = 0; p < PROCESSES; ++p)
        for (int i = 0; i < ENTRIES; ++i) {
            const auto value = cache->get("p" + std::to_string(p) + "-" + std::to_string(i));
            if (!value || *value != std::string(200 + i % 300, static_cast<char>('a' + p))) ++missing;
        }
    EXPECT_EQ(missing, 0);
}

}  // namespace
}  // namespace korvanell
