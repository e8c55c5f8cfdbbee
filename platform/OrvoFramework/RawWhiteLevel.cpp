/*
 * Switches off LibRaw's automatic maximum adjustment for DNGs without a mosaic pattern and with
 * three or more colours.
 */
#include "OrvoFramework/RawWhiteLevel.h"

#include <libraw/libraw.h>

namespace Orvo {

void KeepStatedWhiteLevel(LibRaw& raw)
{
    const libraw_iparams_t& id = raw.imgdata.idata;
    if (id.dng_version != 0 && id.filters == 0 && id.colors >= 3)
        raw.imgdata.params.adjust_maximum_thr = 0.0f;
}

} // namespace Orvo
