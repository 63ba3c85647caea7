// The yardstick for the program's start-up: the least a program can do to show a frame here.
// It opens an SDL2 window, brings up Vulkan on it (instance, surface, device, swapchain), clears
// one image, presents it, writes the same timing mark the program writes before its first
// present, and waits to be ended.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <unistd.h>
#include <vulkan/vulkan.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fallo(const char* paso) {
    std::fprintf(stderr, "startup_referencia: %s\n", paso);
    std::exit(1);
}

void exigir(VkResult r, const char* paso) {
    if (r != VK_SUCCESS) fallo(paso);
}

void marca(const char* etiqueta) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::fprintf(stderr, "[orvane-timing] %s epoch_ms=%lld\n", etiqueta,
                 static_cast<long long>(ms));
    std::fflush(stderr);
}

}  // namespace

int main() {
    marca("run:entrada");
    // Ended by SIGTERM, as the benchmark ends it, without an event loop to see SDL's quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fallo("SDL_Init");
    SDL_Window* ventana =
        SDL_CreateWindow("referencia", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1040, 680,
                         SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    if (!ventana) fallo("SDL_CreateWindow");

    unsigned n_ext = 0;
    SDL_Vulkan_GetInstanceExtensions(ventana, &n_ext, nullptr);
    std::vector<const char*> ext(n_ext);
    if (!SDL_Vulkan_GetInstanceExtensions(ventana, &n_ext, ext.data())) fallo("extensiones");
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = n_ext;
    ici.ppEnabledExtensionNames = ext.data();
    VkInstance instancia;
    exigir(vkCreateInstance(&ici, nullptr, &instancia), "vkCreateInstance");
    VkSurfaceKHR superficie;
    if (!SDL_Vulkan_CreateSurface(ventana, instancia, &superficie)) fallo("superficie");

    uint32_t n_fis = 0;
    vkEnumeratePhysicalDevices(instancia, &n_fis, nullptr);
    std::vector<VkPhysicalDevice> fisicos(n_fis);
    vkEnumeratePhysicalDevices(instancia, &n_fis, fisicos.data());
    VkPhysicalDevice fisico = VK_NULL_HANDLE;
    uint32_t familia = 0;
    for (VkPhysicalDevice f : fisicos) {
        uint32_t n_fam = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(f, &n_fam, nullptr);
        std::vector<VkQueueFamilyProperties> fams(n_fam);
        vkGetPhysicalDeviceQueueFamilyProperties(f, &n_fam, fams.data());
        for (uint32_t i = 0; i < n_fam && fisico == VK_NULL_HANDLE; ++i) {
            VkBool32 presenta = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(f, i, superficie, &presenta);
            if (presenta && (fams[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) {
                fisico = f;
                familia = i;
            }
        }
        if (fisico != VK_NULL_HANDLE) break;
    }
    if (fisico == VK_NULL_HANDLE) fallo("ningún dispositivo presenta en la ventana");

    const float prioridad = 1.0f;
    VkDeviceQueueCreateInfo qci{};
    qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qci.queueFamilyIndex = familia;
    qci.queueCount = 1;
    qci.pQueuePriorities = &prioridad;
    const char* swapchain_ext = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo dci{};
    dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = 1;
    dci.ppEnabledExtensionNames = &swapchain_ext;
    VkDevice dispositivo;
    exigir(vkCreateDevice(fisico, &dci, nullptr, &dispositivo), "vkCreateDevice");
    VkQueue cola;
    vkGetDeviceQueue(dispositivo, familia, 0, &cola);

    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(fisico, superficie, &caps);
    uint32_t n_fmt = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, superficie, &n_fmt, nullptr);
    std::vector<VkSurfaceFormatKHR> formatos(n_fmt);
    vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, superficie, &n_fmt, formatos.data());
    if (formatos.empty()) fallo("la superficie no ofrece formatos");
    VkSwapchainCreateInfoKHR sci{};
    sci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    sci.surface = superficie;
    sci.minImageCount = caps.minImageCount;
    sci.imageFormat = formatos[0].format;
    sci.imageColorSpace = formatos[0].colorSpace;
    sci.imageExtent =
        caps.currentExtent.width != UINT32_MAX ? caps.currentExtent : VkExtent2D{1040, 680};
    sci.imageArrayLayers = 1;
    sci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    sci.preTransform = caps.currentTransform;
    sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    sci.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    sci.clipped = VK_TRUE;
    VkSwapchainKHR swapchain;
    exigir(vkCreateSwapchainKHR(dispositivo, &sci, nullptr, &swapchain), "swapchain");
    uint32_t n_img = 0;
    vkGetSwapchainImagesKHR(dispositivo, swapchain, &n_img, nullptr);
    std::vector<VkImage> imagenes(n_img);
    vkGetSwapchainImagesKHR(dispositivo, swapchain, &n_img, imagenes.data());

    VkCommandPoolCreateInfo pci{};

    pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pci.queueFamilyIndex = familia;
    VkCommandPool pool;
    exigir(vkCreateCommandPool(dispositivo, &pci, nullptr, &pool), "command pool");
    VkCommandBufferAllocateInfo cai{};
    cai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    cai.commandPool = pool;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    VkCommandBuffer cmd;
    exigir(vkAllocateCommandBuffers(dispositivo, &cai, &cmd), "command buffer");
    VkSemaphoreCreateInfo semi{};
    semi.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore adquirida, lista;
    exigir(vkCreateSemaphore(dispositivo, &semi, nullptr, &adquirida), "semáforo");
    exigir(vkCreateSemaphore(dispositivo, &semi, nullptr, &lista), "semáforo");

    uint32_t indice = 0;
    exigir(vkAcquireNextImageKHR(dispositivo, swapchain, UINT64_MAX, adquirida, VK_NULL_HANDLE,
                                 &indice),
           "acquire");
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &bi);
    VkImageSubresourceRange rango{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = imagenes[indice];
    b.subresourceRange = rango;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                         0, nullptr, 0, nullptr, 1, &b);
    VkClearColorValue color{{0.09f, 0.10f, 0.13f, 1.0f}};
    vkCmdClearColorImage(cmd, imagenes[indice], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1,
                         &rango);
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = 0;
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &b);
    vkEndCommandBuffer(cmd);
    const VkPipelineStageFlags espera = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &adquirida;
    si.pWaitDstStageMask = &espera;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &lista;
    exigir(vkQueueSubmit(cola, 1, &si, VK_NULL_HANDLE), "submit");
    // Written where the program writes it: just before the first present.
    marca("primer-present");
    VkPresentInfoKHR pi{};
    pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &lista;
    pi.swapchainCount = 1;
    pi.pSwapchains = &swapchain;
    pi.pImageIndices = &indice;
    exigir(vkQueuePresentKHR(cola, &pi), "present");
    vkQueueWaitIdle(cola);

    // Shown until the benchmark ends it.
    pause();
    return 0;
}
