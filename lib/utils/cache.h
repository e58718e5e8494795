#pragma once

// Memoisation, cache keys and the stitch-group disk cache.
//
// - Memo / Lazy: in-process memo tables. They are shared by the window thread and the
//   live-preview workers, so lookup-or-store is locked; the computation itself runs
//   outside the lock (two threads may compute one entry at once; the first stored
//   result is the one every caller gets).
// - CacheKeyGenerator: SHA-1 over a typed serialisation of the values fed to it.
// - StitchPlanCache: a size-limited key -> bytes store on SQLite, shared between
//   processes. It knows nothing of stitch groups; callers serialise them.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "toolkit/point.h"

namespace korvanell {

// ---------------------------------------------------------------------------
// Memoisation

namespace detail {

template <class T>
concept StdHashable = requires(const T& v) {
    { std::hash<T>{}(v) } -> std::convertible_to<std::size_t>;
};

template <class... Ts>
struct TupleHash {
    std::size_t operator()(const std::tuple<Ts...>& t) const {
        std::size_t seed = 0x9e3779b97f4a7c15ULL;
        std::apply(
            [&](const Ts&... v) {
                ((seed ^= std::hash<Ts>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
            },
            t);
        return seed;
    }
};

template <class R, class Key, bool hashed>
struct MemoMap;
template <class R, class... Ts>
struct MemoMap<R, std::tuple<Ts...>, true> {
    using type = std::unordered_map<std::tuple<Ts...>, R, TupleHash<Ts...>>;
};
template <class R, class... Ts>
struct MemoMap<R, std::tuple<Ts...>, false> {
    using type = std::map<std::tuple<Ts...>, R>;
};

}  // namespace detail

// A memo table from an argument list to a result. Arguments are compared by value;
// they need std::hash (or, failing that, operator<). Entries are never removed, so the
// references handed out stay valid for the table's life.
// Element handles (host::Node) are addresses: once their document is gone another
// element may take the same address, so a process-wide table keyed by them must be able
// to tell (see get_viewbox_transform) or live no longer than the document.
template <class R, class... Args>
class Memo {
public:
    using Key = std::tuple<std::decay_t<Args>...>;

    // The remembered result for these arguments, computing `compute(args...)` on a miss.
    template <class F>
    const R& get(F&& compute, const Args&... args) {
        Key key(args...);
        {
            std::shared_lock lock(mutex_);
            auto it = map_.find(key);
            if (it != map_.end()) return it->second;
        }
        R value = std::forward<F>(compute)(args...);
        std::unique_lock lock(mutex_);
        return map_.try_emplace(std::move(key), std::move(value)).first->second;
    }

    std::size_t size() const {
        std::shared_lock lock(mutex_);
        return map_.size();
    }

private:
    static constexpr bool hashed = (detail::StdHashable<std::decay_t<Args>> && ...);
    mutable std::shared_mutex mutex_;
    typename detail::MemoMap<R, Key, hashed>::type map_;
};

// A function wrapped with its own memo table.
template <class Signature>
class Memoized;
template <class R, class... Args>
class Memoized<R(Args...)> {
public:
    using Function = R (*)(Args...);
    explicit Memoized(Function fn) : fn_(fn) {}
    const R& operator()(const std::decay_t<Args>&... args) { return memo_.get(fn_, args...); }

private:
    Function fn_;
    Memo<R, std::decay_t<Args>...> memo_;
};

// A value computed once and kept for its owner's life ("cached property"). Copying an
// owner copies a computed value along; it is not recomputed.
template <class T>
class Lazy {
public:
    Lazy() = default;
    Lazy(const Lazy& other) {
        std::lock_guard lock(other.mutex_);
        value_ = other.value_;
    }
    Lazy& operator=(const Lazy& other) {
        if (this != &other) {
            std::optional<T> copy;
            {
                std::lock_guard lock(other.mutex_);
                copy = other.value_;
            }
            std::lock_guard lock(mutex_);
            value_ = std::move(copy);
        }
        return *this;
    }

