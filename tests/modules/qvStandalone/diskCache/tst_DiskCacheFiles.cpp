/*
 * Tests the checksum, the slots in which encoded thumbnails are stored, the decoder, and how cache
 * files are opened. Qt's own image writer and reader serve as the yardstick: the same picture is
 * encoded or decoded in memory, and the cache must give the same bytes, checksum or pixels. The
 * pictures are computed from coordinates or a fixed seed, so every run uses the same data. Tests
 * that need a file create it in a temporary directory of their own and choose the slot size
 * through the constructor.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/diskCache/Crc32.h"
#include "modules/qvStandalone/diskCache/QImageDiskCacheDatabaseFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QTemporaryDir>

#include <algorithm>

using namespace DiskCache;

namespace {

// Red grows with x, green with y, and blue mixes both, so swapped channels or axes change the
// picture. At x = 48 of 96 red is 48 * 255 / 96 = 127.
QImage sampleImage(int width = 96, int height = 64)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF));
    return image;
}

// The default quality equals the 80 that the tests pass to writeImage(); the bytes can only match
// if both sides use the same value.
QByteArray encoded(const QImage& image, int quality = 80)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// Fine detail everywhere: its encoding outgrows any small first buffer.
QImage noiseImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and the same
            // on every platform. The lowest byte is left out of the colours because the low bits
            // of such a generator repeat after few steps.
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(int(state >> 24), int(state >> 16) & 0xFF, int(state >> 8) & 0xFF));
        }
    return image;
}

// The image is passed by value, so the caller's picture keeps its own density.
QImage withDensity(QImage image, int xDpm, int yDpm)
{
    image.setDotsPerMeterX(xDpm);
    image.setDotsPerMeterY(yDpm);
    return image;
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY in a helper returns from the helper only. The test is marked as failed but carries on.
void fillFile(const QString& path, char value, qint64 length)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(int(length), value));
}

constexpr QFileDevice::Permissions kOtherWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;

} // namespace

class tst_DiskCacheFiles : public QObject
{
    Q_OBJECT
private slots:
    void crcOfKnownData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("crc");
        QByteArray allBytes;
        // Bytes above 127 are negative where char is signed, so a checksum that extended the sign
        // would fail on this row.
        for (int i = 0; i < 256; ++i)
            allBytes.append(char(i));
        QTest::newRow("empty") << QByteArray() << 0x00000000u;
        QTest::newRow("check value") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("sentence") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414FA339u;
        QTest::newRow("every byte") << allBytes << 0x29058C73u;
    }

    void crcOfKnownData()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, crc);
        QCOMPARE(Crc32::of(data.constData(), data.size()), crc);
        // Fed in two pieces, as the encoder's writes arrive.
        const int half = data.size() / 2;
        // update() works on the raw running value, and the caller does the final inversion that
        // of() already includes. The nine bytes of the check value are split into four and five.
        quint32 running = Crc32::update(Crc32::kInitial, data.constData(), half);
        running = Crc32::update(running, data.constData() + half, data.size() - half);
        QCOMPARE(running ^ 0xFFFFFFFFu, crc);
    }

    void storesExactEncodingWithItsCrc()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("db");
        const QImage image = sampleImage();
        const QByteArray expected = encoded(image);
        // The arguments are the file, the read-only flag and the slot size in bytes.
        CQImageDiskCacheDatabaseFile db(QFileInfo(path), false, 0x30000);
        QVERIFY(db.isValid());

        qint32 crc = 0;
        // The start of the third slot, byte 393216. The two slots before it are never written.
        const qint64 offset = 2 * 0x30000;
        // The return value is the number of bytes stored; the checksum comes back through the last
        // argument.
        QCOMPARE(db.writeImage(offset, image, "JPG", 80, crc), qint64(expected.size()));
        QCOMPARE(quint32(crc), Crc32::of(expected.constData(), expected.size()));

        // Slots below the written one read as zeros; the image starts at its slot.
        const QByteArray bytes = fileBytes(path);
        // The file ends with the last byte of the image and is not padded to a whole slot.
        QCOMPARE(bytes.size(), int(offset) + expected.size());
        QCOMPARE(bytes.left(int(offset)), QByteArray(int(offset), '\0'));
        QCOMPARE(bytes.mid(int(offset)), expected);

        qint32 mappedCrc = 0;
        uchar* mapped = db.map(offset, expected.size(), &mappedCrc);
        QVERIFY(mapped);
        QCOMPARE(mappedCrc, crc);
        QCOMPARE(CQImageDiskCacheDatabaseFile::decode(mapped, expected.size(), "JPG").size(), image.size());
        // The mapping must last until decode() has finished, since decode() reads straight from
        // the mapped memory.
        db.unmap(mapped);
        // A range that is not in the file is never mapped.
        QVERIFY(!db.map(offset, expected.size() + 1));
        QVERIFY(!db.map(bytes.size() + 0x30000, 16));

        // A positioned read gives the same bytes and CRC, and nothing past
        // the end of the file or longer than a slot.
        QByteArray read;
        qint32 readCrc = 0;
        QVERIFY(db.read(offset, expected.size(), read, &readCrc));
        QCOMPARE(read, expected);
        QCOMPARE(readCrc, crc);
        // The slot would have room for the extra byte, but the file ends before it.
        QVERIFY(!db.read(offset, expected.size() + 1, read));
        QVERIFY(!db.read(0, 0x30000 + 1, read));
        QVERIFY(!db.read(-1, 16, read));
    }

    // The file holds what Qt's writer makes of each image, whatever route the
    // encoding takes, also right after an image libjpeg refused.
    void storesWhatQtWriterMakes_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("quality");
        // Neither 257 nor 171 is a multiple of the 8 or 16 pixel blocks of JPEG, so the partly
        // filled blocks at the edges are compared too.
        const QImage rgb32 = sampleImage(257, 171).convertToFormat(QImage::Format_RGB32);
        QTest::newRow("RGB888") << sampleImage(257, 171) << 80;
        QTest::newRow("RGB32") << rgb32 << 80;
        QTest::newRow("one pixel") << sampleImage(1, 1).convertToFormat(QImage::Format_RGB32) << 80;
        QTest::newRow("low quality") << rgb32 << 10;
        QTest::newRow("full quality") << rgb32 << 100;
        // 11811 and 3937 dots per metre are 300 and 100 dots per inch.
        QTest::newRow("dots per inch") << withDensity(rgb32, 11811, 3937) << 80;
        // These are 20 and 50 dots per centimetre. In inches the first would be 50.8, which the
        // whole numbers of a JPEG header cannot hold.
        QTest::newRow("dots per centimetre") << withDensity(rgb32, 2000, 5000) << 80;
        QTest::newRow("no density") << withDensity(sampleImage(), 0, 0) << 80;
        QTest::newRow("larger than 64 KiB") << noiseImage(700, 525) << 90;
        QImage described = rgb32;
        // Qt writes image texts into the JPEG as comments, so they are part of the bytes compared.
        described.setText(QStringLiteral("Description"), QStringLiteral("a comment"));
        QTest::newRow("comment") << described << 80;
        QImage profiled = rgb32;
        profiled.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QTest::newRow("colour profile") << profiled << 80;
        QTest::newRow("ARGB32") << rgb32.convertToFormat(QImage::Format_ARGB32) << 80;
    }

    void storesWhatQtWriterMakes()
    {
        QFETCH(QImage, image);
        QFETCH(int, quality);
        QTemporaryDir dir;
        // The slot of 1 MiB leaves room for the noise image, the largest of the rows.
        CQImageDiskCacheDatabaseFile db(QFileInfo(dir.filePath("db")), false, 0x100000);
        // Starts at 1 so that the 0 checked after the refused image must come from the call
        // itself.
        qint32 crc = 1;
        // Wider than JPEG allows.
        QCOMPARE(db.writeImage(0, QImage(70000, 1, image.format()), "JPG", quality, crc), qint64(0));
        QCOMPARE(crc, 0);

        const QByteArray expected = encoded(image, quality);
        QVERIFY(!expected.isEmpty());
        // Uses the same object and offset as the refused image, so anything left over from that
        // attempt would show in the bytes.
        QCOMPARE(db.writeImage(0, image, "JPG", quality, crc), qint64(expected.size()));
        QCOMPARE(quint32(crc), Crc32::of(expected.constData(), expected.size()));
        QByteArray stored;
        QVERIFY(db.read(0, expected.size(), stored));
        QCOMPARE(stored, expected);
    }

    // Cached thumbnails decode to the very pixels, size and density Qt's own
    // reader gives, whichever route the decoder takes.
    void decodeMatchesQtReader_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("colour") << sampleImage() << QByteArray("JPG");
        QTest::newRow("odd size") << sampleImage(257, 171) << QByteArray("JPG");
        QImage dense = sampleImage(33, 17);
        dense.setDotsPerMeterX(3937);
        dense.setDotsPerMeterY(2000);
        // The format name is written differently here and must be understood as JPEG all the same.
        QTest::newRow("density") << dense << QByteArray("jpeg");
        QTest::newRow("grey") << sampleImage().convertToFormat(QImage::Format_Grayscale8) << QByteArray("JPG");
        QImage described = sampleImage();
        described.setText(QStringLiteral("Description"), QStringLiteral("a comment"));
        QTest::newRow("comment") << described << QByteArray("JPG");
        QTest::newRow("png") << sampleImage() << QByteArray("PNG");
    }

    void decodeMatchesQtReader()
    {
        QFETCH(QImage, image);
        QFETCH(QByteArray, format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&buffer, format.constData(), 80));
        // The yardstick is decoded from the same bytes. The source picture would not do, because
        // JPEG loses detail.
        const QImage expected = QImage::fromData(bytes, format.constData());
        QVERIFY(!expected.isNull());
        const QImage decoded = CQImageDiskCacheDatabaseFile::decode(
            reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), format);
        QCOMPARE(decoded.format(), expected.format());
        QCOMPARE(decoded.size(), expected.size());
        // Comparing two images with == ignores density and texts, so both are checked on their
        // own.
        QCOMPARE(decoded.dotsPerMeterX(), expected.dotsPerMeterX());
        QCOMPARE(decoded.dotsPerMeterY(), expected.dotsPerMeterY());
        QCOMPARE(decoded.text(), expected.text());
        QVERIFY(decoded == expected);

        // Cut short, the data gives no picture rather than a wrong one.
        QCOMPARE(CQImageDiskCacheDatabaseFile::decode(reinterpret_cast<const uchar*>(bytes.constData()), 40,
                                                      format)
                     .isNull(),
                 true);

        // A picture fitting the bound exactly is read; one a pixel over it,
        // on either side, is not.
        const auto decodeWithin = [&](int maxSide) {
            return CQImageDiskCacheDatabaseFile::decode(reinterpret_cast<const uchar*>(bytes.constData()),
                                                        bytes.size(), format, maxSide);
        };
        // The bound applies to the longer side. For 96 x 64 a bound of 96 reads the picture, while
        // 95 and 64 give a null image.
        const int longSide = std::max(image.width(), image.height());
        QVERIFY(decodeWithin(longSide) == expected);
        QVERIFY(decodeWithin(longSide - 1).isNull());
        QVERIFY(decodeWithin(std::min(image.width(), image.height())).isNull());
    }

    // A damaged slot may declare any size: Qt's reader would allocate it and
    // fill it from whatever data follows, for seconds on end.
    void declaredSizeBeyondTheBoundIsNotRead_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("colour") << sampleImage(64, 48);
        QTest::newRow("grey") << sampleImage(64, 48).convertToFormat(QImage::Format_Grayscale8);
    }

    void declaredSizeBeyondTheBoundIsNotRead()
    {
        QFETCH(QImage, image);
        QByteArray bytes = encoded(image);
        // The frame header gives the height, then the width.
        const int frame = bytes.indexOf("\xFF\xC0");
        // indexOf() returns -1 if the marker is absent, and the edits below would then hit
        // unrelated bytes.
        QVERIFY(frame > 0);
        // Two marker bytes, two length bytes and one precision byte come first, so the height
        // starts at offset 5 and the width at 7. Both are stored high byte first: 4000 is 0x0FA0
        // and 6000 is 0x1770.
        bytes[frame + 5] = char(4000 >> 8);
        bytes[frame + 6] = char(4000 & 0xFF);
        bytes[frame + 7] = char(6000 >> 8);
        bytes[frame + 8] = char(6000 & 0xFF);
        // The premise: Qt's reader makes a picture of the declared size.
        QCOMPARE(QImage::fromData(bytes, "JPG").size(), QSize(6000, 4000));

        QVERIFY(CQImageDiskCacheDatabaseFile::decode(reinterpret_cast<const uchar*>(bytes.constData()),
                                                     bytes.size(), "JPG", 700)
                    .isNull());
        // A bound equal to the declared longer side still lets the picture through, so it was the
        // bound of 700 that stopped the first attempt.
        QCOMPARE(CQImageDiskCacheDatabaseFile::decode(reinterpret_cast<const uchar*>(bytes.constData()),
                                                      bytes.size(), "JPG", 6000)
                     .size(),
                 QSize(6000, 4000));
    }

    void imageMustFitItsSlot_data()
    {
        QTest::addColumn<int>("spare");
        QTest::addColumn<bool>("stored");
        QTest::newRow("exactly the slot") << 0 << true;
        QTest::newRow("one byte more") << -1 << false;
    }

    void imageMustFitItsSlot()
    {
        QFETCH(int, spare);
        QFETCH(bool, stored);
        QTemporaryDir dir;
        const QString path = dir.filePath("db");
        const QImage image = sampleImage();
        // The slot size is derived from the encoding itself: with spare 0 the image fills the slot
        // to the last byte, with -1 it is one byte too long.
        const qint64 slot = encoded(image).size() + spare;
        // Both slots are filled with a known byte, so a write running past the first one leaves a
        // visible trace in the second.
        fillFile(path, '\xAA', 2 * slot);

        CQImageDiskCacheDatabaseFile db(QFileInfo(path), false, slot);
        qint32 crc = 1;
        const qint64 written = db.writeImage(0, image, "JPG", 80, crc);
        // An image that does not fit is reported as 0 bytes stored, not as a shortened length.
        QCOMPARE(written, stored ? slot : 0);
        if (!stored)
            QCOMPARE(crc, 0);
        // Nothing ever lands in the next slot.
        QCOMPARE(fileBytes(path).mid(int(slot)), QByteArray(int(slot), '\xAA'));
    }

    void nullImageStoresNothing()
    {
        QTemporaryDir dir;
        CQImageDiskCacheDatabaseFile db(QFileInfo(dir.filePath("db")), false, 0x30000);
        qint32 crc = 1;
        QCOMPARE(db.writeImage(0, QImage(), "JPG", 80, crc), qint64(0));
        QCOMPARE(crc, 0);
        // The hook of the failed store is gone: a later store is not limited by it.
        QVERIFY(db.writeImage(0, sampleImage(), "JPG", 80, crc) > 0);
        QFile::remove(dir.filePath("db"));
    }

    void readOnlyFileStoresNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("db");
        fillFile(path, 0, 10);
        CQImageDiskCacheDatabaseFile db(QFileInfo(path), true, 0x30000);
        QVERIFY(db.isValid());
        QVERIFY(db.isReadOnly());
        // False although the file has ten bytes, in contrast to the writable file with four bytes
        // in openedFileIsOwnerWritableOnly().
        QVERIFY(!db.heldData());
        qint32 crc = 0;
        QCOMPARE(db.writeImage(0, sampleImage(), "JPG", 80, crc), qint64(0));
        // The length is unchanged, so the refused store did not extend the file.
        QCOMPARE(fileBytes(path).size(), 10);
    }

    // The modes are octal. Opening adds read and write for the owner and takes write from group
    // and others, but leaves their read bits alone: 0444 becomes 0644, and 0600 stays as it is.
    void openedFileIsOwnerWritableOnly_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("read-only") << 0444 << 0644;
        QTest::newRow("world-writable") << 0666 << 0644;
        QTest::newRow("owner only") << 0600 << 0600;
        QTest::newRow("no permissions") << 0000 << 0600;
    }

    void openedFileIsOwnerWritableOnly()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("file");
        fillFile(path, 'x', 4);
        // Set only after the file has been filled, because a file without permissions could not be
        // opened for writing.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(unixToQt(before))));

        CDiskCacheFile file(QFileInfo(path), false);
        QVERIFY(file.isValid());
        QVERIFY(!file.isReadOnly());
        QVERIFY(file.heldData());
        QCOMPARE(qtToUnix(QFile::permissions(path)), after);
    }

    void newFileIsCreatedEmptyAndOwnerWritable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("file");
        CDiskCacheFile file(QFileInfo(path), false);
        QVERIFY(file.isValid());
        QVERIFY(!file.heldData());
        QCOMPARE(file.size(), qint64(0));
        const QFileDevice::Permissions permissions = QFile::permissions(path);
        QVERIFY(permissions & QFileDevice::ReadOwner);
        QVERIFY(permissions & QFileDevice::WriteOwner);
        // Read access for others is not checked, since it depends on the process's umask.
        QVERIFY(!(permissions & kOtherWrite));
    }

private:
    // Looks at the owner, group and other bits only. Qt also reports separate flags for the
    // current user, so comparing its raw value with a mode would fail.
    static int qtToUnix(QFileDevice::Permissions p)
    {
        return ((p & QFileDevice::ReadOwner) ? 0400 : 0) | ((p & QFileDevice::WriteOwner) ? 0200 : 0) |
               ((p & QFileDevice::ReadGroup) ? 040 : 0) | ((p & QFileDevice::WriteGroup) ? 020 : 0) |
               ((p & QFileDevice::ReadOther) ? 04 : 0) | ((p & QFileDevice::WriteOther) ? 02 : 0);
    }
    // The reverse of qtToUnix(). It returns a plain int, which the caller wraps in
    // QFileDevice::Permissions.
    static int unixToQt(int m)
    {
        return ((m & 0400) ? int(QFileDevice::ReadOwner) : 0) |
               ((m & 0200) ? int(QFileDevice::WriteOwner) : 0) |
               ((m & 040) ? int(QFileDevice::ReadGroup) : 0) |
               ((m & 020) ? int(QFileDevice::WriteGroup) : 0) | ((m & 04) ? int(QFileDevice::ReadOther) : 0) |
               ((m & 02) ? int(QFileDevice::WriteOther) : 0);
    }
};

LUM_TEST_MAIN(tst_DiskCacheFiles)
#include "tst_DiskCacheFiles.moc"
