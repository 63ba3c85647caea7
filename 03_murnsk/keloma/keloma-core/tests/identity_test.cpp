#include <gtest/gtest.h>

#include <sstream>

#include "keloma_core/error.hpp"
#include "keloma_core/identity.hpp"
#include "platform_crypto/crypto.hpp"
#include "rfc8032_vectors.hpp"
#include "support.hpp"

using namespace keloma_core;
using namespace keloma_core::identity;
using keloma_test::arr;
using platform::record::from_hex;
using platform::record::hex;

namespace {

TEST(Keypair, Rfc8032VectorsThroughBothChecks) {
    for (const auto& c : RFC8032_VECTORS) {
        const auto kp = Keypair::from_seed(arr<32>(c.seed));
        EXPECT_EQ(hex(kp.public_key()), c.public_key) << c.name;
        const auto msg = *from_hex(c.message);
        const auto sig = kp.sign(msg);
        EXPECT_EQ(hex(sig), c.signature) << c.name;
        EXPECT_TRUE(verify_signature(kp.public_key(), msg, sig)) << c.name;
        EXPECT_TRUE(platform::crypto::ed25519_verify_strict(kp.public_key(), msg, sig)) << c.name;
    }
    EXPECT_EQ(from_hex(RFC8032_VECTORS[3].message)->size(), 1023u);
}

TEST(Keypair, IdentityIdIsTheHashOfThePublicKeyEverywhere) {
    const auto kp = keloma_test::pair(3);
    const Identity record{IdentityKind::Oficial, kp.public_key(), "ana"};
    EXPECT_EQ(kp.identity_id(), IdentityId::from_public_key(kp.public_key()));
    EXPECT_EQ(record.id(), kp.identity_id());
    EXPECT_EQ(kp.identity_id().bytes, platform::crypto::blake3(kp.public_key()));
}

TEST(Keypair, DeterministicAndEmptyMessage) {
    const auto kp = keloma_test::pair(0);  // the all-zero seed is a key pair like any other
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(kp.sign(empty), kp.sign(empty));
    EXPECT_TRUE(verify_signature(kp.public_key(), empty, kp.sign(empty)));
    const auto copy = kp;
    EXPECT_EQ(copy.sign(keloma_test::bytes("x")), kp.sign(keloma_test::bytes("x")));
}

TEST(VerifySignature, WrongMessageOrAnyFlippedBitIsInvalidSignature) {
    const auto kp = keloma_test::pair(9);
    const auto msg = keloma_test::bytes("acta");
    const auto sig = kp.sign(msg);
    auto r = verify_signature(kp.public_key(), keloma_test::bytes("actas"), sig);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), KelomaError::InvalidSignature);
    for (std::size_t bit = 0; bit < 512; ++bit) {
        auto bad = sig;
        bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        auto v = verify_signature(kp.public_key(), msg, bad);
        ASSERT_FALSE(v) << bit;
        EXPECT_EQ(v.error(), KelomaError::InvalidSignature) << bit;
    }
}

TEST(VerifySignature, NonPointKeyIsInvalidPublicKeyWhateverTheSignature) {
    PublicKey32 bad{};
    bad[0] = 2;  // y = 2 has no x on the curve
    const auto kp = keloma_test::pair(1);
    const auto msg = keloma_test::bytes("m");
    for (const auto& sig : {kp.sign(msg), Signature64{}}) {
        auto r = verify_signature(bad, msg, sig);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), KelomaError::InvalidPublicKey);
    }
}

TEST(VerifySignature, SmallOrderKeyPassesOrdinaryCheckButNotStrict) {
    // The identity point as key, R = identity and s = 0: valid by the ordinary equation.
    PublicKey32 identity_point{};
    identity_point[0] = 1;
    Signature64 sig{};
    sig[0] = 1;
    const auto msg = keloma_test::bytes("cualquier mensaje");
    EXPECT_TRUE(verify_signature(identity_point, msg, sig));
    EXPECT_FALSE(platform::crypto::ed25519_verify_strict(identity_point, msg, sig));
}

TEST(VerifySignature, EncodingsThatDoNotDecodeAreInvalidPublicKeyForAnyMessage) {
    // Every y at or above p (p + 0 ... p + 18, that is 2^255 - 19 ... 2^255 - 1, with either
    // sign bit), and the two points with x = 0 (y = 1 and y = -1) with the sign bit set. Each
    // names a point once reduced, or none, so OpenSSL takes some of them; R = identity with
    // S = 0 satisfies its equation for the identity and, for an even hash, for (0, -1).
    struct Caso {
        std::string nombre;
        PublicKey32 clave;
    };
    std::vector<Caso> casos;
    for (int v = 0; v <= 18; ++v) {
        for (std::uint8_t signo : {0x00, 0x80}) {
            PublicKey32 k;
            k.fill(0xFF);
            k[0] = static_cast<std::uint8_t>(0xED + v);
            k[31] = static_cast<std::uint8_t>(0x7F | signo);
            casos.push_back({"y = p + " + std::to_string(v) + (signo ? ", signo" : ""), k});
        }
    }
    PublicKey32 identidad_con_signo{};
    identidad_con_signo[0] = 1;
    identidad_con_signo[31] = 0x80;
    casos.push_back({"identidad con signo", identidad_con_signo});
    PublicKey32 menos_uno_con_signo;
    menos_uno_con_signo.fill(0xFF);
    menos_uno_con_signo[0] = 0xEC;  // y = p - 1
    casos.push_back({"(0, -1) con signo", menos_uno_con_signo});

    Signature64 identidad_y_cero{};
    identidad_y_cero[0] = 1;
    const auto kp = keloma_test::pair(3);
    std::size_t openssl_acepta = 0;
    for (const auto& c : casos) {
        for (const char* m : {"", "acta", "cualquier mensaje", "otro mensaje más"}) {
            const auto msg = keloma_test::bytes(m);
            for (const auto& firma : {identidad_y_cero, kp.sign(msg), Signature64{}}) {
                openssl_acepta += platform::crypto::ed25519_verify_openssl(c.clave, msg, firma);
                const auto r = verify_signature(c.clave, msg, firma);
                ASSERT_FALSE(r) << c.nombre << " · " << m;
                EXPECT_EQ(r.error(), KelomaError::InvalidPublicKey) << c.nombre << " · " << m;
            }
        }
    }
    // The table holds keys that OpenSSL does take: the refusal is ours.
    EXPECT_GT(openssl_acepta, 0u);
}

