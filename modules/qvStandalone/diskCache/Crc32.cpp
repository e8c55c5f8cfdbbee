#include "Crc32.h"

#include <zlib.h>

namespace DiskCache {

quint32 Crc32::update(quint32 running, const char* data, qint64 length)
{
    if (!data || length <= 0)
        return running;
    // zlib takes and gives the finished value; the running value is the
    // same register before its final xor.
    const uLong crc = crc32_z(running ^ 0xFFFFFFFFu, reinterpret_cast<const Bytef*>(data), z_size_t(length));
    return quint32(crc) ^ 0xFFFFFFFFu;
}

} // namespace DiskCache
