/*
 * Latches cancellation and clamps progress, keeping both in atomics that other threads can read.
 */
#include "OrvoFramework/Progress.h"

namespace Orvo {

bool Progress::IsCancelled()
{
    if (m_cancelled.load())
        return true;
    if (m_cancelTest && m_cancelTest->Test()) {
        // Later calls return early without polling the test again.
        m_cancelled.store(true);
        return true;
    }
    return false;
}

void Progress::SetFraction(double fraction)
{
    if (!(fraction >= 0.0)) // NaN as well
        fraction = 0.0;
    else if (fraction > 1.0)
        fraction = 1.0;
    m_fraction.store(fraction);
}

} // namespace Orvo
