// Turns each input into the files of a thumbnail disk cache, opens it as the
// program does, reads every key, stores a new thumbnail and reads it back,
// stores over a known key, removes another, closes and opens it again. The
// first byte chooses how the input becomes the files (see Mode); the rest also
// goes straight to the cache's JPEG decoder.
//
// A cache whose files hold anything must open, read a damaged entry as
// missing (never as another picture) and go on storing: the harness aborts
// when it does not.
//
// LUM_FUZZ_WRITE_SEEDS=<folder> writes the seeds, made from a cache that this
// program's own code filled at start-up, into <folder> and exits.

#include "fuzz/FuzzSupport.h"
#include "modules/qvStandalone/diskCache/Crc32.h"
#include "modules/qvStandalone/diskCache/DiskCacheIndexFile.h"
#include "modules/qvStandalone/diskCache/JpegImageDecoder.h"
#include "modules/qvStandalone/diskCache/QImageDiskCache.h"
#include "modules/qvStandalone/diskCache/QImageDiskCacheDatabaseFile.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace DiskCache;

namespace {

enum Mode
{
    IndexBytes,  // the input is the index file; the database is the good one
    ImageBytes,  // the input is the stored images, laid slot by slot
    BothFiles,   // a 16-bit length, the index file, then the stored images
    ByteDamage,  // edits of the good files' bytes: flip, set, cut, insert
    SlotContent, // the input is the first slot's image, its index entry fitted
    IndexEdits,  // edits of the good index's fields, then written as the program does
    ModeCount
};

constexpr int kSlotCount = 4;
const QString kAppName = QStringLiteral("Lumetrav1");

struct Good
{
    QByteArray index;
    QByteArray database;
    DiskCacheIndex record;
    QStringList keys;
    QVector<QImage> images;     // as the good cache reads them back, per key
    QVector<QByteArray> stored; // each key's bytes in its slot
};

Good g_good;
QString g_folder; // the cache's folder, emptied before each run
QFileInfo g_newSource;
QImage g_newImage;
QImage g_otherImage; // stored over a known key
QByteArray g_index;  // the index file of the run

/// What the run's index file held, for the report of a finding.
QString describeIndex()
{
    DiskCacheIndex record;
    if (!CDiskCacheIndexFile::parse(g_index.constData(), g_index.size(), record))
        return QStringLiteral("index not trusted");
    QString text = QStringLiteral("format %1, next %2, slots %3, bound %4, slot size %5, free %6, ages %7")
                       .arg(QString::fromLatin1(record.format))
                       .arg(record.nextOffset)
                       .arg(record.slotCount)
                       .arg(record.boundSize)
                       .arg(record.slotSize)
                       .arg(record.freeOffsets.size())
                       .arg(record.ageIndex.size());
    for (auto it = record.entries.cbegin(); it != record.entries.cend(); ++it)
        text += QStringLiteral("\n  %1: offset %2 size %3 inserted %4 crc %5")
                    .arg(it.key())
                    .arg(it->positions[0])
                    .arg(it->positions[1])
                    .arg(it->positions[3])
                    .arg(it->crc);
    return text;
}

[[noreturn]] void fail(const char* what, const QString& detail = QString())
{
    fprintf(stderr, "fuzz_diskCache: %s %s\n%s\n", what, qPrintable(detail), qPrintable(describeIndex()));
    abort();
}

QImage pattern(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgb((x * 16 + seed * 70) & 0xFF, (y * 16 + seed * 40) & 0xFF, (seed * 90) & 0xFF));
    return image;
}

QFileInfo makeSource(const QString& path, qint64 msecs)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("raw") != 3)
        fail("cannot write source", path);
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs), QFileDevice::FileModificationTime);
    file.close();
    return QFileInfo(path);
}

QString indexPath()
{
    return QDir(g_folder).filePath(CQImageDiskCache::fileBaseName() + QStringLiteral(".idx"));
}

QString databasePath()
{
    return QDir(g_folder).filePath(CQImageDiskCache::fileBaseName() + QStringLiteral(".idb"));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write", path);
}

void emptyFolder()
{
    QFile::remove(indexPath());
    QFile::remove(databasePath());
}

/// The stored images laid out as the database holds them: each key's share
/// of `bytes` at its slot, the last one running to the end.
QByteArray databaseOf(const QByteArray& bytes)
{
    QByteArray database;
    int at = 0;
    for (int i = 0; i < g_good.keys.size() && at < bytes.size(); ++i) {
        const DiskCacheEntry entry = g_good.record.entries.value(g_good.keys[i]);
        const int offset = int(entry.positions[DiskCacheEntry::Offset]);
        const bool last = i + 1 == g_good.keys.size();
        const int length = last ? bytes.size() - at : qMin(int(g_good.stored[i].size()), bytes.size() - at);
        if (database.size() < offset)
            database.append(g_good.database.mid(database.size(), offset - database.size()));
        database.append(bytes.mid(at, length));
        at += length;
    }
    return database;
}

