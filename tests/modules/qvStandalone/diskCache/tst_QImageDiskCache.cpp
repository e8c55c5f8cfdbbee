/*
 * Tests the thumbnail cache and its index format directly, inside the test process. Fixture
 * supplies a temporary folder and source files with chosen times. A test usually opens a cache in
 * an inner block, because the index is written when the cache closes, and then either parses the
 * saved index or opens a second cache on the same files. For damage tests, rewrite and
 * rewriteIndex alter the closed files between those two steps. The application name has to be set
 * before the first cache opens, since the file names derive from it.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/diskCache/DiskCacheIndexFile.h"
#include "modules/qvStandalone/diskCache/QImageDiskCache.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace DiskCache;

namespace {

const QString kBaseName = QStringLiteral("3073579773"); // hash of "Lumetrav1"
// Slot size of a new cache, 196608 bytes. Offsets in the database are multiples of it: the first
// image starts at 0, the second at S.
constexpr qint64 S = 0x30000;

QImage filled(QColor color, int width = 160, int height = 120)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Allows a difference of up to 7 per channel, since the stored JPG does not give back exact
// colours.
bool near(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) < 8 && qAbs(qGreen(a) - b.green()) < 8 && qAbs(qBlue(a) - b.blue()) < 8;
}

// Looks at the centre pixel alone, which is enough for the evenly filled test images. The null
// check comes first because a failed read gives an image without pixels.
bool shows(const QImage& image, QColor color)
{
    return !image.isNull() && near(image.pixel(image.width() / 2, image.height() / 2), color);
}

/// A folder with cache files and source files whose times the test sets.
class Fixture
{
public:
    // Sources go into a subfolder, so that a list of the files in the top folder shows the cache's
    // own files and nothing else.
    Fixture() { QDir(dir.path()).mkdir("src"); }

    // Creates the source on the first call and afterwards changes just its time, so a test can
    // make a photo look edited by calling it again. The result is a new QFileInfo, because an
    // older one may still hold the former time.
    QFileInfo source(const QString& name, qint64 msecs = 1600000000000)
    {
        const QString path = dir.filePath("src/" + name);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        if (file.size() == 0) {
            file.write("raw");
            // The bytes must reach the file before its time is set. Left in the buffer, they would
            // be written on closing and move the modification time to the present.
            file.flush();
        }
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs), QFileDevice::FileModificationTime);
        file.close();
        return QFileInfo(path);
    }

    QString indexPath() const { return dir.filePath(kBaseName + ".idx"); }
    QString databasePath() const { return dir.filePath(kBaseName + ".idb"); }
    QDir folder() const { return QDir(dir.path()); }

    // Reads what is on disk, so changes made by a cache that is still open are not in the result.
    DiskCacheIndex savedIndex() const
    {
        QFile file(indexPath());
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        DiskCacheIndex index;
        CDiskCacheIndexFile::parse(bytes.constData(), bytes.size(), index);
        return index;
    }

    QTemporaryDir dir;
};

// Replaces the raw content of a file by what the callback makes of it, whatever the new length. A
// failed QVERIFY here marks the test as failed but returns from this helper alone, so the calling
// test runs on.
void rewrite(const QString& path, const std::function<void(QByteArray&)>& change)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    change(bytes);
    QVERIFY(file.resize(0));
    file.write(bytes);
}

// Parses the index, lets the callback change its fields and serializes it again. The result is
// well formed but may carry wrong values, which reaches checks that raw byte damage through
// rewrite would not get to.
void rewriteIndex(const QString& path, const std::function<void(DiskCacheIndex&)>& change)
{
    rewrite(path, [&](QByteArray& bytes) {
        DiskCacheIndex index;
        QVERIFY(CDiskCacheIndexFile::parse(bytes.constData(), bytes.size(), index));
        change(index);
        bytes = CDiskCacheIndexFile::serialize(index);
    });
}

using Damage = std::function<void(Fixture&)>;

} // namespace

// Needed for a std::function to travel through a test data column and QFETCH. The macro has to
// stand at global scope, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(Damage)

class tst_QImageDiskCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The base name of the cache files comes from the application name, so without this line
        // the paths that Fixture builds from kBaseName would not match.
        QCoreApplication::setApplicationName("Lumetrav1");
        CachedImageInfo::registerMetaType();
    }

    void filesAreNamedAfterTheApplication()
    {
        QCOMPARE(CQImageDiskCache::fileBaseName(), kBaseName);
        Fixture f;
        {
            CQImageDiskCache cache(f.folder(), 10);
            QVERIFY(cache.isOpen());
            QVERIFY(!cache.isReadOnly());
            QCOMPARE(cache.boundSize(), 700);
            QVERIFY(QFile::exists(f.databasePath()));
            // The size is 0 for an empty file and for a missing one, so this only states that no
            // index content has been written yet.
            QCOMPARE(QFileInfo(f.indexPath()).size(), qint64(0));
        }
        // The index reaches the disk when the cache closes.
        const DiskCacheIndex saved = f.savedIndex();
        QCOMPARE(saved.slotCount, 10);
        QCOMPARE(saved.slotSize, S);
        QCOMPARE(saved.format, QByteArray("JPG"));
    }

    void closedCacheGivesEmptyAnswers_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("a file, not a folder") << "src/a.raw";
    }

    void closedCacheGivesEmptyAnswers()
    {
        QFETCH(QString, folder);
        Fixture f;
        const QFileInfo source = f.source("a.raw");
        {
            CQImageDiskCache cache(QDir(f.dir.filePath(folder)), 10);
            QVERIFY(!cache.isOpen());
            QVERIFY(!cache.isReadOnly());
            QCOMPARE(cache.boundSize(), 0);
            QVERIFY(!cache.write(filled(Qt::red), source, QVariant(1)));
            QVERIFY(cache.read(source).isNull());
            // Nothing counts as outdated in a closed cache, while an open one reports an unknown
            // source as outdated.
            QVERIFY(!cache.isOutdated(source));
            QVERIFY(!cache.userData(source).isValid());
            QVERIFY(!cache.sourceModified(source).isValid());
            QVERIFY(!cache.remove(source));
            QVERIFY(!cache.removeCache());
        }
        // Neither a cache file nor the missing folder may appear as a result of the attempts
        // above.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists(f.dir.filePath("missing")));
    }

    void storedImageComesBack()
    {
        Fixture f;
        // The odd 123 milliseconds show that the time is stored in full and not rounded to
        // seconds.
        const QFileInfo a = f.source("IMG_1.CR2", 1600000000123);
        const QFileInfo never = f.source("IMG_2.CR2");
        const CachedImageInfo info{false, QSize(6000, 4000)};
        {
            CQImageDiskCache cache(f.folder(), 10);
            QVERIFY(cache.isOutdated(a));
            QVERIFY(cache.write(filled(QColor(200, 40, 90)), a, QVariant::fromValue(info)));
        }
        // A second cache object on the same files, so the answers below come from what the first
        // one saved on closing.
        CQImageDiskCache cache(f.folder(), 10);
        QVERIFY(!cache.isOutdated(a));
        QVERIFY(cache.isOutdated(never));
        const QImage image = cache.read(CQImageDiskCache::key(a));
        QCOMPARE(image.size(), QSize(160, 120));
        QVERIFY(shows(image, QColor(200, 40, 90)));
        QCOMPARE(CachedImageInfo::fromVariant(cache.userData(a)), info);
        QCOMPARE(cache.sourceModified(a), QDateTime::fromMSecsSinceEpoch(1600000000123));
        // Keys are the native path, letter case kept: another spelling is another photo.
        QCOMPARE(CQImageDiskCache::key(a), a.filePath());
        const QFileInfo otherCase = f.source("img_1.cr2", 1600000000123);
        QVERIFY(cache.isOutdated(otherCase));
        QVERIFY(cache.read(otherCase).isNull());
        QVERIFY(cache.write(filled(Qt::blue), otherCase, QVariant()));
        QVERIFY(shows(cache.read(otherCase), Qt::blue));
        QVERIFY(shows(cache.read(a), QColor(200, 40, 90)));

        f.source("IMG_1.CR2", 1600000009000);
        // A new QFileInfo is built from the path because a may have cached the time from before
        // the change.
        QVERIFY(cache.isOutdated(QFileInfo(a.filePath())));
        QVERIFY(cache.remove(a));
        // The second removal finds no entry any more and reports false.
        QVERIFY(!cache.remove(a));
        QVERIFY(cache.read(a).isNull());
    }

    // Either side over the bound scales the whole image down into it, so a
    // panorama or a tall photo is kept as small as any other thumbnail.
    void largeImagesAreScaledToTheBound_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("stored");
        // The longer side becomes 700 and the other follows in proportion: 3000 * 700 / 4000 =
        // 525. For the wide image 300 * 700 / 4000 = 52.5, which is cut to 52.
        QTest::newRow("both sides") << QSize(4000, 3000) << QSize(700, 525);
        QTest::newRow("wide") << QSize(4000, 300) << QSize(700, 52);
        QTest::newRow("tall") << QSize(300, 4000) << QSize(52, 700);
    }
    void largeImagesAreScaledToTheBound()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, stored);
        Fixture f;
        const QFileInfo a = f.source("big.raw");
        CQImageDiskCache cache(f.folder(), 10);
        // Must be announced before the write that triggers it. The test also fails if the warning
        // never comes, so this checks the message text as well as hiding it.
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QString("disk cache warning: image \"%1\" \"was resampled (bound size = 700, "
                               "image size = %2 x %3)!\"")
                           .arg(CQImageDiskCache::key(a))
                           .arg(size.width())
                           .arg(size.height())));
        QVERIFY(cache.write(filled(Qt::darkGreen, size.width(), size.height()), a, QVariant()));
        const QImage image = cache.read(a);
        QCOMPARE(image.size(), stored);
        QVERIFY(shows(image, Qt::darkGreen));
    }

    void storingAgainKeepsTheSlot()
    {
        Fixture f;
        QFileInfo a = f.source("a.raw", 1000);
        qint64 insertTime = 0;
        {
            CQImageDiskCache cache(f.folder(), 10);
            // Occupies the first slot so that a lands at offset S. At offset 0, the final check
            // could not tell a kept slot from the zero of an entry that is not there.
            QVERIFY(cache.write(filled(Qt::red), f.source("other.raw"), QVariant(0)));
            QVERIFY(cache.write(filled(Qt::red), a, QVariant(1)));
            // Same source time: only the user data changes.
            QVERIFY(cache.write(filled(Qt::blue), a, QVariant(2)));
            QVERIFY(shows(cache.read(a), Qt::red));
            QCOMPARE(cache.userData(a), QVariant(2));
        }
        insertTime =
            f.savedIndex().entries.value(CQImageDiskCache::key(a)).positions[DiskCacheEntry::InsertTime];
        // With a later source time the next write replaces the picture, whereas an equal time kept
        // the old one above.
        a = f.source("a.raw", 2000);
        {
            CQImageDiskCache cache(f.folder(), 10);
            QVERIFY(cache.write(filled(Qt::blue, 40, 30), a, QVariant(3)));
            QVERIFY(shows(cache.read(a), Qt::blue));
            QCOMPARE(cache.read(a).size(), QSize(40, 30));
            QCOMPARE(cache.sourceModified(a), QDateTime::fromMSecsSinceEpoch(2000));
        }
        const DiskCacheEntry entry = f.savedIndex().entries.value(CQImageDiskCache::key(a));
        QCOMPARE(entry.positions[DiskCacheEntry::Offset], S);
        // Replacing a picture does not make its entry younger: it keeps its place in the order in
        // which slots are given up.
        QCOMPARE(entry.positions[DiskCacheEntry::InsertTime], insertTime);
        QCOMPARE(entry.userData, QVariant(3));
    }

    // A source whose time cannot be read counts as changed: storing it again
    // replaces the image.
    void sourceWithoutTimeIsStoredAgain()
    {
        Fixture f;
        const QFileInfo gone(f.dir.filePath("src/gone.raw"));
        QVERIFY(!gone.lastModified().isValid());
        CQImageDiskCache cache(f.folder(), 4);
        // No file exists at this path, so both writes see the same invalid time. Equal valid times
        // would have kept the red image, as in storingAgainKeepsTheSlot.
        QVERIFY(cache.write(filled(Qt::red), gone, QVariant(1)));
        QVERIFY(cache.write(filled(Qt::blue), gone, QVariant(2)));
        QVERIFY(shows(cache.read(gone), Qt::blue));
    }

    // Another process may store thumbnails while this one only reads: closing
    // the reader must not write its older record over theirs.
    void cacheThatOnlyReadLeavesTheIndexAlone()
    {
        Fixture f;
        const QFileInfo a = f.source("a"), b = f.source("b");
        {
            CQImageDiskCache cache(f.folder(), 4);
            QVERIFY(cache.write(filled(Qt::red), a, QVariant(1)));
        }
        {
            // Objects are destroyed in reverse order, so the reader, declared first, closes last.
            // If it saved the index it loaded, the entry for b would be lost and the check below
            // would fail.
            CQImageDiskCache reader(f.folder(), 4);
            QVERIFY(shows(reader.read(a), Qt::red));
            CQImageDiskCache writer(f.folder(), 4);
            QVERIFY(writer.write(filled(Qt::green), b, QVariant(2)));
        } // the writer closes first
        CQImageDiskCache cache(f.folder(), 4);
        QVERIFY(shows(cache.read(a), Qt::red));
        QVERIFY(shows(cache.read(b), Qt::green));
    }

    void oldestEntryGivesUpItsSlot()
    {
        // With two slots, a sits at offset 0 and b at S. Storing c evicts a, the first one stored,
        // and takes offset 0. After c is removed, d goes into that free slot, so b survives
        // although it is now the oldest.
        Fixture f;
        const QFileInfo a = f.source("a"), b = f.source("b"), c = f.source("c"), d = f.source("d");
        {
            CQImageDiskCache cache(f.folder(), 2);
            QVERIFY(cache.write(filled(Qt::red), a, QVariant()));
            QVERIFY(cache.write(filled(Qt::green), b, QVariant()));
        }
        {
            // The slot count of an existing cache is the stored one.
            CQImageDiskCache cache(f.folder(), 50);
            QVERIFY(cache.write(filled(Qt::blue), c, QVariant()));
            QVERIFY(cache.isOutdated(a));
            QVERIFY(cache.read(a).isNull());
            QVERIFY(shows(cache.read(b), Qt::green));
            QVERIFY(shows(cache.read(c), Qt::blue));
        }
        QCOMPARE(f.savedIndex().entries.value(CQImageDiskCache::key(c)).positions[DiskCacheEntry::Offset],
                 qint64(0));
        {
            // A removed entry's slot is taken before the oldest one's.
            CQImageDiskCache cache(f.folder(), 2);
            QVERIFY(cache.remove(c));
            QVERIFY(cache.write(filled(Qt::yellow), d, QVariant()));
            QVERIFY(shows(cache.read(b), Qt::green));
            QVERIFY(shows(cache.read(d), Qt::yellow));
        }
        // Neither opening with 50 above nor the later writes changed the count fixed when the
        // cache was created.
        QCOMPARE(f.savedIndex().slotCount, 2);
    }

    void damagedFilesAreDropped_data()
    {
        QTest::addColumn<Damage>("damage");
        // The keeps columns tell whether the image and its user data are there after a read. A row
        // with both "keeps" and "forgotten" false for an entry means that the damage shows up only
        // when the image is read, and the entry is dropped at that moment.
        QTest::addColumn<bool>("keepsA");
        QTest::addColumn<bool>("keepsB");
        // Whether the reopened cache knows neither entry before any image is read.
        QTest::addColumn<bool>("forgotten");

        QTest::newRow("index truncated")
            << Damage([](Fixture& f) { rewrite(f.indexPath(), [](QByteArray& b) { b.chop(b.size() / 2); }); })
            << false << false << true;
        QTest::newRow("index empty") << Damage([](Fixture& f) {
            rewrite(f.indexPath(), [](QByteArray& b) { b.clear(); });
        }) << false << false << true;
        // The index before the two extra bytes is intact, so the parser must also insist that
        // nothing follows it.
        QTest::newRow("index of another layout")
            << Damage([](Fixture& f) { rewrite(f.indexPath(), [](QByteArray& b) { b.append("v2"); }); })
            << false << false << true;
        // Overwrites four bytes by four others, so the file keeps its length and the index has to
        // be refused for its content.
        QTest::newRow("huge entry count") << Damage([](Fixture& f) {
            rewrite(f.indexPath(), [](QByteArray& b) { b.replace(23, 4, QByteArray::fromHex("7FFFFFFF")); });
        }) << false << false << true;
        // A large count is no reason to give up the index: it is a limit for later writes, and the
        // two stored images stay valid.
        QTest::newRow("huge slot count") << Damage([](Fixture& f) {
            rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) { i.slotCount = 0x7FFFFFFF; });
        }) << true << true << false;
        QTest::newRow("offset past the database") << Damage([](Fixture& f) {
            // Slot count and next offset are raised too, so that 800 * S fits the rest of the
            // index and only the length of the database contradicts it. The entry for b is
            // untouched and stays.
            rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) {
                i.slotCount = 1000;
                i.nextOffset = 900 * S;
                i.entries["a"].positions[DiskCacheEntry::Offset] = 800 * S;
            });
        }) << false << true << false;
        // Thumbnails stored in these would come back grey or black and white.
        QTest::newRow("index names a grey format") << Damage([](Fixture& f) {
            rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) { i.format = "pgm"; });
        }) << false << false << true;
        QTest::newRow("index names a one-bit format") << Damage([](Fixture& f) {
            rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) { i.format = "XBM"; });
        }) << false << false << true;
        // Every slot handed out: a new image must still find one.
        QTest::newRow("age list lost") << Damage([](Fixture& f) {
            // Lowering the count to 2 makes the two stored images fill the cache, so storing the
            // third needs an old entry to evict, without the list that orders them.
            rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) {
                i.slotCount = 2;
                i.ageIndex.clear();
            });
        }) << true << true << false;
        QTest::newRow("slots handed out, no entry") << Damage([](Fixture& f) {
            // The next offset still stands behind the two used slots, so there is neither an
            // unused slot nor an entry to evict. Kept as it is, such an index could never take an
            // image again.
            rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) {
                i.slotCount = 2;
                i.entries.clear();
                i.ageIndex.clear();
            });
        }) << false << false << true;
        QTest::newRow("slot too small for a thumbnail") << Damage([](Fixture& f) {
            // Entries are cleared and the offset is reset so that the slot size of 192 bytes is
            // the one thing wrong with the index.
            rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) {
                i.entries.clear();
                i.ageIndex.clear();
                i.nextOffset = 0;
                i.slotSize = 192;
            });
        }) << false << false << true;
        // The first 100 bytes belong to the image of a, which is cut short, and the image of b at
        // offset S is gone entirely. The index is intact, so both entries are known until they are
        // read.
        QTest::newRow("database truncated")
            << Damage([](Fixture& f) { rewrite(f.databasePath(), [](QByteArray& b) { b.truncate(100); }); })
            << false << false << false;
        QTest::newRow("database missing")
            << Damage([](Fixture& f) { QFile::remove(f.databasePath()); }) << false << false << true;
        QTest::newRow("bad CRC") << Damage([](Fixture& f) {
            // Flips one bit inside the first slot, which holds a. The image of b starts at S and
            // its checksum still matches.
            rewrite(f.databasePath(), [](QByteArray& b) { b[200] = char(b[200] ^ 0x01); });
        }) << false << true << false;
    }

    void damagedFilesAreDropped()
    {
        QFETCH(Damage, damage);
        QFETCH(bool, keepsA);
        QFETCH(bool, keepsB);
        QFETCH(bool, forgotten);
        Fixture f;
        const QFileInfo a = f.source("a"), b = f.source("b"), c = f.source("c");
        {
            CQImageDiskCache cache(f.folder(), 4);
            QVERIFY(cache.write(filled(Qt::red), a, QVariant(1)));
            QVERIFY(cache.write(filled(Qt::green), b, QVariant(2)));
        }
        // The tests address entries by their keys, which the damage uses too.
        rewriteIndex(f.indexPath(), [&](DiskCacheIndex& i) {
            // A key is the file path, so QFileInfo("a") has the key "a". Renaming the entries lets
            // the damage rows name them without knowing the temporary folder, and the age list
            // must be renamed alike to stay consistent with them.
            i.entries.insert("a", i.entries.take(CQImageDiskCache::key(a)));
            i.entries.insert("b", i.entries.take(CQImageDiskCache::key(b)));
            for (QString& key : i.ageIndex)
                key = key == CQImageDiskCache::key(a) ? "a" : "b";
        });
        damage(f);

        CQImageDiskCache cache(f.folder(), 4);
        QVERIFY(cache.isOpen());
        // Has to be asked before the reads below, because reading a damaged image removes its
        // entry and the user data with it.
        QCOMPARE(cache.userData(QFileInfo("a")).isValid(), !forgotten);
        QCOMPARE(cache.userData(QFileInfo("b")).isValid(), !forgotten);
        QCOMPARE(shows(cache.read(QString("a")), Qt::red), keepsA);
        QCOMPARE(cache.userData(QFileInfo("a")).isValid(), keepsA);
        QCOMPARE(shows(cache.read(QString("b")), Qt::green), keepsB);
        QCOMPARE(cache.userData(QFileInfo("b")).isValid(), keepsB);
        // Whatever was damaged, the cache goes on storing.
        QVERIFY(cache.write(filled(Qt::blue), c, QVariant(3)));
        QVERIFY(shows(cache.read(c), Qt::blue));
    }

    // Stored pictures fit the index's bound: a larger one can only come from
    // damage and is not decoded.
    void picturesBeyondTheBoundReadAsMissing()
    {
        Fixture f;
        const QFileInfo large = f.source("large"), small = f.source("small");
        {
            CQImageDiskCache cache(f.folder(), 4);
            QVERIFY(cache.write(filled(Qt::red, 160, 120), large, QVariant(1)));
            QVERIFY(cache.write(filled(Qt::green, 100, 75), small, QVariant(2)));
        }
        // The limit is lowered after storing, which makes the 160 x 120 image too large. The 100 x
        // 75 one touches the limit exactly and must still be read.
        rewriteIndex(f.indexPath(), [](DiskCacheIndex& i) { i.boundSize = 100; });

        CQImageDiskCache cache(f.folder(), 4);
        QVERIFY(cache.read(large).isNull());
        QVERIFY(shows(cache.read(small), Qt::green));
    }

    void removeCacheDeletesBothFiles()
    {
        Fixture f;
        CQImageDiskCache cache(f.folder(), 4);
        QVERIFY(cache.write(filled(Qt::red), f.source("a"), QVariant()));
        QVERIFY(cache.removeCache());
        QVERIFY(!QFile::exists(f.indexPath()));
        QVERIFY(!QFile::exists(f.databasePath()));
        // The object outlives its files and from here on behaves like a cache that never opened,
        // so the write is refused and does not create them anew.
        QVERIFY(!cache.isOpen());
        QVERIFY(!cache.write(filled(Qt::red), f.source("a"), QVariant()));
    }

    void pixelFormatDoesNotChangeTheStoredBytes()
    {
        Fixture f;
        // At 97 pixels an RGB888 row has 291 bytes and is padded to 292, so the two formats differ
        // in row padding as well as in pixel size. Encoding the padding would make the stored
        // bytes differ.
        QImage rgb32(97, 61, QImage::Format_RGB32);
        for (int y = 0; y < rgb32.height(); ++y)
            for (int x = 0; x < rgb32.width(); ++x)
                rgb32.setPixel(x, y, qRgb(x * 2, y * 4, (x * y) & 0xFF));
        const QFileInfo a = f.source("a.raw");
        const QFileInfo b = f.source("b.raw");
        {
            CQImageDiskCache cache(f.folder(), 4);
            QVERIFY(cache.write(rgb32, a, QVariant()));
            QVERIFY(cache.write(rgb32.convertToFormat(QImage::Format_RGB888), b, QVariant()));
            // The first image stays readable while later ones grow the file.
            QCOMPARE(cache.read(a).pixel(10, 20), cache.read(b).pixel(10, 20));
        }
        const DiskCacheIndex index = f.savedIndex();
        const DiskCacheEntry first = index.entries.value(CQImageDiskCache::key(a));
        const DiskCacheEntry second = index.entries.value(CQImageDiskCache::key(b));
        // Equal sizes come first, because the size of the first image is used below to cut both
        // out of the database.
        QCOMPARE(first.positions[DiskCacheEntry::Size], second.positions[DiskCacheEntry::Size]);
        QCOMPARE(first.crc, second.crc);
        QFile database(f.databasePath());
        QVERIFY(database.open(QIODevice::ReadOnly));
        const QByteArray bytes = database.readAll();
        const int size = int(first.positions[DiskCacheEntry::Size]);
        QCOMPARE(bytes.mid(int(first.positions[DiskCacheEntry::Offset]), size),
                 bytes.mid(int(second.positions[DiskCacheEntry::Offset]), size));
    }

    void threadsShareOneCache()
    {
        Fixture f;
        constexpr int kThreads = 4;
        constexpr int kPerThread = 20;
        QVector<QFileInfo> sources;
        for (int i = 0; i < kThreads * kPerThread; ++i)
            sources.append(f.source(QString::number(i)));
        // All 80 hues are distinct, the last being 79 * 4 = 316. Neighbours differ by 4 degrees,
        // about 17 in one channel, which is more than shows() tolerates, so an image returned for
        // the wrong source is noticed.
        const auto color = [](int i) { return QColor::fromHsv(i * 4 % 360, 255, 255); };

        // There are as many slots as images, so nothing is evicted and any missing image is an
        // error.
        CQImageDiskCache cache(f.folder(), kThreads * kPerThread);
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < kThreads; ++t) {
            // The loop variable t is copied because it changes while the thread runs. The rest is
            // captured by reference and lives until the threads are joined.
            threads.emplace_back([&, t] {
                for (int n = 0; n < kPerThread; ++n) {
                    const int i = t * kPerThread + n;
                    // Failures are counted in an atomic and checked by the main thread, since a
                    // QVERIFY here would only leave the lambda and not the test.
                    if (!cache.write(filled(color(i), 32, 32), sources[i], QVariant(i)) ||
                        !shows(cache.read(sources[i]), color(i)) || cache.isOutdated(sources[i]))
                        ++failures;
                }
            });
        }
        // Joining comes before the first check: a failed check returns from the test, and
        // destroying a thread that is still joinable ends the program.
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        // Reads everything again once all writes are done, to find images that a later write from
        // another thread has overwritten.
        for (int i = 0; i < sources.size(); ++i)
            QVERIFY(shows(cache.read(sources[i]), color(i)));
    }
};

LUM_TEST_MAIN(tst_QImageDiskCache)
#include "tst_QImageDiskCache.moc"
