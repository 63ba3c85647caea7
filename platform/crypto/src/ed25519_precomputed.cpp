/*
 * Checks Ed25519 signatures by testing whether [s]B - [h]A encodes to the signature's R, using
 * tables of odd multiples of a point at several offsets. base_table holds such a table for B for
 * the whole process. key_table builds one for -A and keeps it in a mutex-guarded cache ordered by
 * most recent use. table_pays lets a key reach the tables only from its second appearance,
 * remembering first-seen keys in a bounded first-in-first-out set. fast_accepts reduces the hash,
 * turns s and h into signed digits, and has sum_of_multiples walk both tables with one shared run
 * of doublings.
 */
#include "ed25519_precomputed.hpp"

#include <sodium.h>

#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "internal.hpp"

namespace platform::crypto::ed25519 {

// Row j's offset is p doubled OFFSET_BITS times per row, so it equals 2^(OFFSET_BITS j) p. Adding
// 2 offset each step makes entry k equal to (2k + 1) offset, the odd multiples the signed digits
// index. All rows then share one inversion in to_affine.
std::unique_ptr<const OffsetTable> make_offset_table(const Point& p) {
    Point points[OFFSETS][MULTIPLES];
    Point offset = p;
    for (int j = 0; j < OFFSETS; ++j) {
        if (j > 0)
            for (int i = 0; i < OFFSET_BITS; ++i) offset = dbl(offset);
        const Cached twice = to_cached(dbl(offset));
        points[j][0] = offset;
        for (int k = 1; k < MULTIPLES; ++k) points[j][k] = add(points[j][k - 1], twice);
    }
    auto table = std::make_unique<OffsetTable>();
    to_affine(&points[0][0], &table->t[0][0], OFFSETS * MULTIPLES);
    return table;
}

const OffsetTable& base_table() {
    static const std::unique_ptr<const OffsetTable> table = make_offset_table(curve().base);
    return *table;
}

// The table is built for -A so that sum_of_multiples yields [s]B - [h]A directly. Keys that do not
// decode or have small order get null, which fast_accepts treats as a refusal.
std::shared_ptr<const OffsetTable> build_key_table(const PublicKey32& key) {
    const std::optional<Point> a = decode(key.data());
    if (!a || has_small_order(*a)) return nullptr;
    return make_offset_table(negate(*a));
}

namespace {

// Most recently used first; the map finds a key's place in the list.
class KeyCache {
  public:
    // splice moves the entry to the front without invalidating any list iterator, so index_ stays
    // valid. A table evicted later stays alive for callers still holding this shared_ptr.
    std::shared_ptr<const OffsetTable> find(const PublicKey32& key) {
        std::lock_guard lock(mutex_);
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }

    void insert(const PublicKey32& key, std::shared_ptr<const OffsetTable> table) {
        std::lock_guard lock(mutex_);
        if (index_.count(key) != 0) return;  // another thread built it meanwhile
        order_.emplace_front(key, std::move(table));
        index_.emplace(key, order_.begin());
        // Evicts the least recently used entry, keeping at most KEY_CACHE_CAPACITY tables.
        if (order_.size() > KEY_CACHE_CAPACITY) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return order_.size();
    }

    bool holds(const PublicKey32& key) {
        std::lock_guard lock(mutex_);
        return index_.count(key) != 0;
    }

    // A key that is already cached or already recorded counts as seen. Otherwise it is recorded
    // and false is returned, so a key's first check skips the tables. The oldest recorded key is
    // dropped once SEEN_KEYS is exceeded.
    bool seen_before(const PublicKey32& key) {
        std::lock_guard lock(mutex_);
        if (index_.count(key) != 0 || seen_.count(key) != 0) return true;
        seen_.insert(key);
        seen_order_.push_back(key);
        if (seen_order_.size() > SEEN_KEYS) {
            seen_.erase(seen_order_.front());
            seen_order_.pop_front();
        }
        return false;
    }