QByteArray imagesOf()
{
    QByteArray bytes;
    for (const QByteArray& stored : qAsConst(g_good.stored))
        bytes += stored;
    return bytes;
}

/// Reads input bytes in order; zeros once they run out.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    quint32 u32()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return v;
    }
    qint64 i64()
    {
        const quint64 high = u32();
        return qint64((high << 32) | u32());
    }
    /// Mostly slot multiples near the used ones, sometimes any value.
    qint64 offset(qint64 slotSize)
    {
        const uint8_t b = byte();
        return b < 0xF0 ? (qint64(b) - 8) * slotSize + (b % 7 == 0 ? 1 : 0) : i64();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void damageBytes(Reader& in, QByteArray& index, QByteArray& database)
{
    for (int op = 0; op < 16 && !in.atEnd(); ++op) {
        const uint8_t kind = in.byte();
        QByteArray& target = (kind & 1) ? database : index;
        const int at =
            target.isEmpty() ? 0 : int(((in.byte() << 16) | (in.byte() << 8) | in.byte()) % target.size());
        const uint8_t value = in.byte();
        switch ((kind >> 1) % 5) {
        case 0:
            if (!target.isEmpty())
                target[at] = char(target[at] ^ (value ? value : 1));
            break;
        case 1:
            if (!target.isEmpty())
                target[at] = char(value);
            break;
        case 2:
            target.truncate(at);
            break;
        case 3:
            target.insert(at, QByteArray(value % 9 + 1, char(value)));
            break;
        case 4:
            target.remove(at, value % 9 + 1);
            break;
        }
    }
}

void editIndex(Reader& in, DiskCacheIndex& index)
{
    static const QByteArray kFormats[] = {"JPG", "jpeg", "png",  "bmp",  "ppm",  "pbm",  "pgm", "xbm", "xpm",
                                          "ico", "cur",  "tiff", "webp", "wbmp", "icns", "gif", "svg", "x"};
    const qint64 slot = index.slotSize > 0 ? index.slotSize : CDiskCacheIndexFile::kDefaultSlotSize;
    for (int op = 0; op < 24 && !in.atEnd(); ++op) {
        QStringList keys = index.entries.keys();
        const uint8_t kind = in.byte();
        const QString key = keys.isEmpty() ? QString() : keys[in.byte() % keys.size()];
        switch (kind % 14) {
        case 0:
            index.slotCount = in.byte() < 0xF0 ? int(in.byte()) - 4 : int(in.u32());
            break;
        case 1:
            index.nextOffset = in.offset(slot);
            break;
        case 2:
            if (!key.isEmpty())
                index.entries[key].positions[in.byte() % 4] = in.offset(slot);
            break;
        case 3:
            if (!key.isEmpty())
                index.entries[key].positions[DiskCacheEntry::Size] += qint64(in.byte()) - 128;
            break;
        case 4:
            if (!key.isEmpty())
                index.entries[key].crc ^= qint32(in.u32());
            break;
        case 5:
            if (!index.ageIndex.isEmpty())
                index.ageIndex.erase(index.ageIndex.begin() + in.byte() % index.ageIndex.size());
            break;
        case 6:
            index.ageIndex.insert(qint64(in.byte()) - 8, key);
            break;
        case 7:
            index.freeOffsets.append(in.offset(slot));
            break;
        case 8:
            index.format = kFormats[in.byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
            break;
        case 9:
            index.boundSize = int(in.u32());
            break;
        case 10:
            index.slotSize = in.byte() < 0x80 ? qint64(in.byte()) * 64 : in.i64();
            break;
        case 11:
            index.entries.remove(key);
            break;
        case 12:
            // Another key on the same slot, or one entry under a new name.
            if (!key.isEmpty())
                index.entries.insert(key + QChar('0' + in.byte() % 10), index.entries.value(key));
            break;
        case 13:
            if (!key.isEmpty())
                index.entries[key].userData = in.byte() & 1
                                                  ? QVariant(QSize(-1, in.byte()))
                                                  : QVariant::fromValue(CachedImageInfo{true, QSize()});
            break;
        }
    }
}

bool same(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row))
                return false;
    return true;
}

/// Close to `expected` through a lossy format: mean channel error small.
bool near(const QImage& image, const QImage& expected)
{
    if (image.size() != expected.size())
        return false;
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    qint64 error = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = expected.pixel(col, row);
            error += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return error <= qint64(x.width()) * x.height() * 3 * 12;
}

