#pragma once

#include <cmath>

namespace LumetraSaver {

/// exp(-t) for t >= 0 from a table, for filter weights: steps of 1/256, and
/// zero from t = 8 on, where a weight no longer counts.
class ExpTable
{
public:
    ExpTable()
    {
        for (int i = 0; i < kSize; ++i)
            m_values[i] = std::exp(-float(i) / kSteps);
        m_values[kSize] = 0.0f;
    }
    float operator()(float t) const { return t < kRange ? m_values[int(t * kSteps)] : 0.0f; }
    /// The entry of t < kRange is at int(t * kSteps); the one at
    /// int(kRange * kSteps) is zero, as the call gives from kRange on.
    float at(int index) const { return m_values[index]; }

    static constexpr float kRange = 8.0f;
    static constexpr int kSteps = 256;

private:
    static constexpr int kSize = int(kRange) * kSteps;
    float m_values[kSize + 1];
};

} // namespace LumetraSaver
