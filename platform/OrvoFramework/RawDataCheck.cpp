#include "OrvoFramework/RawDataCheck.h"

#include <libraw/libraw.h>

namespace Orvo {
namespace {
// At least one byte per 16 photosites (half a bit each) must follow the data
// offset: real compressed raws hold 3 bits and more, stripped files far less.
constexpr qint64 kMaxPixelsPerByte = 16;
} // namespace

bool RawDataFitsFile(LibRaw& raw, qint64 fileSize, std::string& why)
{
    const libraw_internal_data_t* internal = raw.get_internal_data_pointer();
    const qint64 offset = internal ? qint64(internal->unpacker_data.data_offset) : 0;
    const qint64 size = internal ? qint64(internal->unpacker_data.data_size) : 0;
    const qint64 pixels = qint64(raw.imgdata.sizes.raw_width) * raw.imgdata.sizes.raw_height;
    if (pixels <= 0) {
        why = "no raw pixel data";
        return false;
    }
    if (offset < 0 || offset >= fileSize || size < 0 || size > fileSize - offset) {
        why = "raw data lies beyond the end of the file";
        return false;
    }
    if ((fileSize - offset) * kMaxPixelsPerByte < pixels) {
        why = "the file is too short for its raw data (stripped or truncated)";
        return false;
    }
    return true;
}

} // namespace Orvo
