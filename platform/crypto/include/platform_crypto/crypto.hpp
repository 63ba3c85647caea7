#pragma once
// BLAKE3, Ed25519 (ordinary and strict checks), URL-safe base64, randomness and wiping.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

using Hash32 = std::array<std::uint8_t, 32>;
using Seed32 = std::array<std::uint8_t, 32>;
using PublicKey32 = std::array<std::uint8_t, 32>;
using Signature64 = std::array<std::uint8_t, 64>;
using ByteView = std::span<const std::uint8_t>;

// BLAKE3, unkeyed, 32-byte output.
Hash32 blake3(ByteView data);
inline Hash32 blake3(std::string_view s) {
    return blake3(ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// Incremental BLAKE3 for data that arrives in pieces.
class Blake3 {
  public:
    Blake3();
    ~Blake3();
    Blake3(const Blake3&) = delete;
    Blake3& operator=(const Blake3&) = delete;
    void update(ByteView data);
    Hash32 finalize() const;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

// An Ed25519 signing key from a 32-byte seed (RFC 8032 key generation, no hashing before it).
// The seed is wiped from memory when the key is dropped.
class Ed25519Key {
  public:
    static Ed25519Key from_seed(const Seed32& seed);
    ~Ed25519Key();
    Ed25519Key(Ed25519Key&&) noexcept;
    Ed25519Key& operator=(Ed25519Key&&) noexcept;
    Ed25519Key(const Ed25519Key& other);
    Ed25519Key& operator=(const Ed25519Key& other);

    const PublicKey32& public_key() const { return public_; }
    const Seed32& seed() const { return seed_; }
    // Pure Ed25519, deterministic.
    Signature64 sign(ByteView message) const;

  private:
    Ed25519Key() = default;
    Seed32 seed_{};
    PublicKey32 public_{};
    void* pkey_ = nullptr;  // EVP_PKEY*, kept so that signing does not rebuild the key
};

// RFC 8032 decoding of a public key: true when y is below p, x exists, and x is not zero with
// the sign bit set. The other encodings of the same points are not keys.
bool ed25519_point_decodes(const PublicKey32& public_key);

// Ordinary RFC 8032 verification: accepts small-order keys. Accepts exactly what
// ed25519_verify_openssl accepts.
bool ed25519_verify(const PublicKey32& public_key, ByteView message, const Signature64& sig);

// The ordinary check as a signature check of the system answers it: a key that does not
// decode is refused before the signature is looked at, then ed25519_verify decides.
enum class Ed25519Verdict { Valid, KeyNotAPoint, BadSignature };
Ed25519Verdict ed25519_check(const PublicKey32& public_key, ByteView message,
                             const Signature64& sig);

// OpenSSL's verification alone: the set of signatures the ordinary check must accept.
bool ed25519_verify_openssl(const PublicKey32& public_key, ByteView message,
                            const Signature64& sig);

// Strict verification: also refuses small-order keys and non-canonical scalars.
bool ed25519_verify_strict(const PublicKey32& public_key, ByteView message, const Signature64& sig);

// URL-safe base64 with padding. Decoding is strict: no '+' or '/', canonical padding only,
// zero trailing bits.
std::string base64url_encode(ByteView data);
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

// Bytes from the system's cryptographic random source.
void random_bytes(std::span<std::uint8_t> out);

// Overwrites memory with zeros in a way the compiler keeps.
void wipe(void* data, std::size_t size);

}  // namespace platform::crypto
