// Stores and reads back thumbnails of 256 px through the disk cache, then the
// same thumbnails as one JPEG file each in a folder named by the hash of the
// source's URI. Both at JPEG quality 80.
// Reads go through several rounds, cache and files taking turns within each.
//   bench_DiskCache [count] [work folder] [rounds]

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
#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>
#include <time.h>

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

// CPU time of this process: the machine may be shared, and wall time then
// says more about the neighbours than about the work.
qint64 cpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

double rate(int count, qint64 us)
{
    return us > 0 ? count * 1e6 / us : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumetrav1"));
    CachedImageInfo::registerMetaType();
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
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
    const QDir cacheFolder(root.filePath(QStringLiteral("cache")));

    // Each phase gives its wall and CPU time (in microseconds); reads run
    // several rounds, the two kinds taking turns, and the best round of each
    // counts.
    struct Times
    {
        qint64 wall = std::numeric_limits<qint64>::max();
        qint64 cpu = std::numeric_limits<qint64>::max();
    };
    const auto timed = [](Times& best, const std::function<void()>& work) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = cpuUs();
        work();
        best.wall = std::min(best.wall, timer.nsecsElapsed() / 1000);
        best.cpu = std::min(best.cpu, cpuUs() - cpuStart);
    };

    // Cache: store all and close (writes the index); reading reopens, looks
    // up and reads all.
    Times cacheWrite, cacheReadTimes, filesWrite, filesReadTimes;
    int cacheStored = 0;
    timed(cacheWrite, [&] {
        DiskCache::CQImageDiskCache cache(cacheFolder, count);
        for (int i = 0; i < count; ++i)
            cacheStored += cache.write(images[i % images.size()], sources[i], info) ? 1 : 0;
    });
    // One file per thumbnail: save each; reading checks the source's time
    // and loads each.
    int filesStored = 0;
    timed(filesWrite, [&] {
        for (int i = 0; i < count; ++i)
            filesStored += images[i % images.size()].save(thumbPaths[i], "JPG", 80) ? 1 : 0;
    });
    // Reads take turns every kChunk thumbnails, so that the shared
    // machine's slower moments fall on both alike; the cache is opened anew
    // each round (its index read counts with its reads).
    constexpr int kChunk = 500;
    int cacheRead = 0;
    int filesRead = 0;
    for (int round = 0; round < rounds; ++round) {
        Times cacheRound{0, 0}, filesRound{0, 0};
        const auto add = [&](Times& total, const std::function<void()>& work) {
            Times once;
            timed(once, work);
            total.wall += once.wall;
            total.cpu += once.cpu;
        };
        cacheRead = 0;
        filesRead = 0;
        std::unique_ptr<DiskCache::CQImageDiskCache> cache;
        add(cacheRound, [&] { cache = std::make_unique<DiskCache::CQImageDiskCache>(cacheFolder, count); });
        for (int first = 0; first < count; first += kChunk) {
            const int last = std::min(count, first + kChunk);
            add(cacheRound, [&] {
                for (int i = first; i < last; ++i) {
                    if (cache->isOutdated(sources[i]) || !cache->userData(sources[i]).isValid())
                        continue;
                    cacheRead += cache->read(sources[i]).isNull() ? 0 : 1;
                }
            });
            add(filesRound, [&] {
                for (int i = first; i < last; ++i) {
                    const QFileInfo thumb(thumbPaths[i]);
                    if (!thumb.exists() ||
                        QFileInfo(sources[i].filePath()).lastModified() > thumb.lastModified())
                        continue;
                    filesRead += QImage(thumbPaths[i], "JPG").isNull() ? 0 : 1;
                }
            });
        }
        add(cacheRound, [&] { cache.reset(); });
        cacheReadTimes.wall = std::min(cacheReadTimes.wall, cacheRound.wall);
        cacheReadTimes.cpu = std::min(cacheReadTimes.cpu, cacheRound.cpu);
        filesReadTimes.wall = std::min(filesReadTimes.wall, filesRound.wall);
        filesReadTimes.cpu = std::min(filesReadTimes.cpu, filesRound.cpu);
    }

    std::printf("thumbnails: %d of 256 x 171 px, JPEG quality 80, work folder %s; reads best of %d rounds\n",
                count, qPrintable(root.path()), rounds);
    std::printf("%-22s %9s %9s %9s %9s %9s %9s %14s\n", "", "store ms", "store cpu", "store /s", "read ms",
                "read cpu", "read /s", "allocated");
    const auto row = [&](const char* name, const Times& store, const Times& read, const QString& folder) {
        std::printf("%-22s %9lld %9lld %9.0f %9lld %9lld %9.0f %14lld\n", name, store.wall / 1000,
                    store.cpu / 1000, rate(count, store.wall), read.wall / 1000, read.cpu / 1000,
                    rate(count, read.wall), folderBytes(folder));
    };
    row("disk cache", cacheWrite, cacheReadTimes, root.filePath(QStringLiteral("cache")));
    row("one file per thumbnail", filesWrite, filesReadTimes, root.filePath(QStringLiteral("thumbs")));
    std::printf("speed cache / files (above 1: cache faster): store %.2f (cpu %.2f), read %.2f (cpu %.2f)\n",
                double(filesWrite.wall) / std::max<qint64>(1, cacheWrite.wall),
                double(filesWrite.cpu) / std::max<qint64>(1, cacheWrite.cpu),
                double(filesReadTimes.wall) / std::max<qint64>(1, cacheReadTimes.wall),
                double(filesReadTimes.cpu) / std::max<qint64>(1, cacheReadTimes.cpu));
    std::printf("checks: cache stored %d read %d, files stored %d read %d\n", cacheStored, cacheRead,
                filesStored, filesRead);
    return cacheStored == count && cacheRead == count && filesStored == count && filesRead == count ? 0 : 1;
}
