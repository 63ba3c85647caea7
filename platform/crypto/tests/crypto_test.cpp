/*
 * Exercises the public platform_crypto interface: Ed25519 keys and the three verifiers, strict
 * URL-safe base64, BLAKE3, key copying and moving, and random_bytes. Most cases build keys,
 * messages and signatures from hex through arr, then set the verifiers against one another.
 * OpenSSL's verdict is the reference: the ordinary check must match it exactly, while the strict
 * check may only accept a subset of what it accepts. The tests share no state.
 */
#include <gtest/gtest.h>

#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"
#include "rfc8032_vectors.hpp"

using namespace platform::crypto;
using platform::record::from_hex;
using platform::record::hex;

namespace {
// Copies the decoded bytes into a zero-filled array, so a decoded value shorter than N leaves the
// tail zero; the vectors supply exactly N bytes.
template <std::size_t N>
std::array<std::uint8_t, N> arr(std::string_view h) {
    auto v = *from_hex(h);
    std::array<std::uint8_t, N> a{};
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}
}  // namespace

TEST(Ed25519, Rfc8032Vectors) {
    for (const auto& c : RFC8032_VECTORS) {
        auto key = Ed25519Key::from_seed(arr<32>(c.seed));
        EXPECT_EQ(hex(key.public_key()), c.public_key) << c.name;
        auto msg = *from_hex(c.message);
        auto sig = key.sign(msg);
        EXPECT_EQ(hex(sig), c.signature) << c.name;
        EXPECT_TRUE(ed25519_verify(key.public_key(), msg, sig));
        EXPECT_TRUE(ed25519_verify_strict(key.public_key(), msg, sig));
        EXPECT_TRUE(ed25519_point_decodes(key.public_key()));
        // Byte 5 lies in R, the first 32 bytes, so one flipped bit there must make both the
        // ordinary and the strict check refuse.
        sig[5] ^= 1;
        EXPECT_FALSE(ed25519_verify(key.public_key(), msg, sig));
        EXPECT_FALSE(ed25519_verify_strict(key.public_key(), msg, sig));
    }
}

TEST(Ed25519, SmallOrderKeyPassesOrdinaryCheckOnly) {
    // The identity point as public key with R = identity and s = 0 satisfies the equation.
    PublicKey32 identity{};
    // Little-endian y = 1 with a clear sign bit; the signature's first half is the same encoding
    // and S stays zero, so the equation holds for any message.
    identity[0] = 1;
    Signature64 sig{};
    sig[0] = 1;
    std::uint8_t msg[] = {'v', 'e', 'l'};
    EXPECT_TRUE(ed25519_point_decodes(identity));
    EXPECT_TRUE(ed25519_verify(identity, msg, sig));
    EXPECT_FALSE(ed25519_verify_strict(identity, msg, sig));
}

TEST(Ed25519, NonPointKeyDoesNotDecode) {
    // y = 2 has no x on the curve.
    PublicKey32 bad{};
    // Only the low byte is set, so the encoded y is 2 and the sign bit is clear.
    bad[0] = 2;
    EXPECT_FALSE(ed25519_point_decodes(bad));
}

TEST(Base64Url, StrictPaddedUrlSafe) {
    std::vector<std::uint8_t> data{0xFB, 0xFF, 0x01};
    // The bits of FB FF 01 split into the 6-bit groups 62, 63, 60, 1, which the URL-safe alphabet
    // writes as '-', '_', '8', 'B'.
    EXPECT_EQ(base64url_encode(data), "-_8B");
    EXPECT_EQ(*base64url_decode("-_8B"), data);
    EXPECT_EQ(base64url_encode(std::vector<std::uint8_t>{0xFB}), "-w==");
    EXPECT_EQ(*base64url_decode("-w=="), std::vector<std::uint8_t>{0xFB});
    EXPECT_EQ(base64url_encode({}), "");
    EXPECT_EQ(base64url_decode(""), std::vector<std::uint8_t>{});
    // In order: the standard alphabet, padding missing, padding short, nonzero leftover bits ('x'
    // leaves 0001 where 'w' leaves 0000), data after padding, padding on a full group, padding
    // alone, and a trailing newline.
    const char* refused[] = {"+/8B", "-w", "-w=", "-x==", "-w==-w==", "-_8B=", "====", "-w==\n"};
    for (auto r : refused) EXPECT_FALSE(base64url_decode(r)) << r;
}

