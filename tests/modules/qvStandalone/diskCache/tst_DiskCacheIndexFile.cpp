/*
 * Checks how a disk cache index is written, loaded and kept while entries come and go. Helpers
 * build a DiskCacheIndex in memory, and the tests turn it into bytes with serialize and read it
 * back with parse, or put the bytes in a temporary file and load them through a
 * CDiskCacheIndexFile. One group fixes the byte layout, one damages bytes or fields and expects a
 * refusal, and one drives the cycle of nextWriteOffset followed by insertEntry, with removals and
 * evictions between. Offsets are multiples of one slot size, so slot n starts at n * S.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/diskCache/DiskCacheIndexFile.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include <QDataStream>
#include <QTemporaryDir>

#include <limits>
#include <memory>

using namespace DiskCache;
using DiskCacheIndexPtr = QSharedPointer<DiskCacheIndex>;
// Lets a test table have a column of this pointer type and QFETCH read it back. The declaration
// has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(DiskCacheIndexPtr)

namespace {

// Copies the record, so a table row keeps its own state after the local index it was built from is
// gone.
DiskCacheIndexPtr share(const DiskCacheIndex& index)
{
    return DiskCacheIndexPtr::create(index);
}

// The slot size a new index uses by itself: savedRecordLoadsBackIdentical expects a total size of
// 3000 * S without setting one. 0x30000 is 196608 bytes.
constexpr qint64 S = 0x30000;

// The position fields go in the order offset, size, source time, insert time, the same order in
// which they are written to the file.
DiskCacheEntry makeEntry(qint64 offset, qint64 inserted, qint64 size = 100)
{
    DiskCacheEntry entry;
    entry.positions = {offset, size, 1000 + offset, inserted};
    // The top bit is set so that each CRC is a negative qint32, which shows whether the sign
    // survives writing and reading. The slot number makes it differ between slots: offset 2 * S
    // gives 0x80000002.
    entry.crc = qint32(0x80000000u + quint32(offset / S));
    return entry;
}

// Gives a record without entries. Callers must choose nextOffset to fit the entries they add,
// since add does not move it.
DiskCacheIndex makeIndex(int slotCount, qint64 nextOffset)
{
    DiskCacheIndex index;
    index.slotCount = slotCount;
    index.boundSize = 700;
    index.slotSize = S;
    index.totalSize = slotCount * S;
    index.nextOffset = nextOffset;
    return index;
}

// With `aged` false the entry is stored but gets no age item. The age list is keyed by insert
// time, so two entries of one time cannot both be on it, and tests use this to build the state
// where one of them is missing.
void add(DiskCacheIndex& index, const QString& key, const DiskCacheEntry& entry, bool aged = true)
{
    index.entries.insert(key, entry);
    if (aged)
        index.ageIndex.insert(entry.positions[DiskCacheEntry::InsertTime], key);
}

// A writable index file in `dir` holding `bytes`, loaded.
std::unique_ptr<CDiskCacheIndexFile> openLoaded(const QTemporaryDir& dir, const QByteArray& bytes,
                                                bool* loaded = nullptr)
{
    // The file lies inside `dir`, so the caller has to keep the directory object alive as long as
    // it uses the index.
    const QString path = dir.filePath("cache.idx");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    file.write(bytes);
    // Closing flushes the bytes, so that the load below reads the whole content.
    file.close();
    // The 5 slots matter only until a load succeeds, since the count in the file then replaces
    // them. A null result means the file could not be written. A failed load still returns the
    // index, and reports the failure through `loaded`.
    auto index = std::make_unique<CDiskCacheIndexFile>(QFileInfo(path), 5);
    const bool ok = index->load();
    if (loaded)
        *loaded = ok;
    return index;
}

// Compares all parts of two records, field by field, so that a failure names the part that
// differs. QCOMPARE returns from this helper only: after a mismatch the calling test is marked as
// failed but runs on.
void compareRecords(const DiskCacheIndex& actual, const DiskCacheIndex& expected)
{
    QCOMPARE(actual.format, expected.format);
    QCOMPARE(actual.nextOffset, expected.nextOffset);
    QCOMPARE(actual.slotCount, expected.slotCount);
    QCOMPARE(actual.boundSize, expected.boundSize);
    QCOMPARE(actual.slotSize, expected.slotSize);
    QCOMPARE(actual.totalSize, expected.totalSize);
    QCOMPARE(actual.ageIndex, expected.ageIndex);
    QCOMPARE(actual.freeOffsets, expected.freeOffsets);
    QStringList actualKeys = actual.entries.keys();
    QStringList expectedKeys = expected.entries.keys();
    // Sorted, so that the result does not depend on the order in which the container lists its
    // keys.
    actualKeys.sort();
    expectedKeys.sort();
    QCOMPARE(actualKeys, expectedKeys);
    for (auto it = expected.entries.cbegin(); it != expected.entries.cend(); ++it) {
        const DiskCacheEntry got = actual.entries.value(it.key());
        QCOMPARE(got.positions, it->positions);
        QCOMPARE(got.crc, it->crc);
        QCOMPARE(got.userData, it->userData);
    }
}

// A valid file of two entries and a free slot, the base of the damage table.
DiskCacheIndex validIndex()
{
    // Slots 0 and 2 are in use, slot 1 is free and slot 3 is the next new one. Each slot below
    // nextOffset is thus either taken or free, exactly once, and a damage case can break one such
    // rule at a time.
    DiskCacheIndex index = makeIndex(10, 3 * S);
    add(index, "/a", makeEntry(0, 500));
    add(index, "/b", makeEntry(2 * S, 600));
    index.freeOffsets = {S};
    return index;
}

/// `values` one after the other, as the cache streams its user data.
template <typename... T> QByteArray streamed(const T&... values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version decides how variants are encoded. It must match the one serialize uses,
    // or the search for the stored user data in userDataOfOtherTypesIsNotTrusted finds nothing.
    out.setVersion(QDataStream::Qt_5_6);
    (out << ... << values);
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, which runs once before them,
// and the slots ending in _data, which fill the table for the test of the same name.
class tst_DiskCacheIndexFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A variant holding a user type is read back by its type name, so the type has to be
        // registered before any test parses one.
        CachedImageInfo::registerMetaType();
        // The application registers this list type for its own settings.
        qRegisterMetaTypeStreamOperators<QList<qreal>>("QList<qreal>");
    }

    // Pins the file format: a change to the order, width or byte order of any field fails here,
    // even if serialize and parse still agree with each other.
    void layoutIsByteExact()
    {
        DiskCacheIndex index = makeIndex(3000, 2 * S);
        DiskCacheEntry entry;
        entry.positions = {0, 0x1234, 1700000000000, 1700000000500};
        entry.crc = qint32(0xCBF43926u);
        entry.userData = QVariant::fromValue(CachedImageInfo());
        add(index, "/a.cr2", entry);
        index.freeOffsets = {S};

        // The length counts bytes, not characters: "/a.cr2" has 6 UTF-16 units, hence 0x0C. The
        // same block appears twice, once for the entry and once for its age item.
        const QByteArray key = QByteArray::fromHex("0000000C002F0061002E006300720032");
        const QByteArray expected = QByteArray::fromHex("000000034A5047"   // format
                                                        "0000000000060000" // next offset
                                                        "00000BB8"         // slot count
                                                        "000002BC"         // bound size
                                                        "00000001") +      // entries
                                    key +
                                    QByteArray::fromHex("0000000000000000" // offset
                                                        "0000000000001234" // size
                                                        "0000018BCFE56800" // source time
                                                        "0000018BCFE569F4" // insert time
                                                        "00000032"         // user data length
                                                        "00000400"         // user type
                                                        "00"               // not null
                                                        "00000010436163686564496D616765496E666F00"
                                                        "01"               // embedded preview
                                                        "FFFFFFFF"         // full width
                                                        "FFFFFFFF"         // full height
                                                        "FFFFFFFFFFFFFFFF" // source size
                                                        "FFFFFFFFFFFFFFFF" // source change time
                                                        "CBF43926"         // CRC
                                                        "00000001"         // age items
                                                        "0000018BCFE569F4") +
                                    key +
                                    QByteArray::fromHex("00000001"
                                                        "0000000000030000"   // free offsets
                                                        "0000000000030000"); // slot size
        QCOMPARE(CDiskCacheIndexFile::serialize(index).toHex(), expected.toHex());

        DiskCacheIndex parsed;
        QVERIFY(CDiskCacheIndexFile::parse(expected.constData(), expected.size(), parsed));
        compareRecords(parsed, index);

        // Written by a version whose user data ended after the full size: the
        // index is kept, the source's state unknown.
        QByteArray earlier = expected;
        // The 16 bytes just before the CRC are the two 8-byte source fields at the end of the user
        // data. Both were -1, the default, so a record read without them must equal the first one.
        earlier.remove(earlier.indexOf(QByteArray::fromHex("CBF43926")) - 16, 16);
        // The length in front of the user data has to shrink along with it, from 0x32 (50) to 0x22
        // (34). The type number is part of the pattern so that only this length matches.
        earlier.replace(QByteArray::fromHex("0000003200000400"), QByteArray::fromHex("0000002200000400"));
        QVERIFY(CDiskCacheIndexFile::parse(earlier.constData(), earlier.size(), parsed));
        compareRecords(parsed, index);
    }

    void ageItemsAreWrittenNewestFirst()
    {
        DiskCacheIndex index = makeIndex(4, 2 * S);
        add(index, "a", makeEntry(0, 1));
        add(index, "b", makeEntry(S, 2));
        const QByteArray bytes = CDiskCacheIndexFile::serialize(index);
        // After the slot size (8 bytes) and the empty free list (4) come the age items, oldest last.
        const QByteArray tail = bytes.right(8 + 4 + 2 * (8 + 4 + 2));
        QCOMPARE(tail.left(28).toHex(), QByteArray("0000000000000002000000020062"
                                                   "0000000000000001000000020061"));
    }

    void savedRecordLoadsBackIdentical()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cache.idx");
        DiskCacheIndex written;
        {
            // The block ends the writing index before the file is opened again, so the second one
            // can only know what save put on disk. The record is copied out first because it
            // belongs to the index.
            CDiskCacheIndexFile index(QFileInfo(path), 3000);
            QVERIFY(index.isValid());
            QCOMPARE(index.quality(), 80);
            QCOMPARE(index.totalSize(), 3000 * S);
            for (int i = 0; i < 4; ++i) {
                const qint64 offset = index.nextWriteOffset();
                QCOMPARE(offset, i * S);
                QVERIFY(index.insertEntry(QString("/photos/%1.raw").arg(i), offset, 1000 + i, qint32(i),
                                          QVariant::fromValue(CachedImageInfo{i % 2 == 0, QSize(i, 2 * i)}),
                                          QDateTime::fromMSecsSinceEpoch(1600000000000 + i)));
            }
            // Removing a middle entry leaves a hole, so the saved file carries a free slot at S
            // besides its three entries.
            QVERIFY(index.removeEntry("/photos/1.raw", true));
            index.save();
            written = *index.record();
        }
        QCOMPARE(written.entries.size(), 3);
        QCOMPARE(written.freeOffsets, QVector<qint64>{S});

        // Opened with 7 slots on purpose: the comparison below expects 3000, so the count in the
        // file wins over the one passed in.
        CDiskCacheIndexFile reopened(QFileInfo(path), 7);
        QVERIFY(reopened.heldData());
        QVERIFY(reopened.load());
        compareRecords(*reopened.record(), written);
        QCOMPARE(CachedImageInfo::fromVariant(reopened.userData("/photos/2.raw")),
                 (CachedImageInfo{true, QSize(2, 4)}));
        QCOMPARE(reopened.sourceTime("/photos/3.raw"), QDateTime::fromMSecsSinceEpoch(1600000000003));

        // Without a slot count the index is read-only and has no quality, reported as -1. The
        // extra parentheses are needed, since without them the line would declare a function.
        CDiskCacheIndexFile readOnly((QFileInfo(path)));
        QVERIFY(readOnly.load());
        QCOMPARE(readOnly.quality(), -1);
        QVERIFY(readOnly.isReadOnly());
    }

    void loadClampsSettings_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("bound");
        QTest::addColumn<qint64>("slotSize");
        QTest::addColumn<int>("loadedCount");
        QTest::addColumn<int>("loadedBound");
        QTest::addColumn<qint64>("loadedSlotSize");
        // A slot count below 1 loads as 1, while a slot size above zero is kept as stored.
        QTest::newRow("no slots") << 0 << 700 << S << 1 << 700 << S;
        QTest::newRow("negative slots") << -4 << 700 << S << 1 << 700 << S;
        // A bound of 10 is raised to 32, and a slot size of zero or less is worked out from the
        // resulting bound as bound * bound * 3 + 100: 32 * 32 * 3 + 100 = 3172, and in the next
        // row 700 * 700 * 3 + 100 = 1470100.
        QTest::newRow("tiny bound, no slot size") << 5 << 10 << qint64(0) << 5 << 32 << qint64(3172);
        QTest::newRow("no slot size") << 5 << 700 << qint64(-1) << 5 << 700 << qint64(1470100);
    }

    void loadClampsSettings()
    {
        QFETCH(int, slotCount);
        QFETCH(int, bound);
        QFETCH(qint64, slotSize);
        QFETCH(int, loadedCount);
        QFETCH(int, loadedBound);
        QFETCH(qint64, loadedSlotSize);
        DiskCacheIndex index = makeIndex(slotCount, 0);
        index.boundSize = bound;
        index.slotSize = slotSize;
        const QByteArray bytes = CDiskCacheIndexFile::serialize(index);
        DiskCacheIndex parsed;
        QVERIFY(CDiskCacheIndexFile::parse(bytes.constData(), bytes.size(), parsed));
        QCOMPARE(parsed.slotCount, loadedCount);
        QCOMPARE(parsed.boundSize, loadedBound);
        QCOMPARE(parsed.slotSize, loadedSlotSize);
        // The total size is not stored in the file, so loading has to derive it from the settings
        // after they were clamped, not from the raw ones.
        QCOMPARE(parsed.totalSize, loadedCount * loadedSlotSize);
    }

    // Each row holds bytes that parse must refuse as a whole. The first rows damage the bytes
    // themselves, the later ones change a record before it is written, so that the file is well
    // formed but its values contradict each other.
    void untrustedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto bytesOf = [](const DiskCacheIndex& index) {
            return CDiskCacheIndexFile::serialize(index);
        };
        const QByteArray valid = bytesOf(validIndex());
        // Entry count sits after format (7), next offset (8), slot count (4) and bound (4).
        QByteArray hugeCount = valid;
        // The count asks for far more entries than the few bytes left could hold, so it has to be
        // refused without reserving memory for it.
        hugeCount.replace(23, 4, QByteArray::fromHex("FFFFFFF0"));
        QByteArray hugeKey = valid;
        // The first key's length follows the 4-byte entry count, at 23 + 4 = 27.
        hugeKey.replace(27, 4, QByteArray::fromHex("7FFFFFFE"));
        QByteArray oddKey = valid;
        // Keys are stored as 2-byte units, so a length of 3 cannot be right.
        oddKey.replace(27, 4, QByteArray::fromHex("00000003"));
        QByteArray littleEndian;
        {
            QDataStream out(&littleEndian, QIODevice::WriteOnly);
            out.setByteOrder(QDataStream::LittleEndian);
            // The values would be valid for an empty index. Read as big-endian, though, the format
            // length 3 becomes 0x03000000, far beyond the end of the data.
            out << QByteArray("JPG") << qint64(0) << qint32(10) << qint32(700) << quint32(0) << quint32(0)
                << quint32(0) << S;
        }

        QTest::newRow("cut before the slot size") << valid.left(valid.size() - 1);
        QTest::newRow("trailing bytes") << valid + QByteArray(1, '\0');
        QTest::newRow("written little-endian") << littleEndian;
        QTest::newRow("huge entry count") << hugeCount;
        QTest::newRow("huge key length") << hugeKey;
        QTest::newRow("odd key length") << oddKey;

        // From here on most cases start again from validIndex, so that a row does not inherit the
        // damage of the row before.
        DiskCacheIndex index = validIndex();
        index.format = "XYZ";
        QTest::newRow("unknown image format") << bytesOf(index);
        index = validIndex();
        index.boundSize = 100000;
        QTest::newRow("huge bound") << bytesOf(index);
        index = validIndex();
        index.slotSize = qint64(1) << 40;
        QTest::newRow("huge slot size") << bytesOf(index);
        index = makeIndex(10, 0);
        index.slotSize = 192;
        QTest::newRow("slot smaller than any thumbnail") << bytesOf(index);
        index.boundSize = 32;
        // Builds on the row above, with the bound lowered to 32. That bound needs 32 * 32 * 3 +
        // 100 = 3172 bytes, and the slot is one byte short at 3171.
        index.slotSize = 32 * 32 * 3 + 99;
        QTest::newRow("slot smaller than a small bound's pixels") << bytesOf(index);
        index = validIndex();
        index.nextOffset = 11 * S;
        QTest::newRow("next offset past the slots") << bytesOf(index);
        index = validIndex();
        index.nextOffset = -S;
        QTest::newRow("negative next offset") << bytesOf(index);
        index = validIndex();
        index.entries["/a"].positions[DiskCacheEntry::Offset] = 100;
        QTest::newRow("offset inside a slot") << bytesOf(index);
        index = validIndex();
        // The next offset is 3 * S, so slot 5 lies within the 10 slots but was never handed out.
        index.entries["/a"].positions[DiskCacheEntry::Offset] = 5 * S;
        QTest::newRow("offset of a slot never used") << bytesOf(index);
        index = validIndex();
        index.entries["/a"].positions[DiskCacheEntry::Offset] = 2 * S;
        QTest::newRow("two entries in one slot") << bytesOf(index);
        index = validIndex();
        // The edge of the same rule: an entry at nextOffset itself would have its slot handed out
        // again for the next image.
        index.entries["/a"].positions[DiskCacheEntry::Offset] = 3 * S;
        QTest::newRow("offset of the next slot to hand out") << bytesOf(index);
        index = validIndex();
        index.nextOffset = 3 * S + 100;
        QTest::newRow("next offset inside a slot") << bytesOf(index);
        index = validIndex();
        index.entries["/a"].positions[DiskCacheEntry::Size] = 0;
        QTest::newRow("empty image") << bytesOf(index);
        index = validIndex();
        // One byte over the limit, as the image would run into the slot behind it.
        index.entries["/a"].positions[DiskCacheEntry::Size] = S + 1;
        QTest::newRow("image larger than its slot") << bytesOf(index);
        index = validIndex();
        index.freeOffsets = {S, S};
        QTest::newRow("slot freed twice") << bytesOf(index);
        index = validIndex();
        index.freeOffsets = {2 * S};
        QTest::newRow("free slot in use") << bytesOf(index);
        index = validIndex();
        // The entry takes the slot that was free, and the free list is cleared to match, so the
        // empty key is the only thing wrong with the record.
        add(index, QString(), makeEntry(S, 700));
        index.freeOffsets.clear();
        QTest::newRow("empty key") << bytesOf(index);
    }

    void untrustedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        DiskCacheIndex parsed;
        QVERIFY(!CDiskCacheIndexFile::parse(bytes.constData(), bytes.size(), parsed));

        // Loading keeps the record it had; the cache then starts afresh.
        QTemporaryDir dir;
        // Starts as true, so the check below can only pass if load itself reported the failure.
        bool loaded = true;
        auto index = openLoaded(dir, bytes, &loaded);
        QVERIFY(index);
        QVERIFY(!loaded);
        QVERIFY(index->record()->entries.isEmpty());
    }

    void everyTruncationIsRefused()
    {
        const QByteArray valid = CDiskCacheIndexFile::serialize(validIndex());
        DiskCacheIndex parsed;
        QVERIFY(CDiskCacheIndexFile::parse(valid.constData(), valid.size(), parsed));
        // Covers each shorter length, from the empty file up to one missing byte. The message
        // gives the length at which a cut file was accepted.
        for (int length = 0; length < valid.size(); ++length)
            QVERIFY2(!CDiskCacheIndexFile::parse(valid.constData(), length, parsed),
                     qPrintable(QString::number(length)));
    }

    // The stored bytes are a variant's own stream: a type number, a null flag, a name for user
    // types, then the value. Types that are not accepted must be turned down before their value is
    // read, even when the type is registered.
    void userDataOfOtherTypesIsNotTrusted_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("trusted");
        // Lists claiming 2^31 - 1 elements must not be allocated for.
        const QByteArray builtInList =
            streamed(quint32(QMetaType::QVariantList), qint8(0), quint32(0x7FFFFFFF));
        const QByteArray registeredList =
            streamed(quint32(QMetaType::User), qint8(0), "QList<qreal>", quint32(0x7FFFFFFF));
        const QByteArray unknownType = streamed(quint32(QMetaType::User), qint8(0), "NoSuchType", quint32(1));
        QTest::newRow("the cache's own type")
            << streamed(QVariant::fromValue(CachedImageInfo{true, {4, 3}})) << true;
        QTest::newRow("none") << streamed(QVariant()) << true;
        QTest::newRow("text") << streamed(QVariant(QStringLiteral("note"))) << true;
        QTest::newRow("built-in list, huge count") << builtInList << false;
        QTest::newRow("registered list, huge count") << registeredList << false;
        QTest::newRow("unknown type") << unknownType << false;
        // The full stream is 50 bytes long, and the first 20 end inside the type name.
        QTest::newRow("cut short") << streamed(QVariant::fromValue(CachedImageInfo())).left(20) << false;
    }

    void userDataOfOtherTypesIsNotTrusted()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, trusted);
        DiskCacheIndex index = validIndex();
        index.entries["/a"].userData = QVariant::fromValue(CachedImageInfo());
        QByteArray bytes = CDiskCacheIndexFile::serialize(index);
        // The inner call gives the variant's bytes, the outer one puts their length in front, as
        // they stand in the file. Replacing the whole block keeps the length correct, so only the
        // user data differs from a valid file.
        const QByteArray original = streamed(streamed(index.entries["/a"].userData));
        const int at = bytes.indexOf(original);
        QVERIFY(at > 0);
        bytes.replace(at, original.size(), streamed(stored));

        DiskCacheIndex parsed;
        QCOMPARE(CDiskCacheIndexFile::parse(bytes.constData(), bytes.size(), parsed), trusted);
        if (trusted) {
            QCOMPARE(parsed.entries.value("/a").positions, index.entries.value("/a").positions);
            return;
        }
        // The cache starts afresh.
        QTemporaryDir dir;
        bool loaded = true;
        auto file = openLoaded(dir, bytes, &loaded);
        QVERIFY(file);
        QVERIFY(!loaded);
        QVERIFY(file->record()->entries.isEmpty());
    }

    void slotsAreHandedOutInOrder()
    {
        QTemporaryDir dir;
        CDiskCacheIndexFile index(QFileInfo(dir.filePath("cache.idx")), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(index.nextWriteOffset(), i * S);
            QVERIFY(index.insertEntry(QString::number(i), i * S, 10, 0, QVariant(), QDateTime()));
        }
        // Freed slots come back first in, first out.
        QVERIFY(index.removeEntry("2", true));
        QVERIFY(index.removeEntry("1", true));
        QCOMPARE(index.nextWriteOffset(), 2 * S);
        // Slot S is free as well, but 2 * S is next in line, and an entry is refused at any other
        // offset. A caller has to ask for the offset first and then record with that same one.
        QVERIFY(!index.insertEntry("x", S, 10, 0, QVariant(), QDateTime()));
        QVERIFY(index.insertEntry("x", 2 * S, 10, 0, QVariant(), QDateTime()));
        QCOMPARE(index.nextWriteOffset(), S);
        QVERIFY(index.insertEntry("y", S, 10, 0, QVariant(), QDateTime()));

        // Emptied, the record starts again from the first slot.
        for (const QString& key : QStringList{"0", "x", "y", "3"})
            QVERIFY(index.removeEntry(key, true));
        QVERIFY(index.record()->freeOffsets.isEmpty());
        QCOMPARE(index.nextWriteOffset(), qint64(0));
        QVERIFY(!index.removeEntry("0", true));
        // Offset 0 is the right one here, so it is the size of zero that is refused, and in the
        // next line the empty key.
        QVERIFY(!index.insertEntry("z", 0, 0, 0, QVariant(), QDateTime()));
        QVERIFY(!index.insertEntry(QString(), 0, 10, 0, QVariant(), QDateTime()));
    }

    void fullIndexGivesTheOldestSlot_data()
    {
        QTest::addColumn<DiskCacheIndexPtr>("record");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("evicted");

        DiskCacheIndex full = makeIndex(3, 3 * S);
        add(full, "a", makeEntry(S, 300));
        add(full, "b", makeEntry(0, 100));
        add(full, "c", makeEntry(2 * S, 200));
        // The entry with time 100 goes first. It is neither the first key nor the last slot, so
        // picking by key or by position from the end would fail.
        QTest::newRow("oldest insert time") << share(full) << qint64(0) << "b";

        // Recorded in one millisecond: the later key holds the time, the
        // earlier entry is no longer on the age list.
        DiskCacheIndex sameTime = makeIndex(3, 3 * S);
        add(sameTime, "a", makeEntry(S, 100), false);
        add(sameTime, "b", makeEntry(0, 100));
        add(sameTime, "c", makeEntry(2 * S, 200));
        QTest::newRow("same millisecond") << share(sameTime) << qint64(0) << "b";

        // Entries the age list lost (a damaged file) age after the others, in
        // the order of their times and keys: a full cache still takes a slot.
        DiskCacheIndex noAge = makeIndex(2, 2 * S);
        add(noAge, "a", makeEntry(S, 100), false);
        add(noAge, "b", makeEntry(0, 100), false);
        QTest::newRow("no usable age item") << share(noAge) << S << "a";
    }

    void fullIndexGivesTheOldestSlot()
    {
        QFETCH(DiskCacheIndexPtr, record);
        QFETCH(qint64, offset);
        QFETCH(QString, evicted);
        QTemporaryDir dir;
        bool loaded = false;
        auto index = openLoaded(dir, CDiskCacheIndexFile::serialize(*record), &loaded);
        QVERIFY(loaded);
        // Thumbnails stored after a restart keep the writer's JPEG quality.
        QCOMPARE(index->quality(), 80);
        const int before = index->record()->entries.size();
        // Asking names the slot that would be reused but removes nothing yet. The old entry goes
        // only when insertEntry records a new one there.
        QCOMPARE(index->nextWriteOffset(), offset);
        // The next slot holds another entry's image: recording there is refused
        // and evicts nothing.
        QVERIFY(!index->insertEntry("new", offset + S, 10, 0, QVariant(), QDateTime()));
        QCOMPARE(index->record()->entries.size(), before);
        QCOMPARE(index->insertEntry("new", offset, 10, 0, QVariant(), QDateTime()), offset != -1);
        if (offset == -1) {
            QCOMPARE(index->record()->entries.size(), before);
            QVERIFY(!index->removeOldest());
            return;
        }
        QVERIFY(!index->entry(evicted));
        QCOMPARE(index->offset("new"), offset);
        QCOMPARE(index->record()->entries.size(), before);
        QVERIFY(index->record()->freeOffsets.isEmpty());
    }

    // The 50 inserts can fall within the same millisecond. Since the age list holds one key per
    // time, each entry must still get a time of its own, later than the one before, or items would
    // be lost and the eviction order with them.
    void entriesRecordedAtOnceAgeInOrder()
    {
        QTemporaryDir dir;
        CDiskCacheIndexFile index(QFileInfo(dir.filePath("cache.idx")), 50);
        for (int i = 0; i < 50; ++i)
            QVERIFY(index.insertEntry(QString::number(i), i * S, 10, 0, QVariant(), QDateTime()));
        QCOMPARE(index.record()->ageIndex.size(), 50);
        for (int i = 0; i < 50; ++i) {
            // The second round replaces the first in the order it was recorded. The new entries
            // are younger than all the remaining old ones, so none of them is evicted here.
            QCOMPARE(index.nextWriteOffset(), i * S);
            QVERIFY(index.insertEntry(QString("new %1").arg(i), i * S, 10, 0, QVariant(), QDateTime()));
            QVERIFY(!index.entry(QString::number(i)));
        }
    }

    void entriesRecordedAfterTheLargestTimeKeepTheirAges()
    {
        // A damaged record can hold the largest time there is. Entries
        // recorded after it at once still get an age item each, so that the
        // record loads back whole.
        DiskCacheIndex damaged = makeIndex(4, S);
        // No later time can be represented, so giving the next entry a time one higher is not
        // possible here.
        add(damaged, "last", makeEntry(0, std::numeric_limits<qint64>::max()));
        QTemporaryDir dir;
        auto index = openLoaded(dir, CDiskCacheIndexFile::serialize(damaged));
        for (int i = 1; i < 4; ++i)
            QVERIFY(index->insertEntry(QString::number(i), i * S, 10, 0, QVariant(), QDateTime()));
        QCOMPARE(index->record()->ageIndex.size(), 4);
        QTemporaryDir again;
        bool loaded = false;
        auto reloaded = openLoaded(again, CDiskCacheIndexFile::serialize(*index->record()), &loaded);
        QVERIFY(loaded);
        QCOMPARE(reloaded->record()->entries.size(), 4);
    }

    void removalKeepsAnotherKeysAgeItem()
    {
        DiskCacheIndex sameTime = makeIndex(2, 2 * S);
        add(sameTime, "a", makeEntry(S, 100), false);
        add(sameTime, "b", makeEntry(0, 100));
        QTemporaryDir dir;
        auto index = openLoaded(dir, CDiskCacheIndexFile::serialize(sameTime));
        // Both entries carry time 100, but the age item there names "b". Removing "a" must compare
        // the key as well as the time, or "b" would drop off the age list.
        QVERIFY(index->removeEntry("a", true));
        QCOMPARE(index->record()->ageIndex.value(100), QString("b"));
        // The one remaining age item does not stop the slot from being reused.
        QCOMPARE(index->record()->freeOffsets, QVector<qint64>{S});
        QVERIFY(index->removeOldest());
        QVERIFY(index->record()->entries.isEmpty());
        QCOMPARE(index->nextWriteOffset(), qint64(0));
    }

    // With one slot, each new key has to evict the previous one. The last "b" was evicted before,
    // and coming back it is treated like a new key.
    void singleSlotNeverHoldsTwoEntries()
    {
        QTemporaryDir dir;
        CDiskCacheIndexFile index(QFileInfo(dir.filePath("cache.idx")), 1);
        for (const QString& key : QStringList{"a", "b", "c", "b"}) {
            const qint64 offset = index.nextWriteOffset();
            QCOMPARE(offset, qint64(0));
            QVERIFY(index.insertEntry(key, offset, 10, 0, QVariant(), QDateTime()));
            QCOMPARE(index.record()->entries.keys(), QStringList{key});
            QCOMPARE(index.record()->nextOffset, S);
            QVERIFY(index.record()->freeOffsets.isEmpty());
        }
    }

    void recordingAKeyAgainFreesItsOldSlot()
    {
        QTemporaryDir dir;
        CDiskCacheIndexFile index(QFileInfo(dir.filePath("cache.idx")), 3);
        QVERIFY(index.insertEntry("a", 0, 10, 0, QVariant(), QDateTime()));
        // The second image of "a" goes to the next new slot, S. Its old slot 0 becomes free only
        // then, and is given out before the untouched slot at 2 * S.
        QVERIFY(index.insertEntry("a", S, 20, 0, QVariant(), QDateTime()));
        QCOMPARE(index.record()->entries.size(), 1);
        QCOMPARE(index.offset("a"), S);
        QCOMPARE(index.size("a"), qint64(20));
        QCOMPARE(index.nextWriteOffset(), qint64(0));
    }
};

// The moc output included below has to be part of this source, because a class with Q_OBJECT is
// defined here and not in a header.
LUM_TEST_GUILESS_MAIN(tst_DiskCacheIndexFile)
#include "tst_DiskCacheIndexFile.moc"
