#include "Crc32.h"

#include <array>

namespace DiskCache {
namespace {

constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[n] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> kTable = makeTable();

} // namespace

quint32 Crc32::update(quint32 running, const char* data, qint64 length)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    for (qint64 i = 0; i < length; ++i)
        running = kTable[(running ^ bytes[i]) & 0xFFu] ^ (running >> 8);
    return running;
}

} // namespace DiskCache
