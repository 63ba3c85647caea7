#pragma once
// Scene fingerprints: one 64-bit value for a whole scene, so that the runtime can tell an
// unchanged frame and skip it, and one value per stream, to report which part changed.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform_vector/encoding.hpp"
#include "platform_vector/scene.hpp"

namespace orvane_raster::huella {

constexpr std::uint64_t SEMILLA = 0x082efa98ec4e6c89ull;
constexpr std::uint64_t PLIEGUE = 0xc0ac29b7c97c50ddull;

// Folded-multiply hasher: every written value takes one of two buffered slots; a full buffer
// is folded into the accumulator before the next value goes in.
class Hasher {
  public:
    void write_u8(std::uint8_t v) { push(v); }
    void write_u16(std::uint16_t v) { push(v); }
    void write_u32(std::uint32_t v) { push(v); }
    void write_u64(std::uint64_t v) { push(v); }
    void write_i16(std::int16_t v) { push(static_cast<std::uint16_t>(v)); }
    void write_f32(float v);
    void write_len(std::size_t n) { push(static_cast<std::uint64_t>(n)); }
    std::uint64_t finish() const;

  private:
    void push(std::uint64_t v);
    std::uint64_t acc_ = SEMILLA;
    std::uint64_t slots_[2] = {0, 0};
    int filled_ = 0;
};

// a × b as a 128-bit product, high half XOR low half.
std::uint64_t fold(std::uint64_t a, std::uint64_t b);

void hash_transform(Hasher& h, const platform::vector::Transform& t);

// An image is located by its pixels' identity and its sampling: the identity, then the
// sampling as 32-bit words (format, width, height, x and y extend, quality, alpha's bits).
struct ImageKey {
    std::uint64_t id = 0;
    std::array<std::uint32_t, 7> words{};
};
ImageKey image_key(const platform::vector::Image& img);
void hash_image(Hasher& h, const platform::vector::Image& img);
void hash_resources(Hasher& h, const platform::vector::Resources& r);

// The fingerprint of a whole scene (always present).
std::optional<std::uint64_t> huella_escena(const platform::vector::Scene& scene);

using StreamFingerprint = std::pair<std::string_view, std::uint64_t>;
// "path_tags", "path_data", "draw_tags", "draw_data", "transforms", "resources".
std::array<StreamFingerprint, 6> huella_por_tramo(const platform::vector::Scene& scene);

// The path-data words read as 32-bit floats, in order.
std::vector<float> coords_de_paths(const platform::vector::Scene& scene);

}  // namespace orvane_raster::huella
