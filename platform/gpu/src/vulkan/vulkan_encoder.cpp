// Vulkan command encoders and passes: one command buffer per encoder, a framebuffer per render
// pass, and a full barrier between the commands.
#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

VkBufferImageCopy copy_region(const Texture& t, uint64_t offset, uint32_t bytes_per_row, uint32_t x,
                              uint32_t y, Extent s) {
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    // Vulkan wants the row length in texels: 1024 bytes per row with 4-byte texels gives 256.
    r.bufferRowLength = bytes_per_row / bytes_per_texel(t.format());
    // The buffer's image height equals the copy height, so rows follow each other with no gap
    // beyond the row pitch.
    r.bufferImageHeight = s.height;
    r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    r.imageOffset = {int32_t(x), int32_t(y), 0};
    r.imageExtent = {s.width, s.height, 1};
    return r;
}

void VulkanBackend::create_command_encoder(DeviceState& dev, EncoderState& e) const {
    // May be null when allocation failed; every later call on this encoder then records nothing.
    e.vk.cb = device_of(dev).begin_command_buffer();
}

bool VulkanBackend::begin_render_pass(EncoderState& e, const TextureView& target,
                                      std::optional<Color> clear) const {
    // With no command buffer the pass counts as begun but records nothing; false is returned only
    // when the framebuffer cannot be made.
    if (!e.vk.cb) return true;
    DeviceObjects& vk = device_of(*e.dev);
    VkRenderPass rp = vk.render_pass(vk_format(target.format()), clear.has_value());
    VkFramebufferCreateInfo fi{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    fi.renderPass = rp;
    fi.attachmentCount = 1;
    fi.pAttachments = &state_of(target)->vk.view;
    fi.width = target.width();
    fi.height = target.height();
    fi.layers = 1;
    VkFramebuffer fb = VK_NULL_HANDLE;
    if (!vk.check(vkCreateFramebuffer(vk.dev, &fi, nullptr, &fb), "vkCreateFramebuffer"))
        return false;
    // The framebuffer stays with the encoder until release destroys it after the work that used it
    // has finished.
    e.vk.framebuffers.push_back(fb);
    // Makes earlier passes, copies and dispatches visible before this pass loads or clears the
    // target.
    full_barrier(e.vk.cb);
    VkClearValue cv{};
    if (clear) cv.color = {{float(clear->r), float(clear->g), float(clear->b), float(clear->a)}};
    VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    bi.renderPass = rp;
    bi.framebuffer = fb;
    bi.renderArea = {{0, 0}, {fi.width, fi.height}};
    bi.clearValueCount = 1;
    bi.pClearValues = &cv;
    vkCmdBeginRenderPass(e.vk.cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
    // A flipped viewport keeps WebGPU's convention: clip y = +1 is the top row.
    VkViewport vp{0, float(fi.height), float(fi.width), -float(fi.height), 0, 1};
    vkCmdSetViewport(e.vk.cb, 0, 1, &vp);
    // The scissor is reset to the whole target each pass, since an earlier set_scissor in the same
    // command buffer would otherwise carry over.
    VkRect2D sc{{0, 0}, {fi.width, fi.height}};
    vkCmdSetScissor(e.vk.cb, 0, 1, &sc);
    return true;
}

void VulkanBackend::set_render_pipeline(EncoderState& e,
                                        const std::shared_ptr<PipelineState>& p) const {
    if (e.vk.cb && p->vk.pipeline)
        vkCmdBindPipeline(e.vk.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p->vk.pipeline);
}

void VulkanBackend::set_bind_group(EncoderState& e, uint32_t index,
                                   const std::shared_ptr<BindGroupState>& group,
                                   bool compute) const {
    const BindGroupState& g = *group;
    const VkPipelineBindPoint point =
        compute ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS;
    // The pipeline layout comes from the encoder's current pipeline, so a pipeline must be set
    // before any bind group; without descriptor set or layout handles the call records nothing.
    if (e.vk.cb && g.vk.set && state_of(e.current->layout)->vk.layout)
        vkCmdBindDescriptorSets(e.vk.cb, point, state_of(e.current->layout)->vk.layout, index, 1,
                                &g.vk.set, 0, nullptr);
}

void VulkanBackend::set_scissor(EncoderState& e, uint32_t x, uint32_t y, uint32_t w,
                                uint32_t h) const {
    if (!e.vk.cb) return;
    VkRect2D sc{{int32_t(x), int32_t(y)}, {w, h}};
    vkCmdSetScissor(e.vk.cb, 0, 1, &sc);
}

void VulkanBackend::draw(EncoderState& e, uint32_t vertices, uint32_t instances,
                         uint32_t first_vertex) const {
    // Skipped when the current pipeline has no Vulkan pipeline; the first instance is always 0.
    if (e.vk.cb && e.current->vk.pipeline) vkCmdDraw(e.vk.cb, vertices, instances, first_vertex, 0);
}

void VulkanBackend::end_render_pass(EncoderState& e) const {
    if (e.vk.cb) vkCmdEndRenderPass(e.vk.cb);
}

void VulkanBackend::begin_compute_pass(EncoderState& e) const {
    // What earlier passes and copies wrote is what the shaders read.
    if (e.vk.cb) full_barrier(e.vk.cb);
}

void VulkanBackend::set_compute_pipeline(EncoderState& e,
                                         const std::shared_ptr<PipelineState>& p) const {
    if (e.vk.cb && p->vk.pipeline)
        vkCmdBindPipeline(e.vk.cb, VK_PIPELINE_BIND_POINT_COMPUTE, p->vk.pipeline);
}

void VulkanBackend::dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const {
    if (!e.vk.cb) return;
    vkCmdDispatch(e.vk.cb, x, y, z);
    // A barrier after each dispatch lets the next dispatch, pass or copy see what this one wrote.
    full_barrier(e.vk.cb);
}

void VulkanBackend::copy_buffer_to_texture(EncoderState& e, const Buffer& src, uint64_t offset,
                                           uint32_t bytes_per_row, const Texture& dst, uint32_t x,
                                           uint32_t y, Extent size) const {
    if (!e.vk.cb) return;
    // Copies run after a full barrier so they see earlier writes; the image is used in GENERAL
    // layout as everywhere else.
    full_barrier(e.vk.cb);
    auto r = copy_region(dst, offset, bytes_per_row, x, y, size);
    vkCmdCopyBufferToImage(e.vk.cb, state_of(src)->vk.buffer, state_of(dst)->vk.image,
                           VK_IMAGE_LAYOUT_GENERAL, 1, &r);
}

void VulkanBackend::copy_texture_to_buffer(EncoderState& e, const Texture& src, uint32_t x,
                                           uint32_t y, Extent size, const Buffer& dst,
                                           uint64_t offset, uint32_t bytes_per_row) const {
    if (!e.vk.cb) return;
    full_barrier(e.vk.cb);
    auto r = copy_region(src, offset, bytes_per_row, x, y, size);
    vkCmdCopyImageToBuffer(e.vk.cb, state_of(src)->vk.image, VK_IMAGE_LAYOUT_GENERAL,
                           state_of(dst)->vk.buffer, 1, &r);
}

void VulkanBackend::finish(EncoderState& e) const {
    // Does nothing when the encoder is already marked finished, so the command buffer is never
    // ended twice.
    if (!e.vk.cb || e.finished) return;
    full_barrier(e.vk.cb);
    // Buffers are read on the host once the submission is done.
    VkMemoryBarrier b{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_MEMORY_WRITE_BIT,
                      VK_ACCESS_HOST_READ_BIT};
    vkCmdPipelineBarrier(e.vk.cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0,
                         1, &b, 0, nullptr, 0, nullptr);
    vkEndCommandBuffer(e.vk.cb);
}

void VulkanBackend::release(EncoderState& e) const {
    // Returns early when there is no device, or neither a command buffer nor framebuffers to free.
    if (!e.dev || (!e.vk.cb && e.vk.framebuffers.empty())) return;
    DeviceObjects& vk = device_of(*e.dev);
    if (!vk.dev) return;
    // Destruction waits for any submission that may still use the framebuffers; the command buffer
    // is recycled, not freed. The lambda holds a raw pointer to the device objects, whose own
    // destroy runs every deferred entry first. Moving the framebuffers out leaves the encoder's
    // list empty.
    vk.release([d = &vk, c = e.vk.cb, fbs = std::move(e.vk.framebuffers)] {
        for (auto fb : fbs) vkDestroyFramebuffer(d->dev, fb, nullptr);
        if (c) d->recycle(c);
    });
}

}  // namespace platform::gpu::detail::vulkan