    template <class F>
    const T& get(F&& compute) const {
        {
            std::lock_guard lock(mutex_);
            if (value_) return *value_;
        }
        T value = std::forward<F>(compute)();
        std::lock_guard lock(mutex_);
        if (!value_) value_.emplace(std::move(value));
        return *value_;
    }

    bool has_value() const {
        std::lock_guard lock(mutex_);
        return value_.has_value();
    }

    // Forgets the value. Only while no other thread holds a reference to it.
    void reset() {
        std::lock_guard lock(mutex_);
        value_.reset();
    }

private:
    mutable std::mutex mutex_;
    mutable std::optional<T> value_;
};

// ---------------------------------------------------------------------------
// Cache keys

class CacheKeyGenerator;

// The running digest's own state: a few words, copied by value (a saved state costs no
// allocation and no call into the digest library).
struct CacheDigestState {
    alignas(8) unsigned char bytes[96];
};

// A type takes part in cache keys through a member `void update_cache_key(CacheKeyGenerator&) const`
// or a free function `update_cache_key(CacheKeyGenerator&, const T&)` found by lookup.
template <class T>
concept HasMemberCacheKey = requires(const T& v, CacheKeyGenerator& g) {
    v.update_cache_key(g);
};
template <class T>
concept HasFreeCacheKey = requires(const T& v, CacheKeyGenerator& g) {
    update_cache_key(g, v);
};

// Raw bytes fed to the digest as they are, without a type mark.
struct CacheKeyBytes {
    std::string_view data;
};

// The digest of the values fed so far, kept to be continued: the values many keys begin
// with are hashed once, and each key goes on from a copy.
class CacheKeyState {
public:
    CacheKeyState() = default;
    explicit operator bool() const { return valid_; }

private:
    friend class CacheKeyGenerator;
    CacheDigestState digest_{};
    bool valid_ = false;
};

// A running SHA-1 digest over a deterministic, self-describing serialisation: every
// value is written with a type mark and its content, containers element by element, so
// values of different types never give the same bytes (the text "1" differs from the
// number 1, the number 1 from 1.0 and from true).
class CacheKeyGenerator {
public:
    CacheKeyGenerator();
    // Goes on from a saved state (which must hold one), as if its values were fed again.
    explicit CacheKeyGenerator(const CacheKeyState& from);
    CacheKeyGenerator(const CacheKeyGenerator&) = delete;
    CacheKeyGenerator& operator=(const CacheKeyGenerator&) = delete;

    // The 40 lower-case hex digits of the digest of everything fed so far. Feeding may go on.
    std::string get_cache_key();
    // The state after everything fed so far. Feeding may go on.
    CacheKeyState save();

    void update(CacheKeyBytes bytes);
    void update(std::nullptr_t) { mark('N'); }
    void update(std::nullopt_t) { mark('N'); }
    void update(bool v);
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) void update(T v) {
        if constexpr (std::is_signed_v<T>)
            put_int('I', static_cast<std::int64_t>(v));
        else if (static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(INT64_MAX))
            put_int('I', static_cast<std::int64_t>(v));
        else
            put_int('J', static_cast<std::int64_t>(static_cast<std::uint64_t>(v)));
    }
    template <class T>
    requires std::is_enum_v<T>
    void update(T v) { update(static_cast<std::underlying_type_t<T>>(v)); }
    void update(double v);
    void update(float v) { update(static_cast<double>(v)); }
    void update(std::string_view text);
    void update(const std::string& text) { update(std::string_view(text)); }
    void update(const char* text) { update(std::string_view(text)); }
    void update(const toolkit::Point& p);
    void update(const nlohmann::ordered_json& value);
    void update(const nlohmann::json& value);