  private:
    using Entry = std::pair<PublicKey32, std::shared_ptr<const OffsetTable>>;
    std::mutex mutex_;
    std::list<Entry> order_;
    std::map<PublicKey32, std::list<Entry>::iterator> index_;
    // Keys met once, oldest first.
    std::set<PublicKey32> seen_;
    std::deque<PublicKey32> seen_order_;
};

KeyCache& key_cache() {
    static KeyCache cache;
    return cache;
}

}  // namespace

std::shared_ptr<const OffsetTable> key_table(const PublicKey32& key) {
    if (auto table = key_cache().find(key)) return table;
    // Built outside the lock: two threads meeting a new key may both build it, which costs
    // time but never a wrong table.
    auto table = build_key_table(key);
    // Null results are not cached, so an undecodable key is decoded again on every call.
    if (table) key_cache().insert(key, table);
    return table;
}

std::size_t key_cache_size() {
    return key_cache().size();
}

bool key_cache_holds(const PublicKey32& key) {
    return key_cache().holds(key);
}

bool table_pays(const PublicKey32& key) {
    return key_cache().seen_before(key);
}

// After a digit at position i, scanning resumes at i + 7, so any two nonzero digits are at least
// seven positions apart, and every nonzero digit is odd.
void signed_digits(const std::uint8_t scalar[32], std::int8_t digits[256]) {
    // A fifth word takes the carry that a negative digit near the top pushes up.
    std::uint64_t k[5] = {};
    for (int i = 0; i < 32; ++i) k[i / 8] |= std::uint64_t{scalar[i]} << (8 * (i % 8));
    std::memset(digits, 0, 256);
    constexpr int WIDTH = 7;
    constexpr std::uint64_t WINDOW = (1u << WIDTH) - 1;
    for (int i = 0; i < 256;) {
        const int w = i / 64, b = i % 64;
        if (((k[w] >> b) & 1) == 0) {
            ++i;
            continue;
        }
        // The 7 bits from i become one odd digit: taken as they stand when below 64,
        // otherwise as (bits - 128) with 2^(i+7) added back to what remains.
        std::uint64_t bits = k[w] >> b;
        if (b > 64 - WIDTH) bits |= k[w + 1] << (64 - b);
        bits &= WINDOW;
        k[w] &= ~(WINDOW << b);
        if (b > 64 - WIDTH) k[w + 1] &= ~(WINDOW >> (64 - b));
        int digit = static_cast<int>(bits);
        // For example, bits 1100101 (101) above DIGIT_MAX become 101 - 128 = -27, and 2^(i+7) is
        // added to the remaining scalar so the total is unchanged.
        if (digit > DIGIT_MAX) {
            digit -= 1 << WIDTH;
            // Ripple-carries the added bit: a word that wraps below bit propagates the carry into
            // the next word.
            for (int j = (i + WIDTH) / 64, at = (i + WIDTH) % 64; j < 5; ++j, at = 0) {
                const std::uint64_t bit = std::uint64_t{1} << at;
                k[j] += bit;
                if (k[j] >= bit) break;  // no carry out of this word
            }
        }
        digits[i] = static_cast<std::int8_t>(digit);
        i += WIDTH;
    }
}

Point sum_of_multiples(const OffsetTable& b, const std::int8_t sd[256], const OffsetTable& a,
                       const std::int8_t hd[256]) {
    // Digit i of chunk j stands for 2^i times the table's offset 2^(64 j): one shared run of
    // doublings from the top position down serves all eight chunks.
    int top = OFFSET_BITS - 1;
    // Skips the leading positions where every chunk of both scalars is zero; if all digits are
    // zero, acc stays the identity.
    for (;; --top) {
        bool any = false;
        for (int j = 0; j < OFFSETS; ++j)
            any = any || sd[OFFSET_BITS * j + top] != 0 || hd[OFFSET_BITS * j + top] != 0;
        if (any || top == 0) break;
    }
    Point acc = identity();
    for (int i = top; i >= 0; --i) {
        if (i != top) acc = dbl(acc);
        for (int j = 0; j < OFFSETS; ++j) {
            const int s = sd[OFFSET_BITS * j + i];
            // For odd s, s / 2 is (s - 1) / 2, the entry holding s times the offset: s = -27
            // subtracts entry 13, which is 27 offset.
            if (s > 0) acc = add(acc, b.t[j][s / 2]);
            if (s < 0) acc = sub(acc, b.t[j][-s / 2]);
            const int h = hd[OFFSET_BITS * j + i];
            if (h > 0) acc = add(acc, a.t[j][h / 2]);
            if (h < 0) acc = sub(acc, a.t[j][-h / 2]);
        }
    }
    return acc;
}

bool scalar_canonical(const std::uint8_t s[32]) {
    // L = 2^252 + 27742317777372353535851937790883648493, little-endian.
    static constexpr std::uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                           0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                           0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0x10};
    // Compares from the most significant byte; s equal to L falls through to false, so only s < L
    // passes.
    for (int i = 31; i >= 0; --i)
        if (s[i] != L[i]) return s[i] < L[i];
    return false;
}

bool fast_accepts(const PublicKey32& public_key, ByteView message, const Signature64& sig) {
    const std::uint8_t* r = sig.data();
    const std::uint8_t* s = sig.data() + 32;
    if (!scalar_canonical(s)) return false;
    const std::shared_ptr<const OffsetTable> a = key_table(public_key);
    if (!a) return false;

    ensure_sodium();
    crypto_hash_sha512_state state;
    std::uint8_t digest[64];
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, r, 32);
    crypto_hash_sha512_update(&state, public_key.data(), 32);
    crypto_hash_sha512_update(&state, message.data(), message.size());
    crypto_hash_sha512_final(&state, digest);
    std::uint8_t h[32];
    // h is SHA-512(R || A || M) reduced modulo L, as RFC 8032 defines it.
    crypto_core_ed25519_scalar_reduce(h, digest);

    std::int8_t sd[256], hd[256];
    signed_digits(s, sd);
    signed_digits(h, hd);
    const Point r_check = sum_of_multiples(base_table(), sd, *a, hd);
    std::uint8_t encoded[32];
    encode(encoded, r_check);
    // Comparing encodings rejects any R that is not the canonical encoding of the computed point.
    return std::memcmp(encoded, r, 32) == 0 && !has_small_order(r_check);
}

}  // namespace platform::crypto::ed25519
