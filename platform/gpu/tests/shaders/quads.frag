#version 450
struct Quad {
    vec4 rect;
    vec4 color;
};
layout(std430, set = 0, binding = 0) readonly buffer Quads { Quad quads[]; };
layout(location = 0) flat in uint index;
layout(location = 0) out vec4 color;

void main() {
    color = quads[index].color;
}
