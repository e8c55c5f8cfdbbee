#pragma once

#include "DiskCacheFile.h"
#include "DiskCacheIndexFile.h"
#include "JpegImageEncoder.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QVector>

namespace DiskCache {

/// The image database file: no header, one image per fixed-size slot, each
/// image starting at its slot's first byte. Only the index knows where an
/// image ends.
class CQImageDiskCacheDatabaseFile : public CDiskCacheFile
{
    Q_OBJECT
public:
    CQImageDiskCacheDatabaseFile(const QFileInfo& fileInfo, bool readOnly, qint64 slotSize);
    ~CQImageDiskCacheDatabaseFile() override;

    qint64 slotSize() const { return m_slotSize; }

    /// Encodes `image` into the slot at `offset`. Gives the bytes stored and
    /// their CRC-32, or 0 when nothing usable was stored (an encoding that
    /// does not fit the slot is not stored cut short).
    qint64 writeImage(qint64 offset, const QImage& image, const QByteArray& format, int quality, qint32& crc);

    /// The `length` bytes at `offset`, inside one mapping of the whole file
    /// that stays in place between reads; null when the range lies outside
    /// the file or mapping fails. The CRC-32 of the bytes is given when asked.
    /// The bytes stay readable until the next writeImage() or the file's end.
    uchar* map(qint64 offset, qint64 length, qint32* crc = nullptr) const;
    /// Ends the use of bytes map() gave; the mapping itself stays.
    void unmap(uchar* bytes) const;

    /// Copies the `length` bytes at `offset` into `bytes` with one positioned
    /// read (no mapping to fault in page by page, safe beside other readers);
    /// false when the range lies outside the file. The CRC-32 of the bytes is
    /// given when asked.
    bool read(qint64 offset, qint64 length, QByteArray& bytes, qint32* crc = nullptr) const;

    /// Whether `format` names JPEG ("jpg" or "jpeg", in any case).
    static bool isJpeg(const QByteArray& format);
    /// The picture the bytes hold; null for no bytes, for damage, and for a
    /// picture wider or higher than `maxSide`, which is refused before its
    /// pixels are allocated: Qt's readers allocate whatever size a picture
    /// declares.
    static QImage decode(const uchar* bytes, qint64 length, const QByteArray& format,
                         int maxSide = CDiskCacheIndexFile::kMaxBoundSize);

private:
    /// Unmaps the mappings a longer one replaced; no reader may hold their
    /// bytes (writers run alone).
    void releaseReplacedMappings();

    struct Mapping
    {
        uchar* bytes = nullptr;
        qint64 length = 0;
    };

    qint64 m_slotSize;
    JpegImageEncoder m_encoder;
    // Readers share the cache's lock and may find the mapping too short at
    // once; only one of them maps the grown file.
    mutable QMutex m_mapMutex;
    mutable Mapping m_mapping;
    // Mappings of a shorter file that readers may still be reading from.
    mutable QVector<Mapping> m_replaced;
};

} // namespace DiskCache
