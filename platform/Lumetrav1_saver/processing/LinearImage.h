#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LumetraSaver {

/// Demosaiced image: interleaved 16-bit RGB, linear light, sRGB primaries.
struct LinearImage
{
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels; // width * height * 3

    bool isNull() const { return width <= 0 || height <= 0; }
    uint16_t* row(int y) { return pixels.data() + size_t(y) * size_t(width) * 3; }
    const uint16_t* row(int y) const { return pixels.data() + size_t(y) * size_t(width) * 3; }
    double megapixels() const { return double(width) * double(height) / 1e6; }
};

} // namespace LumetraSaver
