#include <gtest/gtest.h>

#include "dastrel_core/merkle.hpp"
#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"

using namespace dastrel_core::merkle;

namespace {

Hash32 valor(std::size_t i) {
    Hash32 h{};
    h[0] = static_cast<std::uint8_t>(i);
    h[31] = 0xA5;
    return h;
}

std::vector<Hash32> valores(std::size_t n) {
    std::vector<Hash32> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(valor(i));
    return v;
}

}  // namespace

TEST(Merkle, SmallTrees) {
    EXPECT_EQ(raiz_merkle({}), Hash32{});
    Hash32 a = valor(1), b = valor(2), c = valor(3);
    std::uint8_t hoja[33] = {0};
    std::copy(a.begin(), a.end(), hoja + 1);
    EXPECT_EQ(hash_hoja(a), platform::crypto::blake3(platform::crypto::ByteView(hoja, 33)));
    std::vector<Hash32> uno = {a};
    EXPECT_EQ(raiz_merkle(uno), hash_hoja(a));
    EXPECT_EQ(prueba_inclusion(uno, 0), PruebaInclusion{});
    EXPECT_FALSE(prueba_inclusion(uno, 1));

    std::vector<Hash32> tres = {a, b, c};
    const Hash32 ab = hash_nodo(hash_hoja(a), hash_hoja(b));
    EXPECT_EQ(raiz_merkle(tres), hash_nodo(ab, hash_nodo(hash_hoja(c), hash_hoja(c))));
    const PruebaInclusion esperada = {{hash_hoja(c), true}, {ab, false}};
    EXPECT_EQ(prueba_inclusion(tres, 2), esperada);
    EXPECT_FALSE(prueba_inclusion(tres, 3));

    // The node rule checked apart from hash_nodo: BLAKE3 of 0x01 ‖ left ‖ right, built here by
    // hand, and the root as a second BLAKE3 implementation computed it.
    auto nodo_a_mano = [](const Hash32& l, const Hash32& r) {
        std::uint8_t nodo[65] = {0x01};
        std::copy(l.begin(), l.end(), nodo + 1);
        std::copy(r.begin(), r.end(), nodo + 33);
        return platform::crypto::blake3(platform::crypto::ByteView(nodo, 65));
    };
    const Hash32 raiz_a_mano = nodo_a_mano(nodo_a_mano(hash_hoja(a), hash_hoja(b)),
                                           nodo_a_mano(hash_hoja(c), hash_hoja(c)));
    EXPECT_EQ(raiz_merkle(tres), raiz_a_mano);
    EXPECT_EQ(platform::record::hex(raiz_merkle(tres)),
              "f76e5378f7bae5b3a1665d367060f3b79b8983f959e61ca1c79f7167928f1190");
    EXPECT_EQ(platform::record::hex(hash_hoja(a)),
              "56f9bfac40f45f8e307ad41a010ef4d1fb4fb31250e64c2ea40ea33b56a1c7d2");
    EXPECT_EQ(recomputar_raiz(c, esperada), raiz_a_mano);
}

TEST(Merkle, EveryProofOfEveryTreeUpTo40AndEveryBitFlipFails) {
    for (std::size_t n = 1; n <= 40; ++n) {
        const auto v = valores(n);
        const Hash32 raiz = raiz_merkle(v);
        for (std::size_t i = 0; i < n; ++i) {
            auto p = prueba_inclusion(v, i);
            ASSERT_TRUE(p) << n << " " << i;
            ASSERT_EQ(recomputar_raiz(v[i], *p), raiz) << n << " " << i;

            Hash32 corriente = hash_hoja(v[i]);
            for (std::size_t s = 0; s < p->size(); ++s) {
                for (std::size_t bit = 0; bit < 256; ++bit) {
                    PruebaInclusion q = *p;
                    q[s].hermano[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
                    ASSERT_NE(recomputar_raiz(v[i], q), raiz) << n << " " << i << " " << s;
                }
                PruebaInclusion q = *p;
                q[s].izquierda = !q[s].izquierda;
                // A self-paired node has equal inputs: swapping its sides changes nothing.
                if ((*p)[s].hermano != corriente) {
                    ASSERT_NE(recomputar_raiz(v[i], q), raiz) << n << " " << i << " " << s;
                }
                const auto& paso = (*p)[s];
                corriente = paso.izquierda ? hash_nodo(corriente, paso.hermano)
                                           : hash_nodo(paso.hermano, corriente);
            }
            for (std::size_t bit = 0; bit < 256; ++bit) {
                Hash32 hoja = v[i];
                hoja[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
                ASSERT_NE(recomputar_raiz(hoja, *p), raiz);
                Hash32 otra = raiz;
                otra[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
                ASSERT_NE(recomputar_raiz(v[i], *p), otra);
            }
        }
    }
}

TEST(Merkle, StepEncoding) {
    PasoMerkle p{valor(7), true};
    platform::record::Writer w;
    encode(w, PruebaInclusion{p});
    ASSERT_EQ(w.data().size(), 1u + 33u);
    EXPECT_EQ(w.data()[33], 1);
    {
        platform::record::Reader r(w.data());
        auto d = decode_prueba(r);
        ASSERT_TRUE(d);
        EXPECT_EQ(*d, PruebaInclusion{p});
    }
    auto malo = w.data();
    malo[33] = 2;
    platform::record::Reader r(malo);
    EXPECT_FALSE(decode_prueba(r));
}