TEST(Blake3, EmptyInput) {
    EXPECT_EQ(hex(blake3(std::string_view(""))),
              "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    Blake3 h;
    // An empty update must leave the hasher as it was constructed.
    h.update({});
    EXPECT_EQ(h.finalize(), blake3(std::string_view("")));
}

TEST(Blake3, IncrementalMatchesOneShotAcrossChunkBoundaries) {
    // 31744 bytes is 31 full 1024-byte chunks; the piece sizes sit on and beside the 64-byte block
    // and the chunk size, so updates split blocks and chunks in every way.
    std::vector<std::uint8_t> data(31744);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t piece : {1u, 63u, 64u, 1023u, 1024u, 1025u, 4096u}) {
        Blake3 h;
        for (std::size_t at = 0; at < data.size(); at += piece)
            h.update(ByteView(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(h.finalize(), blake3(data)) << piece;
    }
}

TEST(Ed25519, NonCanonicalEncodingsAreNoKeysThoughOpenSslTakesThem) {
    // The identity point written with y = p + 1 (not reduced), and with the sign bit of a zero
    // x set. OpenSSL decodes both and accepts R = identity, s = 0 for any message; RFC 8032's
    // decoding refuses both, and so does the check the system's signatures go through.
    PublicKey32 unreduced;
    unreduced.fill(0xFF);
    unreduced[0] = 0xEE;
    unreduced[31] = 0x7F;
    PublicKey32 signed_zero_x{};
    signed_zero_x[0] = 1;
    signed_zero_x[31] = 0x80;
    Signature64 sig{};
    sig[0] = 1;
    const std::uint8_t msg[] = {1, 2, 3};
    for (const auto& key : {unreduced, signed_zero_x}) {
        EXPECT_FALSE(ed25519_point_decodes(key)) << hex(key);
        EXPECT_TRUE(ed25519_verify_openssl(key, msg, sig)) << hex(key);
        EXPECT_FALSE(ed25519_verify_strict(key, msg, sig)) << hex(key);
        // Both encodings must be refused by the strict check and by ed25519_check, even though
        // OpenSSL accepts them.
        EXPECT_EQ(ed25519_check(key, msg, sig), Ed25519Verdict::KeyNotAPoint) << hex(key);
    }
}

TEST(Ed25519, CopiesAndMovesSignAlike) {
    Seed32 seed;
    seed.fill(0x42);
    const auto key = Ed25519Key::from_seed(seed);
    const std::uint8_t msg[] = {'a'};
    const auto expected = key.sign(msg);
    // Copy construction, move construction, copy assignment and move assignment must each keep the
    // same secret; Ed25519 signing is deterministic, so the signatures must match byte for byte.
    auto copy = key;
    EXPECT_EQ(copy.sign(msg), expected);
    auto moved = std::move(copy);
    EXPECT_EQ(moved.sign(msg), expected);
    EXPECT_EQ(moved.public_key(), key.public_key());
    Ed25519Key assigned = Ed25519Key::from_seed(Seed32{});
    assigned = key;
    EXPECT_EQ(assigned.sign(msg), expected);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.sign(msg), expected);
}

TEST(Random, FillsWhatIsAskedAndNothingForAnEmptySpan) {
    // An empty span must be accepted and left alone.
    random_bytes({});
    std::array<std::uint8_t, 32> a{}, b{};
    random_bytes(a);
    random_bytes(b);
    EXPECT_NE(a, b);  // 2^-256 to fail by chance
    EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
}

// The ordinary check answers valid signatures through libsodium and the rest through OpenSSL;
// on every kind of input it must accept exactly what OpenSSL alone accepts.
TEST(Ed25519, OrdinaryCheckAcceptsExactlyWhatOpenSslAccepts) {
    struct Caso {
        std::string nombre;
        PublicKey32 key;
        std::vector<std::uint8_t> msg;
        Signature64 sig;
    };
    std::vector<Caso> casos;
    for (const auto& c : RFC8032_VECTORS) {
        auto key = Ed25519Key::from_seed(arr<32>(c.seed));
        auto msg = *from_hex(c.message);
        const Signature64 sig = arr<64>(c.signature);
        casos.push_back({std::string(c.name) + " válida", key.public_key(), msg, sig});
        auto otro = msg;
        otro.push_back(0);
        casos.push_back({std::string(c.name) + " otro mensaje", key.public_key(), otro, sig});
        // s + L: the same point equation, but a non-canonical scalar.
        Signature64 s_mas_l = sig;
        static constexpr std::uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                               0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                               0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0x10};
        // Adds the bytes named L to S as little-endian numbers with a byte-wise carry; S is below
        // 2^253 and L's top byte is 0x10, so the sum fits in 32 bytes and the last carry is zero.
        unsigned acarreo = 0;
        for (int i = 0; i < 32; ++i) {
            const unsigned v = s_mas_l[32 + i] + L[i] + acarreo;
            s_mas_l[32 + i] = static_cast<std::uint8_t>(v);
            acarreo = v >> 8;
        }
        casos.push_back({std::string(c.name) + " s+L", key.public_key(), msg, s_mas_l});
    }
    // Small-order and unusual key encodings with R = identity, s = 0.
    Signature64 cero{};
    cero[0] = 1;
    PublicKey32 identidad{};
    identidad[0] = 1;
    PublicKey32 sin_reducir;
    sin_reducir.fill(0xFF);
    sin_reducir[0] = 0xEE;
    sin_reducir[31] = 0x7F;
    PublicKey32 x_cero_con_signo = identidad;
    x_cero_con_signo[31] = 0x80;
    PublicKey32 menos_uno{};  // (0, -1): order 2
    menos_uno.fill(0xFF);
    menos_uno[0] = 0xEC;
    menos_uno[31] = 0x7F;
    PublicKey32 no_punto{};
    no_punto[0] = 2;
    // Each unusual key gets the same signature, R equal to the identity encoding and S zero, over
    // the message "vel".
    for (const auto& [nombre, k] : {std::pair{"identidad", identidad},
                                    {"sin reducir", sin_reducir},
                                    {"x cero con signo", x_cero_con_signo},
                                    {"orden 2", menos_uno},
                                    {"no es punto", no_punto}})
        casos.push_back({nombre, k, {'v', 'e', 'l'}, cero});
    // Forgeries: random signatures under real keys, and real signatures under other keys.
    for (std::uint8_t i = 0; i < 32; ++i) {
        Seed32 seed{};
        seed.fill(i);
        auto key = Ed25519Key::from_seed(seed);
        std::vector<std::uint8_t> msg = {i, 1, 2};
        Signature64 azar;
        random_bytes(azar);
        casos.push_back({"azar " + std::to_string(i), key.public_key(), msg, azar});
        // Flipping the low bit of seed byte 0 derives a different key, so the case checks a
        // genuine signature under the wrong public key.
        seed[0] ^= 1;
        casos.push_back({"otra llave " + std::to_string(i),
                         Ed25519Key::from_seed(seed).public_key(), msg, key.sign(msg)});
    }
    int validas = 0;
    for (const auto& c : casos) {
        // OpenSSL's answer is the reference: the ordinary check must equal it, and a strict
        // acceptance must be one OpenSSL shares.
        const bool openssl = ed25519_verify_openssl(c.key, c.msg, c.sig);
        EXPECT_EQ(ed25519_verify(c.key, c.msg, c.sig), openssl) << c.nombre;
        if (ed25519_verify_strict(c.key, c.msg, c.sig)) {
            EXPECT_TRUE(openssl) << c.nombre;
        }
        validas += openssl;
    }
    // The table holds both sides of the question: the RFC vectors and the small-order keys.
    EXPECT_GE(validas, static_cast<int>(std::size(RFC8032_VECTORS)) + 3);
}