/// Whether the run's index itself gives `key` the stored bytes of good image
/// `j` (its keys renamed or swapped): the cache cannot know better.
bool indexNamesImage(const QString& key, int j)
{
    DiskCacheIndex record;
    if (!CDiskCacheIndexFile::parse(g_index.constData(), g_index.size(), record) ||
        !record.entries.contains(key))
        return false;
    const DiskCacheEntry entry = record.entries.value(key);
    return entry.crc == g_good.record.entries.value(g_good.keys[j]).crc &&
           entry.positions[DiskCacheEntry::Size] == g_good.stored[j].size();
}

/// A key the good cache holds gives its own picture, the one its entry names,
/// or none.
void checkKnownKeys(CQImageDiskCache& cache, unsigned exempt, const char* when)
{
    for (int i = 0; i < g_good.keys.size(); ++i) {
        const QImage image = cache.read(g_good.keys[i]);
        if ((exempt & (1u << i)) || image.isNull() || same(image, g_good.images[i]))
            continue;
        bool named = false;
        for (int j = 0; j < g_good.keys.size() && !named; ++j)
            named = same(image, g_good.images[j]) && indexNamesImage(g_good.keys[i], j);
        if (!named)
            fail(when, QStringLiteral("another picture for ") + g_good.keys[i]);
    }
}

void makeGoodCache(const QString& home)
{
    g_folder = home + QStringLiteral("/cache");
    QDir().mkpath(g_folder);
    QDir().mkpath(home + QStringLiteral("/src"));
    const QSize sizes[] = {QSize(16, 12), QSize(40, 30), QSize(24, 40)};
    {
        CQImageDiskCache cache{QDir(g_folder), kSlotCount};
        if (!cache.isOpen())
            fail("good cache does not open");
        for (int i = 0; i < 3; ++i) {
            // The same keys in every process, so that inputs holding them
            // mean the same everywhere; the sources' times play no part.
            const QFileInfo source(QStringLiteral("/photos/IMG_%1.CR2").arg(i));
            const QVariant info =
                i == 2 ? QVariant(i) : QVariant::fromValue(CachedImageInfo{i == 0, QSize(600, 400)});
            if (!cache.write(pattern(sizes[i].width(), sizes[i].height(), i), source, info))
                fail("good cache does not store");
            g_good.keys.append(CQImageDiskCache::key(source));
        }
        for (const QString& key : qAsConst(g_good.keys))
            g_good.images.append(cache.read(key));
    }
    g_good.index = readAll(indexPath());
    g_good.database = readAll(databasePath());
    if (!CDiskCacheIndexFile::parse(g_good.index.constData(), g_good.index.size(), g_good.record))
        fail("good index does not parse");
    for (const QString& key : qAsConst(g_good.keys)) {
        const DiskCacheEntry entry = g_good.record.entries.value(key);
        g_good.stored.append(g_good.database.mid(int(entry.positions[DiskCacheEntry::Offset]),
                                                 int(entry.positions[DiskCacheEntry::Size])));
    }
    g_newSource = makeSource(home + QStringLiteral("/src/new.CR2"), 1700000000000);
    g_newImage = pattern(24, 24, 5);
    // Smooth, so that any of the formats the index may name keeps it close.
    g_otherImage = QImage(20, 28, QImage::Format_RGB32);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 20; ++x)
            g_otherImage.setPixel(x, y, qRgb(40 + x * 8, 30 + y * 6, 200 - x * 4));
}

