/*
 * Checks a thumbnail cache whose budget is given in bytes but counted in kilopixels. Most tests
 * build a budget of 100 kilopixels, insert pictures of a known cost and read from used and
 * contains which entries were dropped. Entries with pixels use up budget and have a place in the
 * use order; entries with a state alone cost nothing and have no place there. The remaining tests
 * cover taking entries out and settling the states of withdrawn requests.
 */
#include "support/TestMain.h"
#include "support/WallClock.h"

#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmapCache.h"

#include <QDateTime>

namespace {

// Offscreen screens are 32 bits deep: 4000 bytes make one kilopixel.
constexpr quint64 kBytesPerKilopixel = 4000;

CFileBrowserThumbnailPixmap pixmapOf(int width, int height, int state = tlsExifSettled)
{
    QPixmap pixels(width, height);
    pixels.fill(Qt::gray);
    return CFileBrowserThumbnailPixmap(pixels, state);
}

// An area of `kilopixels` thousand pixels.
CFileBrowserThumbnailPixmap costing(int kilopixels, int state = tlsExifSettled)
{
    // Ten times `kilopixels` wide and 100 high: costing(40) is 400 by 100, which is 40,000 pixels
    // or 40 kilopixels.
    return pixmapOf(kilopixels * 10, 100, state);
}

} // namespace

