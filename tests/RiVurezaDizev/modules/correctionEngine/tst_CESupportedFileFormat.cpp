/*
 * Checks the table of numbered file types, the lookups by suffix and usage that build on it, and
 * the detection of files on disk. Expected lists are literal and ordered, so a change in the order
 * of types fails here as well as a change in content. The disk test puts a sample or a generated
 * DNG under a chosen name, which lets suffix and content disagree. The desktop entry is held
 * against the same list of raw extensions that the program reports.
 */
#include "RiVurezaDizev/modules/correctionEngine/CESupportedFileFormat.h"

#include "support/DngFixture.h"
#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

/// The file-type table, the suffix lookup and the test of files on disk.
class tst_CESupportedFileFormat : public QObject
{
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("extensions");
        const QStringList tiff{".tiff", ".tif"};
        const QStringList dng{".dng"};
        QTest::newRow("0") << 0 << "JPEG" << QStringList{".jpg", ".jpeg", ".jpe"};
        QTest::newRow("1") << 1 << "TIFF" << tiff;
        QTest::newRow("2") << 2 << "TIFF" << tiff;
        QTest::newRow("3") << 3 << "DNG" << dng;
        QTest::newRow("4") << 4 << "DNG" << dng;
        QTest::newRow("5") << 5 << "CR2" << QStringList{".cr2"};
        QTest::newRow("6") << 6 << "CR3" << QStringList{".cr3"};
        QTest::newRow("7") << 7 << "CRW" << QStringList{".crw"};
        QTest::newRow("8") << 8 << "NEF" << QStringList{".nef"};
        QTest::newRow("9") << 9 << "MRW" << QStringList{".mrw"};
        QTest::newRow("10") << 10 << "ARW" << QStringList{".arw"};
        QTest::newRow("11") << 11 << "RAF" << QStringList{".raf"};
        QTest::newRow("12") << 12 << "PEF" << QStringList{".pef"};
        QTest::newRow("13") << 13 << "ORF" << QStringList{".orf", ".ori"};
        QTest::newRow("14") << 14 << "RW2" << QStringList{".rw2"};
        QTest::newRow("15") << 15 << "NRW" << QStringList{".nrw"};
        QTest::newRow("16") << 16 << "SRW" << QStringList{".srw"};
        // Number 17 is left out on purpose of the rows: it logs an assertion, which table()
        // forbids, and has its own test in unusedTypeAsserts().
        QTest::newRow("18") << 18 << "BMP" << QStringList{".bmp"};
        QTest::newRow("19") << 19 << "CFA" << QStringList{".cfa"};
        QTest::newRow("20") << 20 << "PNG" << QStringList{".png"};
        QTest::newRow("21") << 21 << "THM" << QStringList{".thm"};
        // ".dng" belongs to types 3, 4 and 22, so a suffix alone does not settle the type.
        QTest::newRow("22") << 22 << "ORVO" << QStringList{".orvo", ".dng"};
        QTest::newRow("23") << 23 << "RWL" << QStringList{".rwl"};
        QTest::newRow("24") << 24 << "3FR" << QStringList{".3fr"};
        // -1 and 25 lie just outside the range 0 to 24 and must give empty results without an
        // assertion, unlike the gap at 17.
        QTest::newRow("-1") << -1 << "" << QStringList();
        QTest::newRow("25") << 25 << "" << QStringList();
    }
    void table()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QStringList, extensions);
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QCOMPARE(QString::fromLatin1(fileTypeName(type)), name);
        QCOMPARE(fileTypeExtensions(type), extensions);
        QVERIFY(!LumTest::logShows(log, "ASSERT"));
    }

    void unusedTypeAsserts()
    {
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        // QString treats null and empty as equal, so either kind of empty name passes.
        QCOMPARE(QString::fromLatin1(fileTypeName(17)), QString());
        QVERIFY(LumTest::logShows(log, "ASSERT in CESupportedFileFormat"));
        QCOMPARE(fileTypeExtensions(17), QStringList());
        QVERIFY(LumTest::logShows(log, "ASSERT in CESupportedFileFormat"));
    }

    void usage()
    {
        // The order is part of the result and is not numeric: for usage 0, type 22 comes before 2,
        // 24 follows 6 and 23 follows 14. Types 18 to 21 have table rows but are missing from the
        // list.
        QCOMPARE(supportedFileTypes(1), (QList<CEFileType>{0, 3}));
        QCOMPARE(supportedFileTypes(0),
                 (QList<CEFileType>{0, 1, 3, 4, 22, 2, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 23, 15, 16}));
        // A type is returned unchanged if the list for that usage holds it, otherwise -1: type 4
        // is in the list for 0 but not in the one for 1.
        QCOMPARE(fileTypeForUsage(4, 1), -1);
        QCOMPARE(fileTypeForUsage(4, 0), 4);
        // Having a table row is not enough: 20 is PNG in the table yet gives -1, just like 25,
        // which has no row.
        QCOMPARE(fileTypeFromFormat(20), -1);
        QCOMPARE(fileTypeFromFormat(25), -1);
        QCOMPARE(fileTypeFromFormat(22), 22);
    }

    void suffixes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QList<CEFileType>>("types");
        QTest::newRow("empty") << "" << QList<CEFileType>();
        QTest::newRow("no dot") << "nef" << QList<CEFileType>{8};
        QTest::newRow("dot") << ".NEF" << QList<CEFileType>{8};
        // Types 3, 4 and 22 all carry this suffix; only 3 comes back, the first of them in the
        // list for usage 0. In the same way "TIF" gives 1 and not 2.
        QTest::newRow("dng: first known") << "dng" << QList<CEFileType>{3};
        QTest::newRow("tif") << "TIF" << QList<CEFileType>{1};
        QTest::newRow("png outside the known list") << "png" << QList<CEFileType>();
        QTest::newRow("unknown") << "xyz" << QList<CEFileType>();
    }
    void suffixes()
    {
        QFETCH(QString, suffix);
        QFETCH(QList<CEFileType>, types);
        QCOMPARE(fileTypesForSuffix(suffix), types);
    }

    void normalization()
    {
        QCOMPARE(normalizedExtension("dng"), QString(".dng"));
        QCOMPARE(normalizedExtension(".dng"), QString(".dng"));
        // Empty input stays empty and must not turn into a lone dot.
        QCOMPARE(normalizedExtension(QString()), QString());
    }

    void rawExtensions()
    {
        // The order follows the list for usage 0 without types 0 and 1, and ".dng" appears once
        // although three types have it. ".tif" stands at the end, not at the place of type 2, and
        // ".tiff" is absent.
        const QStringList expected{".dng", ".orvo", ".cr2", ".cr3", ".3fr", ".crw", ".nef", ".mrw", ".arw",
                                   ".raf", ".pef",  ".orf", ".ori", ".rw2", ".rwl", ".nrw", ".srw", ".tif"};
        QCOMPARE(supportedRawExtensions(), expected);
        QVERIFY(!isRawFileType(0));
        QVERIFY(!isRawFileType(1));
        QVERIFY(isRawFileType(4));
        QVERIFY(isRawFileType(8));
    }

    // The desktop entry offers the program only for files it accepts: a file
    // manager's "Open with" on anything else would end in a refusal.
    void desktopEntryOffersAcceptedTypes()
    {
        QFile entry(QStringLiteral(LUM_SOURCE_DIR "/packaging/lumetrav1.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList types;
        // The key with its equals sign is 9 characters long, hence mid(9). Empty parts are skipped
        // because such a list usually ends in a semicolon.
        for (const QByteArray& line : entry.readAll().split('\n'))
            if (line.startsWith("MimeType="))
                types = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Without this check a missing or empty MimeType line would leave nothing to loop over and
        // the test would pass.
        QVERIFY(types.contains(QStringLiteral("image/x-canon-cr2")));
        const QMimeDatabase database;
        for (const QString& name : types) {
            const QMimeType type = database.mimeTypeForName(name);
            QVERIFY2(type.isValid() && !type.suffixes().isEmpty(), qPrintable(name));
            // The suffixes come from the MIME database of the machine, so the outcome depends on
            // its contents too. They lack the dot and may have capitals, while the list has dotted
            // lower-case entries.
            for (const QString& suffix : type.suffixes())
                QVERIFY2(supportedRawExtensions().contains(QLatin1Char('.') + suffix.toLower()),
                         qPrintable(name + QLatin1Char(' ') + suffix));
        }
    }

    void filesOnDisk_data()
    {
        QTest::addColumn<QString>("source"); // test-data file, or empty for a DNG fixture
        QTest::addColumn<QString>("name");   // name of the copy
        QTest::addColumn<int>("type");
        QTest::newRow("raw, capital suffix") << "raw/RAW_NIKON_D1.NEF"
                                             << "a.NEF" << 8;
        // The suffix is a known raw one but the content decides: the expected type is 0, JPEG, not
        // 8.
        QTest::newRow("jpeg named .nef") << "broken/jpeg_named_nef_Nikon_D70s.nef"
                                         << "b.nef" << 0;
        QTest::newRow("mosaic dng") << "raw/Canon_550D_MagicLantern_colorchart.dng"
                                    << "c.dng" << 3;
        QTest::newRow("linear dng") << ""
                                    << "d.dng" << 4;
        // The same source gives 8 as "a.NEF" in the first row, so here only the missing suffix
        // leads to -1. The next row shows that a leading dot in the name has the same effect, even
        // with a known suffix.
        QTest::newRow("no suffix") << "raw/RAW_NIKON_D1.NEF"
                                   << "nosuffix" << -1;
        QTest::newRow("hidden") << "raw/RAW_NIKON_D1.NEF"
                                << ".hidden.nef" << -1;
        // A suffix outside the known list is refused whatever the file holds, in contrast to the
        // JPEG named .nef above.
        QTest::newRow("png suffix") << "jpeg/exiftool/Canon.jpg"
                                    << "e.png" << -1;
        // A known suffix does not help if the content is not recognised.
        QTest::newRow("unknown content") << "raw/unsupported/Sigma.x3f"
                                         << "f.cr2" << -1;
    }
    void filesOnDisk()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(int, type);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (source.isEmpty()) {
            QVERIFY(LumTest::writeLinearDng(path, 32, 32));
        } else {
            // The sample files are required in this branch only, so the generated linear DNG does
            // not depend on them.
            LUM_REQUIRE_TESTDATA();
            QVERIFY(QFile::copy(LumTest::testDataFile(source), path));
        }
        QCOMPARE(fileTypeOf(QFileInfo(path)), type);
    }

    void message()
    {
        QCOMPARE(unsupportedFileTypeMessage(),
                 QString("Sorry, but this file type is not supported. Please, try again."));
    }
};

LUM_TEST_GUILESS_MAIN(tst_CESupportedFileFormat)
#include "tst_CESupportedFileFormat.moc"
