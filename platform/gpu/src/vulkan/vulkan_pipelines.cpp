// Vulkan shader modules, bind groups and pipelines. Pipelines go through the device's
// pipeline cache when it has one.
#include <algorithm>

#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

namespace {
// Each of the four layer blend factors maps to the Vulkan factor of the same name. A value outside
// those four falls through the switch and becomes ONE.
VkBlendFactor vk_blend(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::One:
            return VK_BLEND_FACTOR_ONE;
        case BlendFactor::SrcAlpha:
            return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    }
    return VK_BLEND_FACTOR_ONE;
}
// Translates the stage bits one by one. For example, VERTEX | FRAGMENT gives the vertex and
// fragment bits. A value with none of the three bits gives 0, and any other bits in v are ignored.
VkShaderStageFlags vk_stages(uint32_t v) {
    VkShaderStageFlags s = 0;
    if (v & stage::VERTEX) s |= VK_SHADER_STAGE_VERTEX_BIT;
    if (v & stage::FRAGMENT) s |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (v & stage::COMPUTE) s |= VK_SHADER_STAGE_COMPUTE_BIT;
    return s;
}
// StorageBuffer and WritableStorageBuffer both map to the same storage-buffer type, because the
// Vulkan descriptor type does not say whether a buffer is read-only. An unlisted value falls back
// to a sampled image.
VkDescriptorType vk_descriptor(BindingType t) {
    switch (t) {
        case BindingType::SampledTexture:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case BindingType::Sampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        case BindingType::UniformBuffer:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case BindingType::StorageBuffer:
        case BindingType::WritableStorageBuffer:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case BindingType::StorageTexture:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
    return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
}
}  // namespace

void VulkanBackend::create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                                  const ShaderCode& code) const {
    // When no SPIR-V words come back, the method returns and leaves both the entry points and the
    // module handle untouched.
    auto words = spirv_words(dev, label, code.vulkan);
    if (!words) return;
    // The entry points are filled in before the module is created, so they are set even when
    // vkCreateShaderModule fails.
    m.entry_points = entry_points(*words);
    DeviceObjects& vk = device_of(dev);
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // codeSize counts bytes while the words are 32-bit, so 100 words give a codeSize of 400.
    ci.codeSize = words->size() * 4;
    ci.pCode = words->data();
    // Nulling the handle on failure is what lets the pipeline builders reject this module by
    // testing vk.module.
    if (!vk.check(vkCreateShaderModule(vk.dev, &ci, nullptr, &m.vk.module), "vkCreateShaderModule"))
        m.vk.module = VK_NULL_HANDLE;
}

void VulkanBackend::create_bind_group_layout(DeviceState& dev, BindGroupLayoutState& l) const {
    DeviceObjects& vk = device_of(dev);
    std::vector<VkDescriptorSetLayoutBinding> bs;
    for (auto& e : l.entries)
        bs.push_back({e.binding, vk_descriptor(e.type), 1, vk_stages(e.visibility), nullptr});
    VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    ci.bindingCount = uint32_t(bs.size());
    ci.pBindings = bs.data();
    if (!vk.check(vkCreateDescriptorSetLayout(vk.dev, &ci, nullptr, &l.vk.layout),
                  "vkCreateDescriptorSetLayout"))
        l.vk.layout = VK_NULL_HANDLE;
}

void VulkanBackend::create_pipeline_layout(DeviceState& dev, PipelineLayoutState& p) const {
    DeviceObjects& vk = device_of(dev);
    std::vector<VkDescriptorSetLayout> ls;
    // The position of each layout in p.layouts becomes its descriptor set index, so the first
    // layout is set 0, the second set 1, and so on.
    for (auto& l : p.layouts) ls.push_back(state_of(l)->vk.layout);
    VkPipelineLayoutCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    ci.setLayoutCount = uint32_t(ls.size());
    ci.pSetLayouts = ls.data();
    if (!vk.check(vkCreatePipelineLayout(vk.dev, &ci, nullptr, &p.vk.layout),
                  "vkCreatePipelineLayout"))
        p.vk.layout = VK_NULL_HANDLE;
}