TEST(VerifySignature, ForKeysThatDecodeTheOrdinaryCheckAcceptsWhatOpenSslAccepts) {
    // Canonical small-order keys (the identity, (0, -1), the points of order 4 and 8) and
    // ordinary ones, with R = identity and S = 0, a real signature and a tampered one: the
    // verdict is OpenSSL's, and a refusal names the signature, never the key.
    std::vector<PublicKey32> claves;
    PublicKey32 k{};
    k[0] = 1;  // identity
    claves.push_back(k);
    k.fill(0xFF);
    k[0] = 0xEC;
    k[31] = 0x7F;  // (0, -1)
    claves.push_back(k);
    k.fill(0);
    claves.push_back(k);  // y = 0: (sqrt(-1), 0), order 4
    k[31] = 0x80;
    claves.push_back(k);  // its negation
    for (std::uint8_t s : {1, 2, 3}) claves.push_back(keloma_test::pair(s).public_key());
    Signature64 identidad_y_cero{};
    identidad_y_cero[0] = 1;
    std::size_t aceptadas = 0;
    for (const auto& clave : claves) {
        ASSERT_TRUE(platform::crypto::ed25519_point_decodes(clave)) << hex(clave);
        for (const char* m : {"", "acta", "b", "c", "d"}) {
            const auto msg = keloma_test::bytes(m);
            auto firma_real = keloma_test::pair(1).sign(msg);
            auto alterada = firma_real;
            alterada[7] ^= 4;
            for (const auto& firma : {identidad_y_cero, firma_real, alterada}) {
                const bool openssl = platform::crypto::ed25519_verify_openssl(clave, msg, firma);
                const auto r = verify_signature(clave, msg, firma);
                EXPECT_EQ(r.has_value(), openssl) << hex(clave) << " · " << m;
                if (!r) {
                    EXPECT_EQ(r.error(), KelomaError::InvalidSignature) << hex(clave);
                }
                aceptadas += openssl;
            }
        }
    }
    EXPECT_GT(aceptadas, 5u);
}

TEST(Display, IdentityIdIsTwelveHexDigitsAndEllipsis) {
    IdentityId id;
    for (std::size_t i = 0; i < 32; ++i) id.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(to_string(id), "a0a1a2a3a4a5…");
    std::ostringstream os;
    os << IdentityId{} << " " << KelomaError::InvalidSignature;
    EXPECT_EQ(os.str(), "000000000000… firma inválida: no corresponde al mensaje y la clave");
    EXPECT_EQ(to_string(KelomaError::InvalidPublicKey), "clave pública ed25519 inválida");
    EXPECT_EQ(to_string(KelomaError::AttesterMismatch),
              "el atestador declarado no corresponde a su clave pública");
}

TEST(Display, IdentityIdOrderIsBytewise) {
    IdentityId a, b;
    a.bytes[0] = 1;
    b.bytes[31] = 0xFF;
    EXPECT_LT(b, a);
    EXPECT_NE(a, b);
}

std::vector<std::uint8_t> encoded(const Identity& id) {
    platform::record::Writer w;
    id.encode(w);
    return w.take();
}

TEST(IdentityRecord, RoundTripAndLayout) {
    const Identity id{IdentityKind::Servicio, keloma_test::pair(4).public_key(), "Ñandú"};
    const auto enc = encoded(id);
    ASSERT_EQ(enc.size(), 1u + 32 + 1 + 7);
    EXPECT_EQ(enc[0], 3);
    EXPECT_EQ(enc[33], 7);
    platform::record::Reader r(enc);
    EXPECT_EQ(*Identity::decode(r), id);

    const Identity empty{IdentityKind::Persona, {}, ""};
    const auto enc_empty = encoded(empty);
    platform::record::Reader r2(enc_empty);
    EXPECT_EQ(*Identity::decode(r2), empty);
}

TEST(IdentityRecord, RefusesKindAbove3AndNonUtf8Label) {
    auto enc = encoded(Identity{IdentityKind::Persona, {}, "ab"});
    enc[0] = 4;
    platform::record::Reader r(enc);
    EXPECT_EQ(Identity::decode(r).error(), platform::record::DecodeError::InvalidEnum);
    enc[0] = 0;
    enc[34] = 0xC3;  // a lead byte without its continuation
    platform::record::Reader r2(enc);
    EXPECT_EQ(Identity::decode(r2).error(), platform::record::DecodeError::InvalidUtf8);
}

TEST(IdentityRecord, EveryPrefixRefusedAndRandomBytesNeverCrash) {
    const auto enc = encoded(
        Identity{IdentityKind::Comunidad, keloma_test::pair(5).public_key(), "vastry del río"});
    auto decode = [](platform::record::Reader& r) { return Identity::decode(r).has_value(); };
    keloma_test::expect_prefixes_refused(enc, decode);
    keloma_test::feed_random(enc, decode);
}

}  // namespace
