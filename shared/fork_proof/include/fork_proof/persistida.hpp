#pragma once
// A signed log entry as the book's state and the desk's state keep it on disk: the same four
// values in the file's field order (seq as a varint, prev raw, the payload with its length,
// the 64-byte signature raw with no length).
#include <array>
#include <cstdint>

#include "fork_proof/fork_proof.hpp"
#include "platform_record/record.hpp"

namespace fork_proof {

struct EntradaPersistida {
    std::uint64_t seq = 0;
    Hash32 prev{};
    Bytes datos;
    Firma64 firma{};

    static EntradaPersistida desde(const EntradaFirmada& e);
    EntradaFirmada entrada() const&;
    EntradaFirmada entrada() &&;

    bool operator==(const EntradaPersistida&) const = default;
    void encode(platform::record::Writer& w) const;
    static platform::record::Result<EntradaPersistida, platform::record::DecodeError> decode(
        platform::record::Reader& r);

    // seq, prev, an empty payload and the signature: the least an entry takes on disk.
    static constexpr std::size_t MIN_BYTES = 1 + 32 + 1 + 64;
};

}  // namespace fork_proof
