#include "platform_crypto/crypto.hpp"

#include <blake3.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ed25519_point.hpp"
#include "ed25519_precomputed.hpp"
#include "internal.hpp"

namespace platform::crypto {

void ensure_sodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort();  // no random source: nothing can be trusted
    });
}

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

EVP_PKEY* make_private(const Seed32& seed) {
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
}

}  // namespace

Hash32 blake3(ByteView data) {
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, data.data(), data.size());
    Hash32 out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

struct Blake3::State {
    blake3_hasher h;
};

Blake3::Blake3() : s_(std::make_unique<State>()) {
    blake3_hasher_init(&s_->h);
}
Blake3::~Blake3() = default;
void Blake3::update(ByteView data) {
    blake3_hasher_update(&s_->h, data.data(), data.size());
}
Hash32 Blake3::finalize() const {
    Hash32 out;
    blake3_hasher_finalize(&s_->h, out.data(), out.size());
    return out;
}

Ed25519Key Ed25519Key::from_seed(const Seed32& seed) {
    Ed25519Key k;
    k.seed_ = seed;
    EVP_PKEY* pkey = make_private(seed);
    if (pkey == nullptr) std::abort();  // only on allocation failure: every seed is valid
    std::size_t len = k.public_.size();
    if (EVP_PKEY_get_raw_public_key(pkey, k.public_.data(), &len) != 1 || len != 32) std::abort();
    k.pkey_ = pkey;
    return k;
}

Ed25519Key::~Ed25519Key() {
    wipe(seed_.data(), seed_.size());
    EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_));  // OpenSSL clears its private copy on free
}

Ed25519Key::Ed25519Key(Ed25519Key&& o) noexcept
    : seed_(o.seed_), public_(o.public_), pkey_(o.pkey_) {
    wipe(o.seed_.data(), o.seed_.size());
    o.pkey_ = nullptr;
}

Ed25519Key& Ed25519Key::operator=(Ed25519Key&& o) noexcept {
    if (this != &o) {
        EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_));
        seed_ = o.seed_;
        public_ = o.public_;
        pkey_ = o.pkey_;
        wipe(o.seed_.data(), o.seed_.size());
        o.pkey_ = nullptr;
    }
    return *this;
}

Ed25519Key::Ed25519Key(const Ed25519Key& o) : seed_(o.seed_), public_(o.public_) {
    pkey_ = make_private(seed_);
    if (pkey_ == nullptr) std::abort();
}

Ed25519Key& Ed25519Key::operator=(const Ed25519Key& o) {
    if (this != &o) *this = Ed25519Key(o);
    return *this;
}

Signature64 Ed25519Key::sign(ByteView message) const {
    Signature64 sig{};
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    std::size_t len = sig.size();
    if (!ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(pkey_)) !=
            1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 ||
        len != 64)
        std::abort();  // signing with a valid key fails only when memory runs out
    return sig;
}

bool ed25519_point_decodes(const PublicKey32& public_key) {
    return ed25519::decode(public_key.data()).has_value();
}

namespace {

// The precomputed path accepts only what libsodium accepts and is fastest for keys that come
// back, so it waits for a key's second check.
bool fast_path_accepts(const PublicKey32& public_key, ByteView message, const Signature64& sig) {
    return ed25519::table_pays(public_key) && ed25519::fast_accepts(public_key, message, sig);
}

// Whatever libsodium accepts, OpenSSL accepts too (libsodium only adds refusals), so the
// faster check answers every valid signature and OpenSSL is asked only about the rest.
bool full_checks_accept(const PublicKey32& public_key, ByteView message, const Signature64& sig) {
    return ed25519_verify_strict(public_key, message, sig) ||
           ed25519_verify_openssl(public_key, message, sig);
}

}  // namespace

bool ed25519_verify(const PublicKey32& public_key, ByteView message, const Signature64& sig) {
    return fast_path_accepts(public_key, message, sig) ||
           full_checks_accept(public_key, message, sig);
}

Ed25519Verdict ed25519_check(const PublicKey32& public_key, ByteView message,
                             const Signature64& sig) {
    // The fast path takes only canonical keys of points, so its yes needs no decoding first;
    // OpenSSL never sees a key that does not decode (it would take y >= p, or x = 0 with the
    // sign bit set, and accept S = 0 with R the identity for them).
    if (fast_path_accepts(public_key, message, sig)) return Ed25519Verdict::Valid;
    if (!ed25519_point_decodes(public_key)) return Ed25519Verdict::KeyNotAPoint;
    return full_checks_accept(public_key, message, sig) ? Ed25519Verdict::Valid
                                                        : Ed25519Verdict::BadSignature;
}

bool ed25519_verify_openssl(const PublicKey32& public_key, ByteView message,
                            const Signature64& sig) {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

bool ed25519_verify_strict(const PublicKey32& public_key, ByteView message,
                           const Signature64& sig) {
    ensure_sodium();
    return crypto_sign_verify_detached(sig.data(), message.data(), message.size(),
                                       public_key.data()) == 0;
}

std::string base64url_encode(ByteView data) {
    ensure_sodium();
    const int variant = sodium_base64_VARIANT_URLSAFE;
    std::string out(sodium_base64_ENCODED_LEN(data.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), data.data(), data.size(), variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
    ensure_sodium();
    if (text.size() % 4 != 0) return std::nullopt;  // padded form only
    // libsodium wants a real output buffer even when there is nothing to decode.
    if (text.empty()) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_URLSAFE) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

void random_bytes(std::span<std::uint8_t> out) {
    if (out.empty()) return;  // an empty span may have no buffer, which libsodium refuses
    ensure_sodium();
    randombytes_buf(out.data(), out.size());
}

void wipe(void* data, std::size_t size) {
    ensure_sodium();
    sodium_memzero(data, size);
}

}  // namespace platform::crypto
