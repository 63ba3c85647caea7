#pragma once
// Small text helpers of the ledger's readers and diagnostics.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform_record/citar.hpp"

namespace dastrel_core {

// How diagnostics quote what a user typed.
using platform::record::citar;

// Without ASCII white space at both ends.
std::string_view recortar(std::string_view texto);

// The first 32 bytes of a text, zero-padded: fixed public sample seeds written readably.
constexpr std::array<std::uint8_t, 32> bytes32_de_texto(std::string_view texto) {
    std::array<std::uint8_t, 32> s{};
    for (std::size_t i = 0; i < s.size() && i < texto.size(); ++i)
        s[i] = static_cast<std::uint8_t>(texto[i]);
    return s;
}

}  // namespace dastrel_core
