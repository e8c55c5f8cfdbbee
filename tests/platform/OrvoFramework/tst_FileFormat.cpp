#include "support/DngFixture.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoFramework/FileFormat.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Orvo;

/// Format detection goes by content; the extension only separates raw
/// formats that share the TIFF header.
class tst_FileFormat : public QObject
{
    Q_OBJECT

private slots:
    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::newRow("jpeg") << "jpeg/Canon_PowerShot_G2_IMG_0308.JPG" << int(kFileFormatJPEG);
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

    void fixtures()
    {
        QTemporaryDir dir;
        auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        auto formatOf = [](const QString& file) { return int(GetFileFormat(file.toStdString())); };

        QVERIFY(LumTest::writeLinearDng(path("out.dng"), 40, 30));
        QCOMPARE(formatOf(path("out.dng")), int(kFileFormatLinearDNG));
        QVERIFY(LumTest::writeMosaicDng(path("raw.dng"), 40, 30));
        QCOMPARE(formatOf(path("raw.dng")), int(kFileFormatDNG));
        QVERIFY(QFile::copy(path("out.dng"), path("out.orvo")));
        QCOMPARE(formatOf(path("out.orvo")), int(kFileFormatORVO));

        QFile empty(path("empty.nef"));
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
        stub.write(QByteArray("II*\0\xff\xff\xff\x7f", 8));
        stub.close();
        QCOMPARE(formatOf(path("stub.dng")), int(kFileFormatTIFF));

        QCOMPARE(formatOf(dir.path()), int(kFileFormatNone));
        QCOMPARE(formatOf(path("missing.jpg")), int(kFileFormatNone));
        QCOMPARE(formatOf(QString()), int(kFileFormatNone));
    }

    void rawFormats()
    {
        for (int format : {kFileFormatDNG, kFileFormatLinearDNG, kFileFormatCR2, kFileFormatCRW,
                           kFileFormatNEF, kFileFormatORVO, kFileFormat3FR, kFileFormatOtherRaw})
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
