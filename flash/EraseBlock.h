#pragma once
// One entry of the erase block layout: `count` blocks of `size` bytes each.
#include <cstdint>

struct EraseBlock {
    int32_t count = 0;
    uint32_t size = 0;
};
