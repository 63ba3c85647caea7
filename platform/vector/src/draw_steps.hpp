#pragma once
// The steps a GPU frame is drawn in: each a range of records drawn into one texture with one
// fragment stage; and their scheduling (step_schedule.cpp), which puts them in an order that
// changes target as seldom as it can.
#include <cstdint>
#include <vector>

#include "platform_gpu/gpu.hpp"
#include "tiles.hpp"

namespace platform::vector::gpu_frame {

// The fragment stage a run of records is drawn with: its paint class, then whether it reads
// coverage from the mask texture (one more). The first four blend over, the rest replace.
namespace stage {
constexpr int SOLID = 0, GRADIENT = 2, IMAGE = 4, LAYER_OVER = 6, LAYER_BLEND = 8, COPY = 10,
              REPLACE = 11, COUNT = 12;
constexpr bool blends(int s) {
    return s < LAYER_BLEND;
}
}  // namespace stage

// A texture a step draws into or reads: the frame's target, a layer's texture (numbered from
// 1), the scratch copy of what lies under a blended layer, or none.
class TextureSlot {
  public:
    static constexpr TextureSlot frame() { return TextureSlot(FRAME); }
    static constexpr TextureSlot layer(int number) { return TextureSlot(number); }
    static constexpr TextureSlot scratch() { return TextureSlot(SCRATCH); }
    static constexpr TextureSlot none() { return TextureSlot(NONE); }

    constexpr bool is_frame() const { return value_ == FRAME; }
    constexpr bool is_layer() const { return value_ > FRAME; }
    constexpr bool is_scratch() const { return value_ == SCRATCH; }
    constexpr bool is_none() const { return value_ == NONE; }
    // A layer's number, from 1.
    constexpr int layer_number() const { return value_; }

    friend constexpr auto operator<=>(const TextureSlot&, const TextureSlot&) = default;

  private:
    static constexpr int FRAME = 0, SCRATCH = -1, NONE = -2;
    explicit constexpr TextureSlot(int value) : value_(value) {}
    int value_;
};

// One step of a frame: a range of records drawn into one texture with one fragment stage.
struct Step {
    TextureSlot target = TextureSlot::frame();
    bool clear = false;
    int stage = stage::SOLID;
    std::uint32_t first = 0, count = 0;
    // The textures read: what a layer composites, and what lies under a blended layer.
    TextureSlot source = TextureSlot::none(), backdrop = TextureSlot::none();
    gpu::Color clear_to{0, 0, 0, 0};  // what a clearing step clears to
};

// Puts the steps in an order that changes target as seldom as it can, since every change of
// target is a pass (and on a software device a wait for all drawing so far). A step stays after
// every earlier step that touches the same pixels of a texture it touches, when either of them
// draws there: blending keeps its order, and nothing is read before it is drawn or drawn over
// before it is read.
void schedule(std::vector<Step>& steps, const std::vector<tiles::Record>& records);

}  // namespace platform::vector::gpu_frame
