// What the layer reads of a SPIR-V module itself: its entry points, so that a pipeline naming
// one the module lacks, or workgroups beyond the device's limits, is refused before a driver
// sees it (Vulkan drivers check neither).
#include <cstring>

#include "backend.hpp"

namespace platform::gpu::detail {

std::vector<EntryPoint> entry_points(std::span<const uint32_t> w) {
    constexpr uint32_t OP_ENTRY_POINT = 15, OP_EXECUTION_MODE = 16, MODE_LOCAL_SIZE = 17;
    std::vector<EntryPoint> out;
    std::vector<uint32_t> ids;
    std::vector<std::pair<uint32_t, std::array<uint32_t, 3>>> sizes;
    for (size_t i = 5; i < w.size();) {
        const uint32_t op = w[i] & 0xffff, n = w[i] >> 16;
        if (n == 0 || i + n > w.size()) break;
        if (op == OP_ENTRY_POINT && n >= 4) {
            // The name is a nul-terminated string packed into the words after the id.
            const auto* bytes = reinterpret_cast<const char*>(&w[i + 3]);
            const size_t room = size_t(n - 3) * 4;
            EntryPoint e;
            e.model = w[i + 1];
            e.name.assign(bytes, strnlen(bytes, room));
            ids.push_back(w[i + 2]);
            out.push_back(std::move(e));
        } else if (op == OP_EXECUTION_MODE && n >= 6 && w[i + 2] == MODE_LOCAL_SIZE) {
            sizes.push_back({w[i + 1], {w[i + 3], w[i + 4], w[i + 5]}});
        }
        i += n;
    }
    for (auto& [id, size] : sizes)
        for (size_t k = 0; k < ids.size(); ++k)
            if (ids[k] == id) out[k].local_size = size;
    return out;
}

std::optional<std::vector<uint32_t>> spirv_words(DeviceState& dev, std::string_view label,
                                                 std::span<const uint8_t> spirv) {
    if (spirv.size() < 20 || spirv.size() % 4 != 0) {
        dev.raise(
            Error{ErrorFilter::Validation, "el módulo «" + std::string(label) + "» no es SPIR-V"});
        return std::nullopt;
    }
    std::vector<uint32_t> words(spirv.size() / 4);
    std::memcpy(words.data(), spirv.data(), spirv.size());
    return words;
}

}  // namespace platform::gpu::detail
