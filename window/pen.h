// PEN: what outlines and lines are stroked with. A plain value, so a primitive can take a
// caller's pen or make a short-lived one of a colour without allocating.
#pragma once

#include <cstdint>

struct PEN {
    uint32_t colour = 0xFF000000;  // 0xAARRGGBB
    float width = 1.0f;            // logical pixels
};
