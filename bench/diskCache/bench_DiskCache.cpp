// Stores and reads back thumbnails of 256 px through the disk cache, then the
// same thumbnails as one JPEG file each in a folder named by the hash of the
// source's URI. Both at JPEG quality 80.
//   bench_DiskCache [count] [work folder]

#include "modules/qvStandalone/diskCache/QImageDiskCache.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

#include <sys/stat.h>

namespace {

// Photo-like content: smooth light with fine noise, so the encoder works as
// it does on real pictures.
QImage makeThumbnail(int seed)
{
    QImage image(256, 171, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) + 1);
    const int r0 = random.bounded(256), g0 = random.bounded(256), b0 = random.bounded(256);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = random.bounded(24);
            line[x] =
                qRgb((r0 + x / 2 + noise) & 0xFF, (g0 + y + noise) & 0xFF, (b0 + (x + y) / 3 + noise) & 0xFF);
        }
    }
    return image;
}

// Bytes the file system allocated: the database file is sparse where slots
// were never written, and small files each take whole blocks.
qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files);
    while (it.hasNext()) {
        struct stat info;
        if (::stat(QFile::encodeName(it.next()).constData(), &info) == 0)
            total += qint64(info.st_blocks) * 512;
    }
    return total;
}

double rate(int count, qint64 ms)
{
    return ms > 0 ? count * 1000.0 / ms : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumetrav1"));
    CachedImageInfo::registerMetaType();
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir work(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                                : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    QDir root(work.path());
    root.mkdir(QStringLiteral("src"));
    root.mkdir(QStringLiteral("cache"));
    root.mkdir(QStringLiteral("thumbs"));

    QVector<QImage> images;
    for (int i = 0; i < 64; ++i)
        images.append(makeThumbnail(i));
    QVector<QFileInfo> sources;
    QVector<QString> thumbPaths;
    for (int i = 0; i < count; ++i) {
        const QString path = root.filePath(QStringLiteral("src/IMG_%1.CR2").arg(i, 5, 10, QLatin1Char('0')));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        sources.append(QFileInfo(path));
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        thumbPaths.append(root.filePath(QStringLiteral("thumbs/") +
                                        QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() +
                                        QStringLiteral(".jpg")));
    }
    const QVariant info = QVariant::fromValue(CachedImageInfo{true, QSize(-1, -1)});
    QElapsedTimer timer;

    // Cache: store all, close (writes the index), reopen, look up and read all.
    timer.start();
    int cacheStored = 0;
    {
        DiskCache::CQImageDiskCache cache(QDir(root.filePath(QStringLiteral("cache"))), count);
        for (int i = 0; i < count; ++i)
            cacheStored += cache.write(images[i % images.size()], sources[i], info) ? 1 : 0;
    }
    const qint64 cacheWriteMs = timer.restart();
    int cacheRead = 0;
    {
        DiskCache::CQImageDiskCache cache(QDir(root.filePath(QStringLiteral("cache"))), count);
        for (int i = 0; i < count; ++i) {
            if (cache.isOutdated(sources[i]) || !cache.userData(sources[i]).isValid())
                continue;
            cacheRead += cache.read(sources[i]).isNull() ? 0 : 1;
        }
    }
    const qint64 cacheReadMs = timer.restart();

    // One file per thumbnail: save each, then check the source's time and load each.
    int filesStored = 0;
    for (int i = 0; i < count; ++i)
        filesStored += images[i % images.size()].save(thumbPaths[i], "JPG", 80) ? 1 : 0;
    const qint64 filesWriteMs = timer.restart();
    int filesRead = 0;
    for (int i = 0; i < count; ++i) {
        const QFileInfo thumb(thumbPaths[i]);
        if (!thumb.exists() || QFileInfo(sources[i].filePath()).lastModified() > thumb.lastModified())
            continue;
        filesRead += QImage(thumbPaths[i], "JPG").isNull() ? 0 : 1;
    }
    const qint64 filesReadMs = timer.elapsed();

    std::printf("thumbnails: %d of 256 x 171 px, JPEG quality 80, work folder %s\n", count,
                qPrintable(root.path()));
    std::printf("%-22s %10s %12s %10s %12s %14s\n", "", "store ms", "store /s", "read ms", "read /s",
                "allocated");
    std::printf("%-22s %10lld %12.0f %10lld %12.0f %14lld\n", "disk cache", cacheWriteMs,
                rate(count, cacheWriteMs), cacheReadMs, rate(count, cacheReadMs),
                folderBytes(root.filePath(QStringLiteral("cache"))));
    std::printf("%-22s %10lld %12.0f %10lld %12.0f %14lld\n", "one file per thumbnail", filesWriteMs,
                rate(count, filesWriteMs), filesReadMs, rate(count, filesReadMs),
                folderBytes(root.filePath(QStringLiteral("thumbs"))));
    std::printf("ratio cache / files: store %.2f, read %.2f\n",
                rate(count, cacheWriteMs) / rate(count, filesWriteMs),
                rate(count, cacheReadMs) / rate(count, filesReadMs));
    std::printf("checks: cache stored %d read %d, files stored %d read %d\n", cacheStored, cacheRead,
                filesStored, filesRead);
    return cacheStored == count && cacheRead == count && filesStored == count && filesRead == count ? 0 : 1;
}
