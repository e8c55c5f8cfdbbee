#pragma once

#include <QtGlobal>

namespace DiskCache {

/// Reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320), the checksum the
/// index records for every stored image.
class Crc32
{
public:
    static constexpr quint32 kInitial = 0xFFFFFFFFu;

    /// Feeds bytes into a running value that started at kInitial; the final
    /// checksum is the running value xor 0xFFFFFFFF.
    static quint32 update(quint32 running, const char* data, qint64 length);

    /// Checksum of one block of bytes.
    static quint32 of(const char* data, qint64 length)
    {
        return update(kInitial, data, length) ^ 0xFFFFFFFFu;
    }
};

} // namespace DiskCache
