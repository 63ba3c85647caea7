// The names the layer shows for its enumerations and errors.
#include "platform_gpu/gpu.hpp"

namespace platform::gpu {

// Each switch here returns a fixed name for every enumerator; the trailing "?" is reached only for
// a value outside the enumeration, such as one made by a cast.
std::string_view backend_name(Backend b) {
    switch (b) {
        case Backend::Vulkan:
            return "Vulkan";
        case Backend::Metal:
            return "Metal";
        case Backend::Dx12:
            return "Dx12";
        case Backend::Gl:
            return "Gl";
        case Backend::BrowserWebGpu:
            return "BrowserWebGpu";
        case Backend::Noop:
            return "Noop";
    }
    return "?";
}

std::string_view device_type_name(DeviceType t) {
    switch (t) {
        case DeviceType::Other:
            return "Other";
        case DeviceType::IntegratedGpu:
            return "IntegratedGpu";
        case DeviceType::DiscreteGpu:
            return "DiscreteGpu";
        case DeviceType::VirtualGpu:
            return "VirtualGpu";
        case DeviceType::Cpu:
            return "Cpu";
    }
    return "?";
}

// These lowercase names are the ones error messages quote, as in the blitter's format-mismatch
// message.
std::string_view format_name(TextureFormat f) {
    switch (f) {
        case TextureFormat::R8Unorm:
            return "r8unorm";
        case TextureFormat::Rgba8Unorm:
            return "rgba8unorm";
        case TextureFormat::Rgba8UnormSrgb:
            return "rgba8unorm-srgb";
        case TextureFormat::Bgra8Unorm:
            return "bgra8unorm";
        case TextureFormat::Bgra8UnormSrgb:
            return "bgra8unorm-srgb";
        case TextureFormat::Rgb10a2Unorm:
            return "rgb10a2unorm";
        case TextureFormat::Rgba16Float:
            return "rgba16float";
    }
    return "?";
}

// Only R8Unorm (1) and Rgba16Float (8) differ; every other format falls to 4. A 256-wide
// Rgba8Unorm copy therefore needs rows of at least 1024 bytes in copy_ok.
uint32_t bytes_per_texel(TextureFormat f) {
    switch (f) {
        case TextureFormat::R8Unorm:
            return 1;
        case TextureFormat::Rgba16Float:
            return 8;
        default:
            return 4;
    }
}

std::string_view device_lost_reason_name(DeviceLostReason r) {
    // Any reason other than Destroyed is shown as Unknown.
    return r == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

std::string_view acquire_status_name(AcquireStatus s) {
    switch (s) {
        case AcquireStatus::Success:
            return "Success";
        case AcquireStatus::Suboptimal:
            return "Suboptimal";
        case AcquireStatus::Timeout:
            return "Timeout";
        case AcquireStatus::Occluded:
            return "Occluded";
        case AcquireStatus::Outdated:
            return "Outdated";
        case AcquireStatus::Lost:
            return "Lost";
        case AcquireStatus::Validation:
            return "Validation";
    }
    return "?";
}

// A prefix names the error's kind; a kind outside the three listed gets the bare message.
std::string Error::display() const {
    switch (kind) {
        case ErrorFilter::Validation:
            return "error de validación: " + message;
        case ErrorFilter::OutOfMemory:
            return "memoria agotada: " + message;
        case ErrorFilter::Internal:
            return "error interno: " + message;
    }
    return message;
}

}  // namespace platform::gpu
