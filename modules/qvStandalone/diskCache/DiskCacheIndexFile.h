#pragma once

#include "DiskCacheFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace DiskCache {

/// One stored image: where it lies, how long it is, its checksum and the
/// caller's value.
struct DiskCacheEntry
{
    enum Position
    {
        Offset = 0,
        Size = 1,
        SourceTime = 2,
        InsertTime = 3
    };

    QVector<qint64> positions = QVector<qint64>(4, 0);
    qint32 crc = 0;
    QVariant userData;
};

/// The in-memory index of the disk cache.
struct DiskCacheIndex
{
    qint64 nextOffset = 0;
    QHash<QString, DiskCacheEntry> entries;
    QMap<qint64, QString> ageIndex;
    QVector<qint64> freeOffsets;
    int quality = -1;
    QByteArray format = QByteArrayLiteral("JPG");
    int slotCount = 1;
    int boundSize = 0;
    qint64 slotSize = 0;
    qint64 totalSize = 0;
};

/// The index file of the disk cache and, while the cache is open, its record:
/// key to slot, and which slot the next new image takes. Read when the cache
/// opens, written whole when it closes or when the program must end at once.
class CDiskCacheIndexFile : public CDiskCacheFile
{
    Q_OBJECT
public:
    static constexpr int kDefaultBoundSize = 700;
    /// The largest bound an index may give its pictures.
    static constexpr int kMaxBoundSize = 16384;
    static constexpr qint64 kDefaultSlotSize = 0x30000;

    /// Read-only: quality -1.
    explicit CDiskCacheIndexFile(const QFileInfo& fileInfo);
    /// For writing when possible: quality 80; a file that held nothing gets
    /// the settings of a new cache with `slotCount` slots.
    CDiskCacheIndexFile(const QFileInfo& fileInfo, int slotCount);
    ~CDiskCacheIndexFile() override;

    bool isValid() const override;

    /// Replaces the record with the file's content. False, leaving the record
    /// alone, when there is nothing to read or the content cannot be trusted.
    bool load();
    /// Writes the record over the file's content (writable files only).
    void save();
    void reset(int slotCount);

    /// Offset for the next new image: a recycled slot, else a slot never used,
    /// else the slot of the entry recorded longest ago; -1 when there is none.
    qint64 nextWriteOffset();
    /// Records a new entry at the offset nextWriteOffset() gave; false when
    /// nothing was recorded.
    bool insertEntry(const QString& key, qint64 offset, qint64 size, qint32 crc, const QVariant& userData,
                     const QDateTime& sourceTime);
    bool updateEntry(const QString& key, qint64 offset, qint64 size, qint32 crc, const QVariant& userData,
                     const QDateTime& sourceTime);
    bool setUserData(const QString& key, const QVariant& userData);
    bool removeEntry(const QString& key, bool recycle);
    bool removeOldest();

    /// The entry of `key`, or null.
    const DiskCacheEntry* entry(const QString& key) const;
    qint64 offset(const QString& key) const;
    using CDiskCacheFile::size;
    qint64 size(const QString& key) const;
    qint32 crc(const QString& key) const;
    QVariant userData(const QString& key) const;
    QDateTime sourceTime(const QString& key) const;

    int boundSize() const { return m_index ? m_index->boundSize : 0; }
    qint64 slotSize() const { return m_index ? m_index->slotSize : 0; }
    qint64 totalSize() const { return m_index ? m_index->totalSize : 0; }
    int quality() const { return m_index ? m_index->quality : -1; }
    QByteArray format() const { return m_index ? m_index->format : QByteArray(); }
    const DiskCacheIndex* record() const { return m_index.get(); }

    /// The file's byte layout, without the quality.
    static QByteArray serialize(const DiskCacheIndex& index);
    /// Reads a layout made by serialize(); false for anything that cannot be
    /// trusted (truncated, trailing bytes, counts or offsets out of range).
    static bool parse(const char* data, qint64 length, DiskCacheIndex& index);

private:
    void createRecord(int quality);
    QString oldestKey();
    bool removeEntryImpl(const QString& key, bool recycle, bool mayRestart);

    std::unique_ptr<DiskCacheIndex> m_index;
};

} // namespace DiskCache