    template <class T>
    void update(const std::optional<T>& v) {
        if (v)
            update(*v);
        else
            mark('N');
    }
    template <class A, class B>
    void update(const std::pair<A, B>& p) {
        begin_container('T', 2);
        update(p.first);
        update(p.second);
    }
    template <class... Ts>
    void update(const std::tuple<Ts...>& t) {
        begin_container('T', sizeof...(Ts));
        std::apply([this](const Ts&... v) { (update(v), ...); }, t);
    }
    template <class K, class V, class C, class A>
    void update(const std::map<K, V, C, A>& m) {
        begin_container('M', m.size());
        for (const auto& [k, v] : m) {
            update(k);
            update(v);
        }
    }
    template <class T>
    requires HasMemberCacheKey<T>
    void update(const T& v) { v.update_cache_key(*this); }
    template <class T>
    requires(HasFreeCacheKey<T> && !HasMemberCacheKey<T>) void update(const T& v) { update_cache_key(*this, v); }
    // Any other sequence (vector, array, list, ...), element by element.
    template <class R>
    requires(!std::convertible_to<const R&, std::string_view> && !HasMemberCacheKey<R> && !HasFreeCacheKey<R> &&
             requires(const R& r) {
                 std::begin(r);
                 std::end(r);
                 std::size(r);
             }) void update(const R& range) {
        begin_container('L', std::size(range));
        for (const auto& v : range) update(v);
    }

    // Building blocks for types that write their own state.
    void mark(char type);
    void begin_container(char type, std::size_t count);

private:
    // Fed values are collected and hashed in blocks: one digest call per value would cost
    // more than the serialisation itself. The block lives in the generator (on the stack
    // of whoever computes a key), so a key costs no allocation.
    static constexpr std::size_t BLOCK = 1024;

    void put(const char* data, std::size_t size);
    void put(char c) {
        if (used_ == BLOCK) flush();
        buffer_[used_++] = c;
    }
    void put_int(char type, std::int64_t v);
    void put_u64(std::uint64_t v);
    void flush();

    CacheDigestState digest_;
    std::size_t used_ = 0;
    char buffer_[BLOCK];
};

// ---------------------------------------------------------------------------
// Disk cache

// The cache database cannot be opened or used.
class CacheDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A size-limited key -> bytes store in the file "cache.db" of a folder. Safe to use
// from several threads; several processes may have the same folder open (write-ahead
// log, busy timeout, writers that wait their turn). A stored record that does not read
// back intact is a miss. When the stored values exceed the size limit, the least
// recently read or written entries are evicted.
//
// Reads write nothing: the entries read are remembered and logged as one record with the
// next write transaction (or when the cache is closed), stamped with the time of the first
// of them. The log is folded into the entries' access times before anything is evicted
// (and when it grows long), so eviction sees every read, while a run that evicts nothing
// pays one small write for all its reads. While a batch is open, stores are kept in memory
// as well (a read sees them) and committed in one transaction when the outermost batch
// ends, when they grow large, or when the cache is closed; a process that dies before that
// loses those stores and nothing else.
class StitchPlanCache {
public:
    static constexpr std::string_view FILE_NAME = "cache.db";

    // Opens (creating folders and database when missing) with a size limit in bytes.
    // Throws CacheDatabaseError when the database cannot be opened or is not one.
    StitchPlanCache(const std::filesystem::path& folder, std::int64_t size_limit);
    ~StitchPlanCache();
    StitchPlanCache(const StitchPlanCache&) = delete;
    StitchPlanCache& operator=(const StitchPlanCache&) = delete;

    std::optional<std::string> get(std::string_view key);
    bool contains(std::string_view key);
    // Stores or replaces; a value larger than the limit (or any value while the limit
    // is 0) is not stored.
    void set(std::string_view key, std::string_view value);
    // Stores unless the key already holds an intact record: storing what may be there
    // already costs no look-up before the commit, and an entry found there keeps its
    // access time.
    void add(std::string_view key, std::string_view value);
    // A value of megabytes is written straight into the buffer it is stored in, rather than
    // copied there: the buffer starts as start_value() gives it, the value is appended, and
    // set_value stores it as set() would store the value.
    static std::string start_value(std::size_t reserve);
    void set_value(std::string_view key, std::string&& buffer);
    // add() of one value, in a buffer started as for set_value, under each of `keys` in turn:
    // the record is made once for all of them.
    void add_value(std::span<const std::string_view> keys, std::string&& buffer);
    void erase(std::string_view key);

