/*
 * Runs format detection over sample files and over files built on the spot, and compares the
 * answer with the expected format as a plain int. The table-driven tests take rows from a matching
 * _data function, while the others write into a temporary directory that goes away when the
 * function returns. Generated files are closed before detection, because detection gets only a
 * path and buffered bytes must be on disk by then. The last test leaves files aside and checks
 * which formats count as raw once converted to an image format.
 */
#include "support/DngFixture.h"
#include "support/ProcessCounters.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoFramework/FileFormat.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

using namespace Orvo;

/// Format detection goes by content; the extension only separates raw
/// formats that share the TIFF header.
class tst_FileFormat : public QObject
{
    Q_OBJECT

private slots:
    void realFiles_data()
    {
        // Column names and types must match the QFETCH calls in realFiles, or the test fails at
        // run time. The expected values are cast to int for the same reason, as the column is
        // declared int.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::newRow("jpeg") << "jpeg/Canon_PowerShot_G2_IMG_0308.JPG" << int(kFileFormatJPEG);
        // The content wins over the name here: JPEG data stays JPEG although the extension claims
        // a raw format.
        QTest::newRow("jpeg named .nef") << "broken/jpeg_named_nef_Nikon_D70s.nef" << int(kFileFormatJPEG);
        QTest::newRow("tiff") << "tiff/Sony_FD92_DSC03925.TIF" << int(kFileFormatTIFF);
        QTest::newRow("bad bigtiff header")
            << "broken/exiv2_2018-01-09-crash-001.tiff" << int(kFileFormatBigTIFF);
        QTest::newRow("mosaic dng") << "raw/Canon_550D_MagicLantern_colorchart.dng" << int(kFileFormatDNG);
        QTest::newRow("linear dng") << "raw/Canon_EOS_6D_lossy_reduced.dng" << int(kFileFormatLinearDNG);
        QTest::newRow("crw") << "raw/Canon_EOS_D30.CRW" << int(kFileFormatCRW);
        QTest::newRow("nef") << "raw/RAW_NIKON_D1.NEF" << int(kFileFormatNEF);
        QTest::newRow("cr2") << "raw/metadata-only/CanonRaw.cr2" << int(kFileFormatCR2);
        QTest::newRow("cr3") << "raw/metadata-only/CanonRaw.cr3" << int(kFileFormatCR3);
        QTest::newRow("raf") << "raw/metadata-only/FujiFilm.raf" << int(kFileFormatRAF);
        QTest::newRow("mrw") << "raw/metadata-only/Minolta.mrw" << int(kFileFormatMRW);
        QTest::newRow("rw2") << "raw/metadata-only/Panasonic.rw2" << int(kFileFormatRW2);
        QTest::newRow("kdc") << "raw/Kodak_DC50_DC0008L.KDC" << int(kFileFormatOtherRaw);
        QTest::newRow("quicktake") << "raw/Apple_QuickTake100_IMAGE01.QTK" << int(kFileFormatOtherRaw);
        QTest::newRow("x3f") << "raw/unsupported/Sigma.x3f" << int(kFileFormatNone);
        QTest::newRow("20 bytes") << "broken/exiv2_issue_9324_poc.crw" << int(kFileFormatNone);
    }
    void realFiles()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(int, format);
        QCOMPARE(int(GetFileFormatFromPath(LumTest::testDataFile(file).toStdString())), format);
    }

    // Covers what small generated files can show: the two DNG kinds, the extension that changes
    // the answer, and inputs that hold no image.
    void fixtures()
    {
        QTemporaryDir dir;
        auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        auto formatOf = [](const QString& file) { return int(GetFileFormat(file.toStdString())); };

        QVERIFY(LumTest::writeLinearDng(path("out.dng"), 40, 30));
        QCOMPARE(formatOf(path("out.dng")), int(kFileFormatLinearDNG));
        QVERIFY(LumTest::writeMosaicDng(path("raw.dng"), 40, 30));
        QCOMPARE(formatOf(path("raw.dng")), int(kFileFormatDNG));
        // The bytes are identical to out.dng, so the change from LinearDNG to ORVO can come only
        // from the extension.
        QVERIFY(QFile::copy(path("out.dng"), path("out.orvo")));
        QCOMPARE(formatOf(path("out.orvo")), int(kFileFormatORVO));

        QFile empty(path("empty.nef"));
        // Opening for writing and closing at once leaves a file of zero length, which must give
        // None despite its raw extension.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(formatOf(path("empty.nef")), int(kFileFormatNone));

        QFile text(path("notes.cr2"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just some text, not an image at all\n");
        text.close();
        QCOMPARE(formatOf(path("notes.cr2")), int(kFileFormatNone));

        // A TIFF header whose first directory points far past the end.
        QFile stub(path("stub.dng"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // The length 8 is passed because the literal contains a zero byte and would otherwise end
        // after "II*". The last four bytes read as little-endian 0x7fffffff, the directory offset.
        // With no directory to read, the .dng extension alone must not turn the answer into DNG.
        stub.write(QByteArray("II*\0\xff\xff\xff\x7f", 8));
        stub.close();
        QCOMPARE(formatOf(path("stub.dng")), int(kFileFormatTIFF));

        // A directory, a missing file and an empty path all have to come back as None.
        QCOMPARE(formatOf(dir.path()), int(kFileFormatNone));
        QCOMPARE(formatOf(path("missing.jpg")), int(kFileFormatNone));
        QCOMPARE(formatOf(QString()), int(kFileFormatNone));
    }

    // A 64-byte header that sends the raw decoder round four billion
    // directory entries, each read past the end of the file, is given up
    // after a few thousand reads: format detection is the first thing done
    // with every file of a folder, and a million reads held it for seconds
    // on each look.
    void endlessDirectoryIsGivenUpQuickly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("loop.iiq"));
        QByteArray bytes(64, '\0');
        // Stores four little-endian bytes at a byte offset, whatever the host's byte order. The
        // offset must leave room for them within the 64 bytes; the highest one used is 52.
        auto put = [&](int at, quint32 value) { qToLittleEndian(value, bytes.data() + at); };
        bytes.replace(0, 8, "IIIICwaR"); // the medium-format back's signature
        put(8, 16);                      // its directory
        put(16, 1);                      // one entry: where its second directory lies
        put(24, 0x110);
        put(36, 40);
        bytes.replace(40, 2, "II");
        // This offset counts from the start of the block at 40, so 40 + 12 = 52 is where the entry
        // count goes.
        put(48, 12);
        put(52, 0xffffffffu); // entries of the second directory
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        // Taken just before detection, so that the difference covers that call and not the setup.
        // Counting reads rather than time keeps the result independent of the machine's speed.
        const qint64 readsBefore = LumTest::ProcessCounters::readCalls();
        if (readsBefore < 0)
            QSKIP("the kernel keeps no count of read calls");
        QCOMPARE(int(GetFileFormatFromPath(path.toStdString())), int(kFileFormatNone));
        const qint64 reads = LumTest::ProcessCounters::readCalls() - readsBefore;
        // The limit lies well above the few thousand reads expected and well below the million
        // that was too slow.
        QVERIFY2(reads < 100000, qPrintable(QString::number(reads) + " read calls"));
    }

    // Whether a DNG is linear goes by its main image, wherever the file
    // keeps it and whatever its byte order.
    void dngKinds_data()
    {
        QTest::addColumn<bool>("linear");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("format");
        // Two kinds times three layouts give six rows, with tags such as "linear, big-endian". The
        // layout string also steers dngKinds, so its spelling must agree in both places.
        for (const bool linear : {true, false}) {
            const int format = linear ? kFileFormatLinearDNG : kFileFormatDNG;
            const char* kind = linear ? "linear" : "mosaic";
            for (const char* layout : {"big-endian", "no NewSubFileType", "preview first"})
                QTest::addRow("%s, %s", kind, layout) << linear << QString::fromLatin1(layout) << format;
        }
    }
    void dngKinds()
    {
        QFETCH(bool, linear);
        QFETCH(QString, layout);
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.dng"));
        const bool bigEndian = layout == QLatin1String("big-endian");
        QImage preview(16, 12, QImage::Format_RGB32);
        preview.fill(Qt::gray);
        // Both kinds start from the mosaic writer in this layout; the linear one is converted by a
        // patch further down.
        if (layout == QLatin1String("preview first"))
            QVERIFY(LumTest::writeMosaicDngWithPreview(path, 40, 30, preview));
        else if (linear)
            QVERIFY(LumTest::writeLinearDng(path, 40, 30, "Orvo", "Test Body", bigEndian));
        else
            QVERIFY(LumTest::writeMosaicDng(path, 40, 30, "Orvo", "Test Body", 0, bigEndian));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Replaces the first match only and reports whether there was one, so a fixture that no
        // longer holds the pattern fails the test instead of passing unpatched. Both patterns must
        // have the same length, since the offsets stored in the file would otherwise point to the
        // wrong places.
        const auto patch = [&](const QByteArray& from, const QByteArray& to) {
            const int at = bytes.indexOf(from);
            if (at > 0)
                bytes.replace(at, from.size(), to);
            return at > 0;
        };
        // The patterns are whole 12-byte directory entries in little-endian order: tag, type,
        // count, value. Thus fe 00 is tag 254, and 06 01 is tag 262, whose value goes from 0x8023
        // (32803, a mosaic) to 0x884c (34892). The big-endian layout is never patched.
        if (layout == QLatin1String("no NewSubFileType")) {
            // The entry (LONG 0) renumbered as tag 255, which nothing reads here.
            QVERIFY(patch(QByteArray("\xfe\0\4\0\1\0\0\0\0\0\0\0", 12),
                          QByteArray("\xff\0\4\0\1\0\0\0\0\0\0\0", 12)));
        } else if (layout == QLatin1String("preview first") && linear) {
            // The sub-directory's image made LinearRaw (Photometric 34892).
            QVERIFY(patch(QByteArray("\x06\x01\3\0\1\0\0\0\x23\x80\0\0", 12),
                          QByteArray("\x06\x01\3\0\1\0\0\0\x4c\x88\0\0", 12)));
        }
        // readAll left the position at the end, so without the seek the bytes would be appended.
        // The size has not changed, so no old tail remains.
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
        QCOMPARE(int(GetFileFormat(path.toStdString())), format);
    }

    void rawFormats()
    {
        // The loop has no row names, so the failure message carries the format's number. The first
        // failure ends the test, leaving later formats unchecked.
        for (int format :
             {kFileFormatDNG, kFileFormatLinearDNG, kFileFormatCR2, kFileFormatCR3, kFileFormatCRW,
              kFileFormatNEF, kFileFormatMRW, kFileFormatARW, kFileFormatRAF, kFileFormatPEF, kFileFormatORF,
              kFileFormatRW2, kFileFormatNRW, kFileFormatSRW, kFileFormatCFA, kFileFormatORVO, kFileFormatRWL,
              kFileFormat3FR, kFileFormatOtherRaw})
            QVERIFY2(ORVOImage_IsRawFormat(ImageFormatForFileFormat(format)),
                     qPrintable(QString::number(format)));
        for (int format : {kFileFormatNone, kFileFormatJPEG, kFileFormatTIFF, kFileFormatBigTIFF,
                           kFileFormatPNG, kFileFormatBMP, kFileFormatTHM, kFileFormatUnused})
            QVERIFY2(!ORVOImage_IsRawFormat(ImageFormatForFileFormat(format)),
                     qPrintable(QString::number(format)));
    }
};

LUM_TEST_GUILESS_MAIN(tst_FileFormat)
#include "tst_FileFormat.moc"
