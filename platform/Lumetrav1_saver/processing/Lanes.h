#pragma once

#include <cstring>

namespace LumetraSaver {

/// Four floats in one SIMD register. Every operation acts on each lane on
/// its own, as on a single float, so a filter run on four neighbouring
/// values at once gives each of them exactly what it gives that value alone.
constexpr int kLanes = 4;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));
typedef int IntLanes __attribute__((vector_size(kLanes * sizeof(int))));

/// The value at `p`, or the kLanes values from `p` on; the unused second
/// argument picks which, so that one template serves both.
inline float load(const float* p, float)
{
    return *p;
}

inline Lanes load(const float* p, Lanes)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace LumetraSaver
