#pragma once
// The fast path in front of the ordinary Ed25519 check. It only ever accepts, and only a
// signature libsodium's strict check accepts too; anything else goes on to the full checks.
//
// R' = [S]B - [h]A is summed with tables made once: for the base point per process and for
// each public key on first use (kept in a small cache, since the system verifies many
// signatures by the same few keys). Each table holds a point at four offsets, P, 2^64 P,
// 2^128 P and 2^192 P, with their odd multiples, so that the two 253-bit scalars split into
// eight 64-bit chunks summed together with only 64 doublings.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ed25519_point.hpp"
#include "platform_crypto/crypto.hpp"

namespace platform::crypto::ed25519 {

// Signed digits are odd and within +-63: the multiples 1, 3, ..., 63 of each offset.
inline constexpr int DIGIT_MAX = 63;
inline constexpr int MULTIPLES = (DIGIT_MAX + 1) / 2;
inline constexpr int OFFSETS = 4;
inline constexpr int OFFSET_BITS = 64;

struct OffsetTable {
    // t[j][k] = (2k + 1) 2^(64 j) P
    Affine t[OFFSETS][MULTIPLES];
};

std::unique_ptr<const OffsetTable> make_offset_table(const Point& p);
const OffsetTable& base_table();

// The table of -A for a public key: empty unless the key is a canonical encoding of a point
// that is not of small order. Built anew on every call.
std::shared_ptr<const OffsetTable> build_key_table(const PublicKey32& key);

// The same through the bounded, thread-safe cache of recently used keys; a key that fails
// the checks is never kept.
inline constexpr std::size_t KEY_CACHE_CAPACITY = 64;
std::shared_ptr<const OffsetTable> key_table(const PublicKey32& key);
std::size_t key_cache_size();
bool key_cache_holds(const PublicKey32& key);

// Whether a table for the key pays: true once the key comes back (or its table is kept), so
// that a key met only once costs one plain check, not a table as well. Remembers up to
// SEEN_KEYS keys met once.
inline constexpr std::size_t SEEN_KEYS = 4 * KEY_CACHE_CAPACITY;
bool table_pays(const PublicKey32& key);

// A scalar below 2^253 as digits at positions 0..255: scalar = sum digits[i] 2^i, each digit
// zero or odd within +-DIGIT_MAX, and at most one nonzero among any 7 neighbours.
void signed_digits(const std::uint8_t scalar[32], std::int8_t digits[256]);

// sum_i (sd[i] 2^i) of the table's point b plus (hd[i] 2^i) of a's point.
Point sum_of_multiples(const OffsetTable& b, const std::int8_t sd[256], const OffsetTable& a,
                       const std::int8_t hd[256]);

// True when S < L.
bool scalar_canonical(const std::uint8_t s[32]);

// True only for a signature the strict check accepts: S canonical, the key canonical and
// not of small order, R' = [S]B - [SHA-512(R || A || M) mod L]A not of small order and
// encoded exactly as the signature's R.
bool fast_accepts(const PublicKey32& public_key, ByteView message, const Signature64& sig);

}  // namespace platform::crypto::ed25519
