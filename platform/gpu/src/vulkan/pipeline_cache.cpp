// The Vulkan pipeline cache kept in a file between runs: the pipelines of the first frame are
// compiled once per device and driver instead of once per start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

namespace {

// Larger files are not a cache this layer wrote.
constexpr std::uintmax_t MAX_CACHE_BYTES = 64u << 20;

// The header Vulkan puts in front of every cache's data: its length, version, the device's
// vendor and device ids and the driver's cache UUID.
bool header_matches(const std::vector<char>& data, VkPhysicalDevice pd) {
    constexpr std::size_t HEADER = 16 + VK_UUID_SIZE;
    if (data.size() < HEADER) return false;
    uint32_t length, version, vendor, device;
    std::memcpy(&length, data.data(), 4);
    std::memcpy(&version, data.data() + 4, 4);
    std::memcpy(&vendor, data.data() + 8, 4);
    std::memcpy(&device, data.data() + 12, 4);
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(pd, &p);
    return length >= HEADER && length <= data.size() &&
           version == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && vendor == p.vendorID &&
           device == p.deviceID &&
           std::memcmp(data.data() + 16, p.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

std::vector<char> read_file(const std::string& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > MAX_CACHE_BYTES) return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<char> data(size);
    if (!in.read(data.data(), std::streamsize(size))) return {};
    return data;
}

}  // namespace

VkPipelineCache load_pipeline_cache(VkDevice dev, VkPhysicalDevice pd, const std::string& file) {
    std::vector<char> data = read_file(file);
    // Data from another device, another driver or a damaged file is not handed to the driver.
    if (!header_matches(data, pd)) data.clear();
    VkPipelineCacheCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    ci.initialDataSize = data.size();
    ci.pInitialData = data.empty() ? nullptr : data.data();
    VkPipelineCache cache = VK_NULL_HANDLE;
    if (vkCreatePipelineCache(dev, &ci, nullptr, &cache) == VK_SUCCESS) return cache;
    if (data.empty()) return VK_NULL_HANDLE;
    ci.initialDataSize = 0;
    ci.pInitialData = nullptr;
    if (vkCreatePipelineCache(dev, &ci, nullptr, &cache) != VK_SUCCESS) return VK_NULL_HANDLE;
    return cache;
}

void save_pipeline_cache(VkDevice dev, VkPipelineCache cache, const std::string& file) {
    size_t size = 0;
    if (vkGetPipelineCacheData(dev, cache, &size, nullptr) != VK_SUCCESS || size == 0 ||
        size > MAX_CACHE_BYTES)
        return;
    std::vector<char> data(size);
    if (vkGetPipelineCacheData(dev, cache, &size, data.data()) != VK_SUCCESS) return;
    data.resize(size);
    const std::filesystem::path target(file);
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return;
    }
    std::string tmp = file + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return;
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            ok = false;
    }
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) std::remove(tmp.c_str());
}

void set_pipeline_cache_file(DeviceState& dev, const std::string& file) {
    if (!dev.dev || dev.pipeline_cache || file.empty()) return;
    dev.pipeline_cache = load_pipeline_cache(dev.dev, dev.pd, file);
    dev.pipeline_cache_file = file;
}

}  // namespace platform::gpu::detail::vulkan
