#include "QImageDiskCache.h"

#include "DiskCacheIndexFile.h"
#include "QImageDiskCacheDatabaseFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QReadWriteLock>

namespace DiskCache {

class CQImageDiskCache::Private
{
public:
    Private(const QDir& folder, std::unique_ptr<CDiskCacheIndexFile> index,
            std::unique_ptr<CQImageDiskCacheDatabaseFile> database)
        : folder(folder), index(std::move(index)), database(std::move(database))
    {
    }

    ~Private() { saveIndex(); }

    // The index lives in memory while the cache is open and reaches the disk
    // only here: as the cache closes, or as the process ends at once. Under
    // the write lock the file gets a whole record; entries whose slots later
    // writers then reuse fail their CRC check when read.
    void saveIndex()
    {
        QWriteLocker locker(&lock);
        if (changed && QFile::exists(index->fileName()) && QFile::exists(database->fileName()) &&
            !index->isReadOnly())
            index->save();
    }

    QDir folder;
    std::unique_ptr<CDiskCacheIndexFile> index;
    std::unique_ptr<CQImageDiskCacheDatabaseFile> database;
    QReadWriteLock lock{QReadWriteLock::NonRecursive};
    /// Whether the record may differ from the index file: a cache that only
    /// read leaves the file as it found it.
    bool changed = true;
};

struct CQImageDiskCache::Stored
{
    qint64 offset = -1;
    qint64 size = 0;
    qint32 crc = 0;
};

namespace {

// The common case of thumbnails, done on this thread: Qt would hand the
// conversion of an image this size to the global thread pool and wait for it.
QImage rgb32ToRgb888(const QImage& image)
{
    QImage result(image.size(), QImage::Format_RGB888);
    if (result.isNull())
        return result;
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            out[0] = uchar(qRed(pixel));
            out[1] = uchar(qGreen(pixel));
            out[2] = uchar(qBlue(pixel));
            out += 3;
        }
    }
    return result;
}

QImage prepareImage(const QImage& image, int bound, const QByteArray& format, bool& resampled)
{
    QImage result = image;
    resampled = false;
    if (!result.isNull() && (result.width() > bound || result.height() > bound)) {
        result = result.scaled(bound, bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        resampled = true;
    }
    // JPEG keeps no alpha and its writer reads RGB32 and RGB888 pixels alike:
    // the conversion would give the same bytes for more work.
    if (result.format() == QImage::Format_RGB32 && CQImageDiskCacheDatabaseFile::isJpeg(format))
        return result;
    if (result.format() == QImage::Format_RGB32)
        result = rgb32ToRgb888(result);
    else if (result.format() != QImage::Format_RGB888)
        result = result.convertToFormat(QImage::Format_RGB888, Qt::AutoColor);
    return result;
}

bool holdsData(const QFileInfo& file)
{
    QFile probe(file.filePath());
    return probe.exists() && probe.open(QIODevice::ReadOnly) && probe.size() > 0;
}

} // namespace

CQImageDiskCache::CQImageDiskCache() = default;

CQImageDiskCache::CQImageDiskCache(const QDir& folder, int slotCount)
{
    open(folder, slotCount);
}

CQImageDiskCache::~CQImageDiskCache() = default;

void CQImageDiskCache::open(const QDir& folder, int slotCount)
{
    d.reset();
    const QString base = fileBaseName();
    if (base.isEmpty() || !folder.isReadable())
        return;
    const QFileInfo indexInfo(folder.filePath(base + QStringLiteral(".idx")));
    const QFileInfo databaseInfo(folder.filePath(base + QStringLiteral(".idb")));

    auto index = std::make_unique<CDiskCacheIndexFile>(indexInfo, slotCount);
    if (index->isValid()) {
        const bool loaded = holdsData(databaseInfo) && index->heldData() && index->load();
        if (!loaded)
            index->reset(slotCount);
        auto database =
            std::make_unique<CQImageDiskCacheDatabaseFile>(databaseInfo, false, index->slotSize());
        if (database->isValid()) {
            d = std::make_unique<Private>(folder, std::move(index), std::move(database));
            d->changed = !loaded;
            return;
        }
    }
    index.reset();

    index = std::make_unique<CDiskCacheIndexFile>(indexInfo);
    if (!index->isValid() || index->size() < 1)
        return;
    if (!index->load())
        index->reset(slotCount);
    auto database = std::make_unique<CQImageDiskCacheDatabaseFile>(databaseInfo, true, index->slotSize());
    if (database->isValid())
        d = std::make_unique<Private>(folder, std::move(index), std::move(database));
}

bool CQImageDiskCache::removeCache()
{
    if (!d || isReadOnly())
        return false;
    const QString indexName = d->index->fileName();
    const QString databaseName = d->database->fileName();
    d.reset();
    return QFile::remove(indexName) && QFile::remove(databaseName);
}

void CQImageDiskCache::saveIndex()
{
    if (d)
        d->saveIndex();
}

bool CQImageDiskCache::isReadOnly() const
{
    return d && (d->index->isReadOnly() || d->database->isReadOnly());
}

int CQImageDiskCache::boundSize() const
{
    return d ? d->index->boundSize() : 0;
}

QString CQImageDiskCache::key(const QFileInfo& source)
{
    // File names here are case-sensitive: IMG_1.CR2 and img_1.cr2 are two photos, and folding them
    // into one key would hand one of them the other's thumbnail.
    return QDir::toNativeSeparators(source.filePath());
}

QString CQImageDiskCache::fileBaseName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QString() : QString::number(qHash(name, 0u), 10);
}

