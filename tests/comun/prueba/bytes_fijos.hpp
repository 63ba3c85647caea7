#pragma once
// Expected bytes written out by hand from a record's layout, for the tests that pin each
// format: hex with blanks between fields (the blanks mean nothing) and runs of one byte for
// the raw 32- and 64-byte fields. Failures print both sides in hex.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform_record/hex.hpp"
#include "platform_record/record.hpp"

namespace prueba::fijos {

// `n` copies of byte `b`, as hex.
inline std::string x(std::uint8_t b, std::size_t n) {
    return platform::record::hex(std::vector<std::uint8_t>(n, b));
}

inline std::vector<std::uint8_t> h(std::string_view texto) {
    std::string s;
    for (char c : texto)
        if (c != ' ') s += c;
    auto b = platform::record::from_hex(s);
    EXPECT_TRUE(b) << "hex mal escrito: " << texto;
    return b.value_or(std::vector<std::uint8_t>{});
}

template <std::size_t N>
std::array<std::uint8_t, N> lleno(std::uint8_t b) {
    std::array<std::uint8_t, N> a{};
    a.fill(b);
    return a;
}

// Bytes compared as hex, so that a failure shows where they part.
inline void iguales(std::span<const std::uint8_t> obtenido, std::string_view esperado) {
    EXPECT_EQ(platform::record::hex(obtenido), platform::record::hex(h(esperado)));
}

// A record with encode/decode writes exactly the expected bytes, and those bytes read back
// to the record with nothing left over.
template <class T>
void fija(const T& valor, std::string_view esperado) {
    platform::record::Writer w;
    valor.encode(w);
    iguales(w.data(), esperado);
    const auto e = h(esperado);
    platform::record::Reader r(e);
    auto leido = T::decode(r);
    ASSERT_TRUE(leido);
    EXPECT_TRUE(*leido == valor);
    EXPECT_TRUE(r.at_end());
}

}  // namespace prueba::fijos