class tst_FileBrowserThumbnailPixmapCache : public QObject
{
    Q_OBJECT
private slots:
    void cost_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("kilopixels");
        // 19,200 pixels are 19.2 kilopixels and count as 19. The next two rows sit on either side
        // of the rounding edge: 500 pixels cost 1, 499 cost nothing.
        QTest::newRow("160x120") << QSize(160, 120) << qint64(19);
        QTest::newRow("half rounds up") << QSize(500, 1) << qint64(1);
        QTest::newRow("below half") << QSize(499, 1) << qint64(0);
        QTest::newRow("no width") << QSize(0, 100) << qint64(0);
    }

    void cost()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, kilopixels);
        const QPixmap pixels(size);
        QCOMPARE(FileBrowserThumbnailPixmapCache::kilopixelsOf(pixels), kilopixels);
    }

    void budgetFromBytes()
    {
        QCOMPARE(FileBrowserThumbnailPixmapCache::bytesPerScreenPixel(), 4);
        // 0x4000000 is 67,108,864 bytes; divided by 4 bytes per pixel and by 1000 that is
        // 16,777.216. The limit keeps its fraction, while the cost of a picture is a whole number.
        QCOMPARE(FileBrowserThumbnailPixmapCache(0x4000000).limit(), 16777.216);
        QCOMPARE(FileBrowserThumbnailPixmapCache(0xC000000).limit(), 50331.648);
        QCOMPARE(FileBrowserThumbnailPixmapCache(0).limit(), 0.0);
    }

    void evictsOldestUntilItFits()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("a", costing(40));
        cache.insert("b", costing(30));
        cache.insert("c", costing(20));
        QCOMPARE(cache.used(), 90.0);

        // 90 and 50 make 140, over the limit of 100. Dropping "a" (40) brings it to exactly 100,
        // which still fits, so "b" and "c" stay.
        const CFileBrowserThumbnailPixmap shown = cache.insert("d", costing(50));
        QCOMPARE(shown.size(), costing(50).size());
        QCOMPARE(cache.used(), 100.0);
        QVERIFY(!cache.contains("a"));
        QVERIFY(cache.contains("b") && cache.contains("c") && cache.contains("d"));
    }

    // The wall clock set back an hour (a corrected clock) changes nothing:
    // the oldest entries still go first.
    void wallClockSetBack()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("old1", costing(25));
        cache.insert("old2", costing(25));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        LumTest::setWallClockOffset(-3600 * 1000);
        // Makes sure the offset took effect; without that the rest would prove nothing about the
        // clock.
        QVERIFY(QDateTime::currentMSecsSinceEpoch() < before);
        // Four new entries of 25 fill the budget alone, so both old ones have to go. If age came
        // from the wall clock, the new entries would look an hour older than the old ones and be
        // dropped first.
        for (const char* key : {"new1", "new2", "new3", "new4"})
            cache.insert(key, costing(25));
        LumTest::setWallClockOffset(0);
        QCOMPARE(cache.keys().size(), 4);
        for (const char* key : {"new1", "new2", "new3", "new4"})
            QVERIFY2(cache.contains(key), key);
    }

    void withoutPixelsOnlyTheStateIsKept_data()
    {
        QTest::addColumn<QSize>("size");
        // 1000 by 101 is 101 kilopixels, one more than the whole budget, so no eviction could make
        // room for it.
        QTest::newRow("larger than the budget") << QSize(1000, 101);
        QTest::newRow("no pixels") << QSize(0, 100);
    }

    void withoutPixelsOnlyTheStateIsKept()
    {
        QFETCH(QSize, size);
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("small", costing(10));

        const CFileBrowserThumbnailPixmap shown =
            cache.insert("big", pixmapOf(size.width(), size.height(), tlsHiResReady));
        // The returned pixmap and the stored entry agree: both are without pixels but keep the
        // state passed in.
        QVERIFY(shown.isNull());
        QCOMPARE(shown.state(), int(tlsHiResReady));
        QCOMPARE(cache.object("big")->state(), int(tlsHiResReady));
        QVERIFY(cache.object("big")->isNull());
        QCOMPARE(cache.used(), 10.0);
        // -1 means no place in the use order. "small" stays too: a picture that cannot fit must
        // not push out others on its way.
        QCOMPARE(cache.useTime("big"), qint64(-1));
        QVERIFY(cache.contains("small"));
    }

    void emptyKeyStoresNothing()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        const CFileBrowserThumbnailPixmap shown = cache.insert(QString(), costing(10, tlsHiResReady));
        QVERIFY(shown.isNull());
        // The answer is a default pixmap: not even the state passed in comes back.
        QCOMPARE(shown.state(), int(tlsNothingRequested));
        QCOMPARE(cache.count(), 0);
    }

    // A state-only entry that gains pixels counts as added now; a resized
    // entry keeps its age. The order shows in what the next eviction drops.
    void ageOfReplacedEntries()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        // Stored first but without pixels, so it takes no budget and its age does not start yet.
        cache.insert("waiting", CFileBrowserThumbnailPixmap(QPixmap(), tlsExifRequested));
        cache.insert("old", costing(30));
        cache.insert("waiting", costing(30));
        // "old" grows from 30 to 40 and stays the oldest, as "waiting" got its pixels after "old"
        // was added.
        cache.insert("old", costing(40));
        QCOMPARE(cache.used(), 70.0);

        // 70 and 40 make 110, so one entry must go. Dropping "old" leaves 30 + 40 = 70; had the
        // resize renewed its age, "waiting" would go and 80 would remain.
        cache.insert("new", costing(40));
        QVERIFY(!cache.contains("old"));
        QVERIFY(cache.contains("waiting"));
        QCOMPARE(cache.used(), 70.0);
    }

    // Growing an entry evicts others, never the entry itself.
    void growingEntryMakesRoomFromOthers()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("grows", costing(30));
        cache.insert("other", costing(40));
        // 70 and 40 make 110. "grows" is the older entry, so plain oldest-first eviction would
        // drop the very entry being stored.
        cache.insert("grows", costing(70));
        QVERIFY(cache.contains("grows"));
        QVERIFY(!cache.contains("other"));
        QCOMPARE(cache.used(), 70.0);
    }

    // An entry that loses its pixels also loses its place in the use order,
    // so its stale place cannot evict it once it has pixels again.
    void entryEmptiedAndRefilledIsNewest()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("a", costing(40));
        // Replacing the picture by a state alone gives back its 40 kilopixels at once.
        cache.insert("a", CFileBrowserThumbnailPixmap(QPixmap(), tlsOutdated));
        QCOMPARE(cache.used(), 0.0);
        cache.insert("b", costing(40));
        cache.insert("a", costing(40));
        // The third 40 makes 120, over the limit. By now "b" is older than the refilled "a", so
        // "b" goes and 80 remain.
        cache.insert("c", costing(40));
        QVERIFY(!cache.contains("b"));
        QVERIFY(cache.contains("a"));
        QCOMPARE(cache.used(), 80.0);
    }

    void take()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("a", costing(40, tlsHiResReady));

        // A missing key gives a default pixmap and leaves the cache as it was.
        const CFileBrowserThumbnailPixmap absent = cache.take("missing");
        QVERIFY(absent.isNull());
        QCOMPARE(absent.state(), int(tlsNothingRequested));
        QCOMPARE(cache.count(), 1);

        const CFileBrowserThumbnailPixmap taken = cache.take("a");
        QCOMPARE(taken.state(), int(tlsHiResReady));
        QVERIFY(!taken.isNull());
        // Taking an entry also gives back its budget and clears its place in the use order.
        QCOMPARE(cache.used(), 0.0);
        QCOMPARE(cache.count(), 0);
        QCOMPARE(cache.useTime("a"), qint64(-1));
    }

    void settleState_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("after");
        QTest::newRow("exif request withdrawn") << 2 << 2 << true << 4;
        QTest::newRow("hi-res request withdrawn") << 3 << 3 << true << 4;
        // The entry is settled only while it still has the state asked for: stored 3 and asked 2
        // answers false and leaves 3.
        QTest::newRow("other state asked") << 3 << 2 << false << 3;
        // True tells that the stored state was the one asked for, not that it changed: a failed
        // entry remains failed.
        QTest::newRow("failed stays") << 6 << 6 << true << 6;
    }

    void settleState()
    {
        QFETCH(int, stored);
        QFETCH(int, asked);
        QFETCH(bool, answer);
        QFETCH(int, after);
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("k", costing(10, stored));
        QCOMPARE(cache.settleState("k", asked), answer);
        QCOMPARE(cache.object("k")->state(), after);
        QVERIFY(!cache.settleState("missing", asked));
    }

    void settleAllStates()
    {
        FileBrowserThumbnailPixmapCache cache(100 * kBytesPerKilopixel);
        cache.insert("a", costing(10, tlsExifRequested));
        // Has no pixels, yet must be settled and reported like "a".
        cache.insert("b", CFileBrowserThumbnailPixmap(QPixmap(), tlsExifRequested));
        cache.insert("c", costing(10, tlsHiResReady));
        QStringList keys;
        cache.settleAllStates(tlsExifRequested, &keys);
        // Sorted so that the check does not depend on the order in which the cache lists its keys.
        keys.sort();
        QCOMPARE(keys, QStringList({"a", "b"}));
        QCOMPARE(cache.object("a")->state(), int(tlsExifSettled));
        QCOMPARE(cache.object("b")->state(), int(tlsExifSettled));
        QCOMPARE(cache.object("c")->state(), int(tlsHiResReady));

        cache.clear();
        QCOMPARE(cache.count(), 0);
        QCOMPARE(cache.used(), 0.0);
    }
};

LUM_TEST_MAIN(tst_FileBrowserThumbnailPixmapCache)
#include "tst_FileBrowserThumbnailPixmapCache.moc"
