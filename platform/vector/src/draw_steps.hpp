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

// One step of a frame: a range of records drawn into one texture with one fragment stage.
struct Step {
    int target = 0;  // 0 the frame's target, k > 0 layer k, -1 the scratch copy
    bool clear = false;
    int stage = stage::SOLID;
    std::uint32_t first = 0, count = 0;
    int source = -2, backdrop = -2;   // textures read: layer k, -1 scratch, -2 none
    gpu::Color clear_to{0, 0, 0, 0};  // what a clearing step clears to
};

// Puts the steps in an order that changes target as seldom as it can, since every change of
// target is a pass (and on a software device a wait for all drawing so far). A step stays after
// every earlier step that touches the same pixels of a texture it touches, when either of them
// draws there: blending keeps its order, and nothing is read before it is drawn or drawn over
// before it is read.
void schedule(std::vector<Step>& steps, const std::vector<tiles::Record>& records);

}  // namespace platform::vector::gpu_frame
