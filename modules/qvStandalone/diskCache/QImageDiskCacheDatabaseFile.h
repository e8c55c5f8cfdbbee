#pragma once

#include "DiskCacheFile.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>

namespace DiskCache {

/// The image database file: no header, one image per fixed-size slot, each
/// image starting at its slot's first byte. Only the index knows where an
/// image ends.
class CQImageDiskCacheDatabaseFile : public CDiskCacheFile
{
    Q_OBJECT
public:
    CQImageDiskCacheDatabaseFile(const QFileInfo& fileInfo, bool readOnly, qint64 slotSize);

    qint64 slotSize() const { return m_slotSize; }

    /// Encodes `image` into the slot at `offset`. Gives the bytes stored and
    /// their CRC-32, or 0 when nothing usable was stored (an encoding that
    /// does not fit the slot is not stored cut short).
    qint64 writeImage(qint64 offset, const QImage& image, const QByteArray& format, int quality, qint32& crc);

    /// Maps `length` bytes at `offset`; null when the range lies outside the
    /// file or mapping fails. The CRC-32 of the bytes is given when asked.
    uchar* map(qint64 offset, qint64 length, qint32* crc = nullptr) const;
    void unmap(uchar* bytes) const;

    static QImage decode(const uchar* bytes, qint64 length, const QByteArray& format);

private:
    qint64 m_slotSize;
    // Readers share the cache's lock; the file's table of mappings is not
    // safe for them to change at once.
    mutable QMutex m_mapMutex;
};

} // namespace DiskCache