bool CQImageDiskCache::write(const QImage& image, const QFileInfo& source, const QVariant& userData)
{
    if (!d || image.isNull() || isReadOnly())
        return false;
    const QString entryKey = key(source);
    const QDateTime modified = source.lastModified();
    QWriteLocker locker(&d->lock);
    d->changed = true;
    CDiskCacheIndexFile& index = *d->index;
    bool resampled = false;

    if (const DiskCacheEntry* entry = index.entry(entryKey)) {
        const qint64 offset = entry->positions[DiskCacheEntry::Offset];
        if (offset != -1 && entry->positions[DiskCacheEntry::Size] != 0) {
            const bool changed = !modified.isValid() ||
                                 entry->positions[DiskCacheEntry::SourceTime] != modified.toMSecsSinceEpoch();
            if (!changed)
                return index.setUserData(entryKey, userData);
            qint32 crc = 0;
            const qint64 stored =
                d->database->writeImage(offset, prepareImage(image, index.boundSize(), index.format(), resampled),
                                        index.format(), index.quality(), crc);
            return stored > 0 && index.updateEntry(entryKey, offset, stored, crc, userData, modified);
        }
    }

    const QImage prepared = prepareImage(image, index.boundSize(), index.format(), resampled);
    const Stored stored = storeInNewSlot(prepared);
    if (stored.offset == -1 || stored.size == 0)
        return false;
    if (resampled) {
        QMessageLogger().warning() << "disk cache warning: image" << entryKey
                                   << QStringLiteral("was resampled (bound size = %1, image size = %2 x %3)!")
                                          .arg(index.boundSize())
                                          .arg(image.width())
                                          .arg(image.height());
    }
    return index.insertEntry(entryKey, stored.offset, stored.size, stored.crc, userData, modified);
}

CQImageDiskCache::Stored CQImageDiskCache::storeInNewSlot(const QImage& prepared)
{
    CDiskCacheIndexFile& index = *d->index;
    Stored stored;
    stored.offset = index.nextWriteOffset();
    if (stored.offset == -1)
        return Stored();
    stored.size =
        d->database->writeImage(stored.offset, prepared, index.format(), index.quality(), stored.crc);
    if (stored.size == 0 && index.removeOldest()) {
        stored.offset = index.nextWriteOffset();
        if (stored.offset == -1)
            return Stored();
        stored.size =
            d->database->writeImage(stored.offset, prepared, index.format(), index.quality(), stored.crc);
    }
    return stored;
}

bool CQImageDiskCache::remove(const QFileInfo& source)
{
    if (!d)
        return false;
    const QString entryKey = key(source);
    QWriteLocker locker(&d->lock);
    d->changed = true;
    return !d->index->isReadOnly() && d->index->removeEntry(entryKey, true);
}

QImage CQImageDiskCache::read(const QFileInfo& source)
{
    return read(key(source));
}

QImage CQImageDiskCache::read(const QString& entryKey)
{
    if (!d || entryKey.isEmpty())
        return QImage();
    QImage image;
    bool sound = false;
    DiskCacheEntry seen;
    // Reused from one read to the next on each thread: thumbnails of a
    // folder are read one after another.
    thread_local QByteArray bytes;
    QByteArray format;
    int bound = 0;
    {
        QReadLocker locker(&d->lock);
        const DiskCacheEntry* entry = d->index->entry(entryKey);
        if (!entry)
            return QImage();
        seen = *entry;
        const qint64 size = seen.positions[DiskCacheEntry::Size];
        qint32 crc = 0;
        if (d->database->read(seen.positions[DiskCacheEntry::Offset], size, bytes, &crc)) {
            sound = crc == seen.crc;
            format = d->index->format();
            // Stored pictures fit the bound; a larger one is damage.
            bound = d->index->boundSize();
        }
    }
    // The bytes are this reader's own copy: decoding needs no lock.
    if (sound)
        image = CQImageDiskCacheDatabaseFile::decode(reinterpret_cast<const uchar*>(bytes.constData()),
                                                     bytes.size(), format, bound);
    if (!sound && !d->index->isReadOnly()) {
        // Another writer may have replaced the entry since the read lock was
        // released; only the entry that failed is dropped.
        QWriteLocker locker(&d->lock);
        d->changed = true;
        const DiskCacheEntry* entry = d->index->entry(entryKey);
        if (entry && entry->positions == seen.positions && entry->crc == seen.crc)
            d->index->removeEntry(entryKey, true);
    }
    return image;
}

QVariant CQImageDiskCache::userData(const QFileInfo& source)
{
    if (!d)
        return QVariant();
    const QString entryKey = key(source);
    QReadLocker locker(&d->lock);
    return d->index->userData(entryKey);
}

QDateTime CQImageDiskCache::sourceModified(const QFileInfo& source)
{
    if (!d)
        return QDateTime();
    const QString entryKey = key(source);
    QReadLocker locker(&d->lock);
    return d->index->sourceTime(entryKey);
}

bool CQImageDiskCache::isOutdated(const QFileInfo& source)
{
    if (!d)
        return false;
    const QString entryKey = key(source);
    if (entryKey.isEmpty())
        return false;
    const QDateTime current = source.lastModified();
    QReadLocker locker(&d->lock);
    const DiskCacheEntry* entry = d->index->entry(entryKey);
    if (!entry || !current.isValid())
        return true;
    return entry->positions[DiskCacheEntry::SourceTime] != current.toMSecsSinceEpoch();
}

} // namespace DiskCache
