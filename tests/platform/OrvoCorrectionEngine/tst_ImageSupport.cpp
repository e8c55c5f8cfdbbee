/*
 * Checks which code Engine::IsImageSupported returns for a path, using sample photographs, damaged
 * files and small images written during the run. Tables pair a file or a file layout with the code
 * expected for it; the other tests build their files in a temporary directory shared by the whole
 * class, so they use file names of their own. The two helpers rewrite a generated DNG in place,
 * which has to happen after the fixture has written it and before the engine reads it. The engine
 * is state shared by all tests: it starts before the first one, and the test that stops it starts
 * it again.
 */
#include "support/DngFixture.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/ImageSupport.h>
#include <OrvoFramework/Dictionary.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <tiffio.h>

#include <functional>

using namespace Orvo;

namespace {

/// Stores the single strip size of a DNG's first directory as a 16-bit
/// number, as TIFF writers may when it fits.
bool storeStripSizeAsShort(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // A TIFF header begins with its byte order, "MM" meaning big-endian. The two readers and the
    // writes further down all go by this flag, so the changed entry stays in the order of the rest
    // of the file.
    const bool big = bytes.startsWith("MM");
    auto u16 = [&](int at) {
        return big ? qFromBigEndian<quint16>(bytes.constData() + at)
                   : qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    auto u32 = [&](int at) {
        return big ? qFromBigEndian<quint32>(bytes.constData() + at)
                   : qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    // Bytes 4 to 7 of the header give the offset of the first directory, which is a 16-bit entry
    // count followed by entries of 12 bytes. With the directory at 8, entry 2 starts at 8 + 2 + 24
    // = 34.
    const int directory = int(u32(4));
    for (int i = 0, count = u16(directory); i < count; ++i) {
        const int entry = directory + 2 + 12 * i;
        // An entry holds its tag at 0, field type at 2, value count at 4 and value at 8. Only a
        // strip size kept as one 32-bit number (type 4, count 1) that fits 16 bits gets past this,
        // so the narrowing below loses nothing. A file of several strips has a larger count and
        // ends in the false return.
        if (u16(entry) != 279 || u16(entry + 2) != 4 || u32(entry + 4) != 1 || u32(entry + 8) > 0xffff)
            continue;
        // Read before the type and the value bytes are overwritten below.
        const quint16 size = quint16(u32(entry + 8));
        uchar* raw = reinterpret_cast<uchar*>(bytes.data());
        big ? qToBigEndian<quint16>(3, raw + entry + 2) : qToLittleEndian<quint16>(3, raw + entry + 2);
        // A 16-bit value occupies the first two of the four value bytes in both byte orders. In a
        // big-endian file the size 0x1234 is 00 00 12 34 as 32 bits and has to become 12 34 00 00,
        // so the old bytes are cleared first.
        std::fill_n(raw + entry + 8, 4, uchar(0));
        big ? qToBigEndian(size, raw + entry + 8) : qToLittleEndian(size, raw + entry + 8);
        // The length is unchanged, so writing from offset 0 replaces the whole file. The seek is
        // needed because readAll left the position at the end.
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    // No entry qualified, and the file has not been written to.
    return false;
}

/// Marks a DNG's samples as floating-point numbers.
bool markFloatingPoint(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r+");
    if (!tiff)
        return false;
    // Changes the tag in the directory only; the sample bytes stay as the fixture wrote them.
    // Without the rewrite the new value would not be known to have reached the file, so both steps
    // must succeed.
    const bool ok =
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP) == 1 && TIFFRewriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return ok;
}

} // namespace

/// The engine's support answer for real files and fixtures.
class tst_ImageSupport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this once before the other tests and runs none of them if it fails.
    void initTestCase() { QVERIFY(Engine::Initialize(Engine::Configuration())); }
    void cleanupTestCase() { Engine::Finalize(); }

    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::newRow("raw") << "raw/RAW_NIKON_D1.NEF" << int(kImageSupported);
        QTest::newRow("quicktake") << "raw/Apple_QuickTake100_IMAGE01.QTK" << int(kImageSupported);
        QTest::newRow("mosaic dng") << "raw/Canon_550D_MagicLantern_colorchart.dng" << int(kImageSupported);
        QTest::newRow("linear dng") << "raw/Canon_EOS_6D_lossy_reduced.dng" << int(kImageSupported);
        QTest::newRow("jpeg") << "jpeg/Canon_PowerShot_G2_IMG_0308.JPG" << int(kImageSupported);
        // The answer follows the content and not the suffix: JPEG data under a raw file's name is
        // still accepted.
        QTest::newRow("jpeg named .nef") << "broken/jpeg_named_nef_Nikon_D70s.nef" << int(kImageSupported);
        QTest::newRow("tiff") << "tiff/libtiff_dscf0013.tif" << int(kImageSupported);
        QTest::newRow("8 x 8 jpeg") << "jpeg/exiftool/Canon.jpg" << int(kImageTooSmall);
        QTest::newRow("stripped dng") << "raw/metadata-only/DNG.dng" << int(kImageLoadFailed);
        QTest::newRow("stripped linear dng")
            << "raw/metadata-only/Apple_iPhone_IMG_1361.dng" << int(kImageLoadFailed);
        QTest::newRow("stripped nef") << "raw/metadata-only/Nikon.nef" << int(kImageLoadFailed);
        QTest::newRow("stripped cr3") << "raw/metadata-only/CanonRaw.cr3" << int(kImageLoadFailed);
        QTest::newRow("garbage rw2") << "raw/metadata-only/Panasonic.rw2" << int(kImageLoadFailed);
        QTest::newRow("truncated arw") << "broken/truncated_Sony_SLT-A55V.ARW" << int(kImageLoadFailed);
        QTest::newRow("truncated cr2") << "broken/truncated_Canon_1DsMk3.CR2" << int(kImageLoadFailed);
        // A DNG can be refused in two ways. The metadata-only DNGs above count as failed loads,
        // while this template gets the separate code for a DNG that is not a raw.
        QTest::newRow("1x1 dng template") << "broken/dng_1x1_template_Apertus.dng" << int(kImageDngNotRaw);
        QTest::newRow("gpr") << "raw/unsupported/GoPro_HERO7_GOPR8513.GPR" << int(kImageDngNotRaw);
        QTest::newRow("x3f") << "raw/unsupported/Sigma.x3f" << int(kImageLoadFailed);
        QTest::newRow("17-byte jpeg") << "broken/exiv2-bug1247.jpg" << int(kImageExifError);
        QTest::newRow("fuzzed tiff") << "broken/fuzzed_tiff_crash-15e5cd04.tif" << int(kImageExifError);
        QTest::newRow("20 bytes") << "broken/exiv2_issue_9324_poc.crw" << int(kImageLoadFailed);
    }
    void realFiles()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(int, code);
        QCOMPARE(Engine::IsImageSupported(LumTest::testDataFile(file).toStdString()), code);
    }

    void everyBrokenFileIsRefused()
    {
        LUM_REQUIRE_TESTDATA();
        // The folder is listed at run time, so a file added to it is covered without a new row.
        // Any refusal code will do here; the exact codes of some of these files are in
        // realFiles_data.
        const QDir broken(LumTest::testDataFile("broken"));
        for (const QString& name : broken.entryList(QDir::Files)) {
            if (name == "exifr_broken1.jpg" || name == "jpeg_named_nef_Nikon_D70s.nef" ||
                name == "corrupted.jpg")
                continue; // decodable headers; their pixel loads decide
            // All files share one test function without row tags, so the message has to name the
            // file that was accepted.
            QVERIFY2(Engine::IsImageSupported(broken.filePath(name).toStdString()) != kImageSupported,
                     qPrintable(name));
        }
    }

    void fixtures()
    {
        const QString linear = m_dir.filePath("out.dng");
        QVERIFY(LumTest::writeLinearDng(linear, 40, 40));
        QCOMPARE(Engine::IsImageSupported(linear.toStdString()), int(kImageSupported));
        const QString tiny = m_dir.filePath("tiny.tif");
        // Only the width is small. The 40 x 40 DNG above is accepted, so a single side of 15
        // pixels is enough for kImageTooSmall.
        QImage pixels(15, 40, QImage::Format_RGB888);
        pixels.fill(Qt::red);
        QVERIFY(pixels.save(tiny, "TIFF"));
        QCOMPARE(Engine::IsImageSupported(tiny.toStdString()), int(kImageTooSmall));
        // Opening for writing and closing leaves a file of zero bytes. It gets the same code as
        // the path below, where no file exists.
        QFile empty(m_dir.filePath("empty.nef"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(Engine::IsImageSupported(empty.fileName().toStdString()), int(kImageLoadFailed));
        QCOMPARE(Engine::IsImageSupported(m_dir.filePath("missing.nef").toStdString()),
                 int(kImageLoadFailed));
    }

    // Layouts writers choose freely: the answer follows the data, not the
    // way its size is written down.
    void rawLayouts_data()
    {
        QTest::addColumn<int>("rowsPerStrip");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<bool>("shortSize");
        QTest::addColumn<bool>("floatingPoint");
        QTest::addColumn<int>("code");
        // Three rows for each byte order, six in all, and each of them expects the same code.
        for (const bool big : {false, true}) {
            const char* order = big ? "big-endian" : "little-endian";
            QTest::addRow("%s, one strip", order) << 0 << big << false << false << int(kImageSupported);
            QTest::addRow("%s, 16-bit strip size", order)
                << 0 << big << true << false << int(kImageSupported);
            // Four rows to a strip cut the 120 rows of the picture into 30 strips, so the sizes
            // are a list and no longer a single number.
            QTest::addRow("%s, small strips", order) << 4 << big << false << false << int(kImageSupported);
        }
        // The decoder here would read the numbers as integers.
        QTest::newRow("floating-point samples") << 0 << false << false << true << int(kImageLoadFailed);
    }
    void rawLayouts()
    {
        QFETCH(int, rowsPerStrip);
        QFETCH(bool, bigEndian);
        QFETCH(bool, shortSize);
        QFETCH(bool, floatingPoint);
        // The row's tag becomes the file name, which keeps the rows from overwriting each other's
        // files.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".dng");
        QVERIFY(LumTest::writeMosaicDng(path, 160, 120, "Orvo", "Test Body", rowsPerStrip, bigEndian));
        if (shortSize)
            QVERIFY(storeStripSizeAsShort(path));
        if (floatingPoint)
            QVERIFY(markFloatingPoint(path));
        // QTEST reads the expected value from the named column itself, which is why "code" is not
        // fetched above.
        QTEST(Engine::IsImageSupported(path.toStdString()), "code");
    }

    void blackList()
    {
        const QString path = m_dir.filePath("listed.dng");
        // The letter case and the outer spaces differ from the names put on the list below, and
        // the entry must still apply to this file.
        QVERIFY(LumTest::writeMosaicDng(path, 40, 40, "Maker", " Listed Body "));
        // The file has to be accepted first, so that the later refusal can come only from the new
        // entry.
        QCOMPARE(Engine::IsImageSupported(path.toStdString()), int(kImageSupported));
        QVERIFY(Engine::AddCameraBodyToBlackList(Engine::BodyTypeForCamera("maker", "listed body"),
                                                 Dictionary{{kCameraBodyBlacklistImageRaw, true}}));
        QCOMPARE(Engine::IsImageSupported(path.toStdString()), int(kImageBlacklisted));
        // Empty names give 0, and two models of one maker must not share a value, or listing one
        // would refuse the other as well.
        QVERIFY(Engine::BodyTypeForCamera("", "") == 0);
        QVERIFY(Engine::BodyTypeForCamera("A", "B") != Engine::BodyTypeForCamera("A", "C"));
    }

    void engineStopped()
    {
        LUM_REQUIRE_TESTDATA();
        Engine::Finalize();
        // realFiles_data expects this very file to be supported, so the stopped engine is the only
        // reason for the code.
        QCOMPARE(Engine::IsImageSupported(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF").toStdString()),
                 int(kImageEngineNotInitialized));
        // Started again so that cleanupTestCase finds a running engine to finalize.
        QVERIFY(Engine::Initialize(Engine::Configuration()));
    }
};

LUM_TEST_GUILESS_MAIN(tst_ImageSupport)
#include "tst_ImageSupport.moc"