    // Batches nest; the stores of all of them are committed when the last one ends. A
    // commit that fails there (a database that stays busy past every retry, a full disk, no
    // memory left) drops those stores: they only cost their stitching again later.
    void begin_batch();
    void end_batch() noexcept;
    // Commits the kept stores and the renewed access times now. Throws CacheDatabaseError.
    void flush();

    void set_size_limit(std::int64_t bytes);
    std::int64_t size_limit() const;
    // Total size of the stored values in bytes.
    std::int64_t volume();
    // Evicts entries until the stored size is within the limit.
    void cull();
    // Removes every entry, retrying while another process holds the database.
    void clear();
    // The problems found in the database; empty when it is sound.
    std::vector<std::string> check();
    // The check made when the program opens the cache. Walking every page and index of a
    // large cache costs about as much as stitching a small design, so that part runs once a
    // day for each database (the day it last passed is kept in the file); the stored size
    // total is compared with the entries at every opening. A damaged record is caught when
    // it is read in any case.
    std::vector<std::string> check_at_open();
    void close();

    const std::filesystem::path& folder() const { return folder_; }

    struct Db;  // the open database, private to the implementation

private:
    // A store waiting for its commit.
    struct Pending {
        std::string key;
        std::string record;
        double time;
        bool replace;  // set (true) or add (false)
    };

    // With `pages`, SQLite's own walk of every page and index as well.
    std::vector<std::string> check(bool pages);
    void store_locked(std::string_view key, std::string&& record, bool replace);
    void cull_locked();
    void fold_reads_locked();
    void flush_locked();
    void forget_pending_locked();
    std::filesystem::path folder_;
    std::int64_t size_limit_;
    mutable std::mutex mutex_;
    std::unique_ptr<Db> db_;
    int batch_depth_ = 0;
    std::vector<Pending> pending_;
    // Looked up by the caller's view of a key, without a copy of it.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>
        pending_index_;  // key -> position in pending_
    std::size_t pending_bytes_ = 0;
    std::vector<std::int64_t> read_rows_;  // rows read since the last commit
    double first_read_ = 0;                // when the first of them was read
};

// One stitching run of the process (a command's design, a preview's pass). While any run
// is open, the process's cache (get_stitch_plan_cache) batches its stores, and the last
// run to end commits them. The cache is not opened for this; a cache opened during a run
// joins it.
class StitchPlanCacheRun {
public:
    StitchPlanCacheRun();
    ~StitchPlanCacheRun();
    StitchPlanCacheRun(const StitchPlanCacheRun&) = delete;
    StitchPlanCacheRun& operator=(const StitchPlanCacheRun&) = delete;
};

// Opens the cache of `folder` as the program does: a database that cannot be opened
// (damaged, not a database) is deleted with its log files and opened once more, the
// size limit is set, and a cache that fails its consistency check is cleared. A second
// failure to open passes to the caller.
std::unique_ptr<StitchPlanCache> open_stitch_plan_cache(const std::filesystem::path& folder, std::int64_t size_limit);

// The global setting cache_size (in MB) in bytes; an unreadable or negative setting
// counts as the default.
std::int64_t cache_size_limit();

// The process's stitch cache in <per-user folder>/cache/stitch_plan, opened on the
// first call with the cache_size limit and closed when the process ends. It is opened
// even when disabled; callers check is_cache_disabled() before they use it.
StitchPlanCache& get_stitch_plan_cache();

// True when the global setting cache_size is 0: elements neither read nor write the cache.
bool is_cache_disabled();

// The linker's build identity of the running program (the bytes of its GNU build-id note),
// empty when it has none. Entries that depend on the code itself, not only on their inputs,
// carry it.
std::string_view program_build_id();

}  // namespace korvanell
