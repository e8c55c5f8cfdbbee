/*
 * Both directions share one table, so they cannot disagree: forward indexes it, backward searches
 * it.
 */
#include "RawOrientation.h"

namespace Orvo {
namespace {

// Indexed by flip code: 5 gives 8, 6 gives 6.
constexpr int kOrientationOfFlip[8] = {1, 2, 4, 3, 5, 8, 6, 7};

} // namespace

int ExifOrientationFromFlip(int flip)
{
    return flip >= 0 && flip < 8 ? kOrientationOfFlip[flip] : 0;
}

int FlipFromExifOrientation(unsigned orientation)
{
    for (int flip = 0; flip < 8; ++flip) {
        if (unsigned(kOrientationOfFlip[flip]) == orientation)
            return flip;
    }
    return 0;
}

} // namespace Orvo
