#pragma once

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>

namespace DiskCache {

/// Small images of source files kept on disk from one run to the next, keyed
/// by the source's path and checked against its modification time. Images go
/// into fixed-size slots of one database file; when every slot is taken the
/// entry stored longest ago gives up its slot. Every read is checked against
/// the CRC-32 recorded at store time, so a stale index never shows a wrong
/// picture. Thread-safe; a closed cache gives empty answers.
///
/// User data must be registered with stream operators before the cache that
/// holds it opens. Container types are not kept across runs.
class CQImageDiskCache
{
public:
    CQImageDiskCache(const QDir& folder, int slotCount);
    virtual ~CQImageDiskCache();
    CQImageDiskCache(const CQImageDiskCache&) = delete;
    CQImageDiskCache& operator=(const CQImageDiskCache&) = delete;

    /// Closes the cache and deletes both of its files.
    virtual bool removeCache();
    /// Writes the index to its file as closing does; the cache stays open.
    void saveIndex();

    bool isOpen() const { return bool(d); }
    bool isReadOnly() const;
    int boundSize() const;

    static QString key(const QFileInfo& source);
    /// Base name of both files, from the application name; empty without one.
    static QString fileBaseName();

    /// True when the image or its user data was recorded.
    bool write(const QImage& image, const QFileInfo& source, const QVariant& userData);
    bool remove(const QFileInfo& source);
    QImage read(const QString& key);
    QImage read(const QFileInfo& source);
    QVariant userData(const QFileInfo& source);
    QDateTime sourceModified(const QFileInfo& source);
    /// True when there is no entry or the source changed since it was stored.
    bool isOutdated(const QFileInfo& source);

protected:
    /// A closed cache, for subclasses that open it themselves.
    CQImageDiskCache();
    void open(const QDir& folder, int slotCount);

private:
    class Private;
    struct Stored;
    Stored storeInNewSlot(const QImage& prepared);

    std::unique_ptr<Private> d;
};

} // namespace DiskCache