void writeSeeds(const QString& folder)
{
    QDir().mkpath(folder);
    const auto seed = [&](const char* name, Mode mode, const QByteArray& rest) {
        writeFile(QDir(folder).filePath(QString::fromLatin1(name)), QByteArray(1, char(mode)) + rest);
    };
    seed("index", IndexBytes, g_good.index);
    seed("images", ImageBytes, imagesOf());
    QByteArray length(2, 0);
    qToBigEndian<quint16>(quint16(g_good.index.size()), length.data());
    seed("both", BothFiles, length + g_good.index + imagesOf());
    // Flip a byte of the first image, cut the index after its entry count.
    seed("damage", ByteDamage,
         QByteArray::fromHex("010000c840"
                             "0400001b00"));
    seed("slot", SlotContent, g_good.stored.value(1));
    // Slot count 3 (full), drop an age item, then PNG.
    seed("edits", IndexEdits,
         QByteArray::fromHex("0007"
                             "050000"
                             "080002"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString home = LumFuzz::isolateProfile();
    LumFuzz::startApplication<QCoreApplication>("fuzz_diskCache");
    QCoreApplication::setApplicationName(kAppName);
    CachedImageInfo::registerMetaType();

    makeGoodCache(home);
    if (const char* seeds = getenv("LUM_FUZZ_WRITE_SEEDS")) {
        writeSeeds(QString::fromLocal8Bit(seeds));
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    decodeJpegToRgb32(rest, qint64(restSize), CDiskCacheIndexFile::kMaxBoundSize);

    const QByteArray bytes(reinterpret_cast<const char*>(rest), int(restSize));
    QByteArray index = g_good.index;
    QByteArray database = g_good.database;
    unsigned exempt = 0; // keys whose picture the input or the run gives
    Reader in(rest, restSize);
    switch (data[0] % ModeCount) {
    case IndexBytes:
        index = bytes;
        break;
    case ImageBytes:
        database = databaseOf(bytes);
        break;
    case BothFiles: {
        const int length = restSize < 2 ? 0 : qMin(int(restSize) - 2, (rest[0] << 8) | rest[1]);
        index = bytes.mid(2, length);
        database = databaseOf(bytes.mid(2 + length));
        break;
    }
    case ByteDamage:
        damageBytes(in, index, database);
        break;
    case SlotContent: {
        if (bytes.isEmpty() || bytes.size() > g_good.record.slotSize)
            return 0;
        DiskCacheIndex record = g_good.record;
        DiskCacheEntry& entry = record.entries[g_good.keys[0]];
        database.replace(int(entry.positions[DiskCacheEntry::Offset]), bytes.size(), bytes);
        entry.positions[DiskCacheEntry::Size] = bytes.size();
        entry.crc = qint32(Crc32::of(bytes.constData(), bytes.size()));
        index = CDiskCacheIndexFile::serialize(record);
        exempt = 1;
        break;
    }
    case IndexEdits: {
        DiskCacheIndex record = g_good.record;
        editIndex(in, record);
        index = CDiskCacheIndexFile::serialize(record);
        break;
    }
    }

    g_index = index;
    emptyFolder();
    writeFile(indexPath(), index);
    writeFile(databasePath(), database);

    const int again = int(size % 3);
    const int removed = (again + 1) % 3;
    QImage stored, other;
    bool newKept = false;
    {
        CQImageDiskCache cache{QDir(g_folder), kSlotCount};
        if (!cache.isOpen() || cache.isReadOnly())
            fail("cache does not open for writing");
        checkKnownKeys(cache, exempt, "first read:");
        DiskCacheIndex parsed;
        if (CDiskCacheIndexFile::parse(index.constData(), index.size(), parsed)) {
            for (auto it = parsed.entries.cbegin(); it != parsed.entries.cend(); ++it) {
                cache.read(it.key());
                cache.userData(QFileInfo(it.key()));
            }
        }
        if (!cache.write(g_newImage, g_newSource, QVariant::fromValue(CachedImageInfo{false, QSize(24, 24)})))
            fail("cannot store a new thumbnail");
        stored = cache.read(g_newSource);
        if (!near(stored, g_newImage))
            fail("new thumbnail reads back as another picture");
        if (cache.isOutdated(g_newSource))
            fail("new thumbnail is outdated");
        checkKnownKeys(cache, exempt, "after storing:");

        // A known key stored again goes over its entry, or into a new slot
        // when the damage dropped it; another one is removed.
        const QFileInfo againSource(g_good.keys[again]);
        cache.sourceModified(againSource);
        cache.isOutdated(againSource);
        if (!cache.write(g_otherImage, againSource, QVariant(7)))
            fail("cannot store over a known key");
        exempt |= 1u << again;
        other = cache.read(againSource);
        if (!near(other, g_otherImage))
            fail("known key stored again reads back as another picture");
        cache.remove(QFileInfo(g_good.keys[removed]));
        if (!cache.read(g_good.keys[removed]).isNull())
            fail("removed key still reads");
        checkKnownKeys(cache, exempt, "after storing again:");
        // Only a cache of one slot gives it up for the key stored after it.
        const QImage newAgain = cache.read(g_newSource);
        newKept = !newAgain.isNull();
        if (newKept && !same(newAgain, stored))
            fail("new thumbnail changed");
    }
    {
        CQImageDiskCache cache{QDir(g_folder), kSlotCount};
        if (!cache.isOpen() || cache.isReadOnly())
            fail("cache does not open again");
        if (newKept && !same(cache.read(g_newSource), stored))
            fail("new thumbnail is lost when the cache opens again");
        if (!same(cache.read(g_good.keys[again]), other))
            fail("known key stored again is lost when the cache opens again");
        if (!cache.read(g_good.keys[removed]).isNull())
            fail("removed key reads when the cache opens again");
        checkKnownKeys(cache, exempt, "reopened:");
    }
    return 0;
}