// Each bind group gets a private descriptor pool sized for exactly one set of this layout.
// Destroying that pool in release also frees the set allocated from it.
void VulkanBackend::create_bind_group(DeviceState& dev, BindGroupState& g,
                                      const BindGroupLayoutState& layout,
                                      std::vector<BindGroupEntry>&& entries) const {
    DeviceObjects& vk = device_of(dev);
    std::vector<VkDescriptorPoolSize> sizes;
    // Each layout entry adds one pool size, even when types repeat. For example, two
    // uniform-buffer entries give two {UNIFORM_BUFFER, 1} sizes.
    for (auto& e : layout.entries) sizes.push_back({vk_descriptor(e.type), 1});
    VkDescriptorPoolCreateInfo pi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pi.maxSets = 1;
    pi.poolSizeCount = uint32_t(sizes.size());
    pi.pPoolSizes = sizes.data();
    if (!vk.check(vkCreateDescriptorPool(vk.dev, &pi, nullptr, &g.vk.pool),
                  "vkCreateDescriptorPool")) {
        g.vk.pool = VK_NULL_HANDLE;
        return;
    }
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = g.vk.pool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &layout.vk.layout;
    // If the allocation fails, the pool stays in g.vk.pool and release destroys it; the set handle
    // is not reset here.
    if (!vk.check(vkAllocateDescriptorSets(vk.dev, &ai, &g.vk.set), "vkAllocateDescriptorSets"))
        return;
    // Both arrays are sized once, before the loop, so the pointers stored in each write stay valid
    // until vkUpdateDescriptorSets. Growing them inside the loop could move them. Entry i uses
    // slot i of only one of the two arrays.
    std::vector<VkDescriptorImageInfo> images(entries.size());
    std::vector<VkDescriptorBufferInfo> buffers(entries.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < entries.size(); ++i) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = g.vk.set;
        w.dstBinding = entries[i].binding;
        w.descriptorCount = 1;
        // Entries are matched to the layout by binding number, not by position. The matching
        // layout entry's type, not the resource's kind, decides the descriptor type.
        auto it = std::find_if(
            layout.entries.begin(), layout.entries.end(),
            [&](const BindGroupLayoutEntry& l) { return l.binding == entries[i].binding; });
        w.descriptorType = vk_descriptor(it->type);
        if (auto* v = std::get_if<TextureView>(&entries[i].resource)) {
            // Views are bound in GENERAL, the layout create_texture moves every texture into. A
            // sampler write fills in only the sampler field.
            images[i] = {VK_NULL_HANDLE, state_of(*v)->vk.view, VK_IMAGE_LAYOUT_GENERAL};
            w.pImageInfo = &images[i];
        } else if (auto* s = std::get_if<Sampler>(&entries[i].resource)) {
            images[i] = {state_of(*s)->vk.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            w.pImageInfo = &images[i];
        } else {
            auto& b = std::get<BufferBinding>(entries[i].resource);
            // A size of 0 binds from the offset to the end of the buffer. For example, offset 256
            // with size 0 on a 1024-byte buffer binds 768 bytes.
            buffers[i] = {state_of(b.buffer)->vk.buffer, b.offset, b.size ? b.size : VK_WHOLE_SIZE};
            w.pBufferInfo = &buffers[i];
        }
        writes.push_back(w);
    }
    vkUpdateDescriptorSets(vk.dev, uint32_t(writes.size()), writes.data(), 0, nullptr);
}

void VulkanBackend::create_render_pipeline(DeviceState& dev, PipelineState& p,
                                           const RenderPipelineDescriptor& d) const {
    // Each state is checked for existence and a non-null handle, so a shader or layout whose
    // creation failed raises a validation error here instead of reaching Vulkan.
    if (!state_of(d.vertex_module) || !state_of(d.vertex_module)->vk.module ||
        !state_of(d.fragment_module) || !state_of(d.fragment_module)->vk.module ||
        !state_of(d.layout) || !state_of(d.layout)->vk.layout) {
        dev.raise(Error{ErrorFilter::Validation,
                        "la tubería «" + d.label + "» tiene módulos o disposición no válidos"});
        return;
    }
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = state_of(d.vertex_module)->vk.module;
    // pName points into the descriptor's strings, which stay alive for the whole create call
    // below.
    stages[0].pName = d.vertex_entry.c_str();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = state_of(d.fragment_module)->vk.module;
    stages[1].pName = d.fragment_entry.c_str();
    // The vertex input is left empty, so the pipeline declares no vertex buffers or attributes.
    VkPipelineVertexInputStateCreateInfo vi{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo ia{
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts are 1 but no pointers are given, because viewport and scissor are dynamic (see
    // dyn below) and are set when commands are recorded.
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    // With culling off, both windings are drawn, so frontFace does not change which triangles
    // appear.
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState ba{};
    ba.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                        VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // Without blend, blendEnable stays zero and the fragment colour is written as is to all four
    // channels.
    if (d.blend) {
        ba.blendEnable = VK_TRUE;
        ba.srcColorBlendFactor = vk_blend(d.blend->color.src);
        ba.dstColorBlendFactor = vk_blend(d.blend->color.dst);
        // Both operations are fixed to ADD, so the result is src·srcFactor + dst·dstFactor. With
        // SrcAlpha and OneMinusSrcAlpha and a source alpha of 0.25, that gives 0.25·src +
        // 0.75·dst.
        ba.colorBlendOp = VK_BLEND_OP_ADD;
        ba.srcAlphaBlendFactor = vk_blend(d.blend->alpha.src);
        ba.dstAlphaBlendFactor = vk_blend(d.blend->alpha.dst);
        ba.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    VkPipelineColorBlendStateCreateInfo cbs{
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cbs.attachmentCount = 1;
    cbs.pAttachments = &ba;
    VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    ds.dynamicStateCount = 2;
    ds.pDynamicStates = dyn;
    VkGraphicsPipelineCreateInfo ci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    ci.stageCount = 2;
    ci.pStages = stages;
    ci.pVertexInputState = &vi;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &rs;
    ci.pMultisampleState = &ms;
    ci.pColorBlendState = &cbs;
    ci.pDynamicState = &ds;
    ci.layout = state_of(d.layout)->vk.layout;
    DeviceObjects& vk = device_of(dev);
    // The pipeline is built against the device's render pass for the target format. Vulkan only
    // lets it draw in render passes compatible with that one.
    ci.renderPass = vk.render_pass(vk_format(d.target_format), false);
    if (!vk.check(
            vkCreateGraphicsPipelines(vk.dev, VK_NULL_HANDLE, 1, &ci, nullptr, &p.vk.pipeline),
            "vkCreateGraphicsPipelines"))
        p.vk.pipeline = VK_NULL_HANDLE;
}

void VulkanBackend::create_compute_pipeline(DeviceState& dev, PipelineState& p,
                                            const ComputePipelineDescriptor& d) const {
    // Only the two handles are tested: the shader module and the pipeline layout must both be
    // non-null.
    if (!state_of(d.module)->vk.module || !state_of(d.layout)->vk.layout) {
        dev.raise(Error{ErrorFilter::Validation,
                        "la tubería «" + d.label + "» tiene módulos o disposición no válidos"});
        return;
    }
    VkComputePipelineCreateInfo ci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    ci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = state_of(d.module)->vk.module;
    ci.stage.pName = d.entry_point.c_str();
    ci.layout = state_of(d.layout)->vk.layout;
    DeviceObjects& vk = device_of(dev);
    if (!vk.check(vkCreateComputePipelines(vk.dev, VK_NULL_HANDLE, 1, &ci, nullptr, &p.vk.pipeline),
                  "vkCreateComputePipelines"))
        p.vk.pipeline = VK_NULL_HANDLE;
}

void VulkanBackend::release(ShaderState& m) const {
    // The module is destroyed at once, not deferred; Vulkan allows this once the pipelines built
    // from it exist.
    if (m.vk.module) vkDestroyShaderModule(device_of(*m.dev).dev, m.vk.module, nullptr);
}
void VulkanBackend::release(BindGroupLayoutState& l) const {
    // The handle goes to DeviceObjects::release with its destroy function, which, as
    // vulkan_resources.cpp notes, destroys it once the queued work that may use it has finished.
    device_of(*l.dev).release(l.vk.layout, vkDestroyDescriptorSetLayout);
}
void VulkanBackend::release(PipelineLayoutState& p) const {
    device_of(*p.dev).release(p.vk.layout, vkDestroyPipelineLayout);
}
void VulkanBackend::release(BindGroupState& g) const {
    // Destroying the pool also frees the descriptor set allocated from it, so the set needs no
    // release of its own.
    device_of(*g.dev).release(g.vk.pool, vkDestroyDescriptorPool);
}
void VulkanBackend::release(PipelineState& p) const {
    device_of(*p.dev).release(p.vk.pipeline, vkDestroyPipeline);
}

}  // namespace platform::gpu::detail::vulkan
