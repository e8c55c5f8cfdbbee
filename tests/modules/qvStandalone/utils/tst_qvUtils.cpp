/*
 * Tests the helpers that decide whether a file is taken as a source photo or as a finished output,
 * that find the outputs already made for an input, and that prepare zoom ratios, paths and version
 * strings. The acceptance rows put a sample or a generated DNG into a temporary directory and ask
 * both checks about the same path. That directory is shared by the tests, so the file names in it
 * must not collide.
 */
#include "modules/qvStandalone/utils/qvUtils.h"

#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"

#include "support/DngFixture.h"
#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoFramework/Exif.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

/// Which files become photo items, which count as outputs, and the small
/// formatting helpers.
class tst_qvUtils : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a single byte, so whatever finds these files cannot depend on a readable image. A
    // failed open returns from this helper only, and the calling test goes on.
    void touch(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private slots:
    // Runs once before the other tests; if the engine does not initialize, Qt Test runs none of
    // them.
    void initTestCase() { QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration())); }

    void lists()
    {
        // The comparison covers order as well as content, so moving an entry fails here too.
        QCOMPARE(knownFileFormats(),
                 (QList<int>{0, 1, 3, 4, 22, 2, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 23, 15, 16}));
        QCOMPARE(supportedFilesFilter(),
                 QString("*.dng;*.orvo;*.cr2;*.cr3;*.3fr;*.crw;*.nef;*.mrw;*.arw;*.raf;*.pef;"
                         "*.orf;*.ori;*.rw2;*.rwl;*.nrw;*.srw;*.tif"));
        // The .dng suffix is in this list and in the source filter above, so the suffix alone
        // cannot tell a source from an output.
        QCOMPARE(outputFormatExtensions(), (QStringList{".jpg", ".jpeg", ".jpe", ".dng"}));
        QVERIFY(isSupportedSuffix(QFileInfo("/x/a.NEF")));
        QVERIFY(isSupportedSuffix(QFileInfo("/x/a.tif")));
        QVERIFY(!isSupportedSuffix(QFileInfo("/x/a.jpg")));
        // A file called just "nef" has no dot and so no suffix.
        QVERIFY(!isSupportedSuffix(QFileInfo("/x/nef")));
    }

    // No row is true in both columns: a file is a source, an output or neither.
    void acceptance_data()
    {
        QTest::addColumn<QString>("source"); // test-data file; "linear" or "mosaic" for a DNG fixture
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asSource");
        QTest::addColumn<bool>("asOutput");
        QTest::newRow("raw") << "raw/RAW_NIKON_D1.NEF"
                             << "a.nef" << true << false;
        QTest::newRow("raw, capital suffix") << "raw/RAW_NIKON_D1.NEF"
                                             << "b.NEF" << true << false;
        // Same content as the rows above; the leading dot alone gets it refused.
        QTest::newRow("hidden raw") << "raw/RAW_NIKON_D1.NEF"
                                    << ".c.nef" << false << false;
        QTest::newRow("jpeg") << "jpeg/Canon_PowerShot_G2_IMG_0308.JPG"
                              << "d.jpg" << false << true;
        // A raw suffix on JPEG content fails both checks, so suffix and content have to agree.
        QTest::newRow("jpeg named .nef") << "broken/jpeg_named_nef_Nikon_D70s.nef"
                                         << "e.nef" << false << false;
        QTest::newRow("jpeg without EXIF") << "jpeg/Sony_FD7_MVC-003F_no_exif.JPG"
                                           << "f.jpg" << false << false;
        QTest::newRow("mosaic dng") << "raw/Canon_550D_MagicLantern_colorchart.dng"
                                    << "g.dng" << true << false;
        QTest::newRow("mosaic dng fixture") << "mosaic"
                                            << "h.dng" << true << false;
        // Differs from the row above in the kind of DNG: mosaic data makes a source, linear data
        // an output.
        QTest::newRow("linear dng") << "linear"
                                    << "i.dng" << false << true;
        QTest::newRow("stripped raw") << "raw/metadata-only/Nikon.nef"
                                      << "j.nef" << false << false;
        QTest::newRow("truncated raw") << "broken/truncated_Sony_SLT-A55V.ARW"
                                       << "k.arw" << false << false;
        // The .tif suffix is in the source filter, yet this file is refused: a listed suffix is
        // needed but not enough.
        QTest::newRow("camera tiff") << "tiff/Sony_FD92_DSC03925.TIF"
                                     << "l.tif" << false << false;
        // Still counts as an output, unlike the JPEG without EXIF above.
        QTest::newRow("damaged jpeg") << "broken/corrupted.jpg"
                                      << "m.jpg" << false << true;
    }
    void acceptance()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(bool, asSource);
        QFETCH(bool, asOutput);
        // Each row needs its own name, because QFile::copy refuses to overwrite an existing file.
        const QString path = m_dir.filePath(name);
        if (source == "linear") {
            QVERIFY(LumTest::writeLinearDng(path, 48, 48));
        } else if (source == "mosaic") {
            QVERIFY(LumTest::writeMosaicDng(path, 48, 48, "Canon", "Canon EOS 6D"));
        } else {
            // Asked for only in this branch, so the two generated rows do not depend on the test
            // data.
            LUM_REQUIRE_TESTDATA();
            QVERIFY(QFile::copy(LumTest::testDataFile(source), path));
        }
        std::shared_ptr<const Orvo::Exif> exif;
        QCOMPARE(isAcceptedImageFile(QFileInfo(path), exif), asSource);
        if (asSource)
            QVERIFY(exif);
        // Emptied so that the output check starts without the EXIF data the source check may have
        // loaded.
        exif.reset();
        QCOMPARE(isAcceptedOutputFormatFile(QFileInfo(path), exif), asOutput);
    }

    void missingExifIsLogged()
    {
        LUM_REQUIRE_TESTDATA();
        const QString path = m_dir.filePath("noexif.jpg");
        QVERIFY(QFile::copy(LumTest::testDataFile("jpeg/Sony_FD7_MVC-003F_no_exif.JPG"), path));
        LumTest::AppLogReader log;
        // The reader has to be started before the call whose message it should catch.
        QVERIFY(log.start());
        std::shared_ptr<const Orvo::Exif> exif;
        QVERIFY(!isAcceptedOutputFormatFile(QFileInfo(path), exif));
        QVERIFY(LumTest::logShows(log, "Failed loading exif data for image " + path));
    }

    void processedOutputs()
    {
        QDir dir(m_dir.path());
        QVERIFY(dir.mkpath("shoot/Orvo"));
        const QString input = dir.filePath("shoot/IMG_1.nef");
        touch(input);
        touch(dir.filePath("shoot/Orvo/IMG_1.jpg"));
        touch(dir.filePath("shoot/Orvo/IMG_1_1.jpg"));
        touch(dir.filePath("shoot/Orvo/IMG_1.dng"));
        touch(dir.filePath("shoot/Orvo/IMG_2.dng"));
        const QList<QFileInfo> outputs = existingProcessedOutputs(QFileInfo(input));
        QStringList names;
        for (const QFileInfo& output : outputs)
            names << output.fileName();
        // One file per format is expected, JPEG before DNG: IMG_1_1.jpg is returned in place of
        // IMG_1.jpg, and IMG_2.dng is left out because it belongs to another input.
        QCOMPARE(names, (QStringList{"IMG_1_1.jpg", "IMG_1.dng"}));
        QVERIFY(existingProcessedOutputs(QFileInfo(dir.filePath("shoot/missing.nef"))).isEmpty());
    }

    void digitalZoom_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<double>("ratio");
        QTest::newRow("ratio 3") << "jpeg/Apple_iPhone_13_Pro_IMG_8568.JPG" << true << 3.0;
        QTest::newRow("ratio 1") << "jpeg/gps/Nikon_D5000.jpg" << false << 1.0;
        // An undefined 0/0 is reported as 0.0, the same as a missing ratio, and does not count as
        // zoomed.
        QTest::newRow("ratio 0/0") << "jpeg/gps/Samsung_GT-I9000_Galaxy_S.jpg" << false << 0.0;
        QTest::newRow("no ratio") << "jpeg/Canon_PowerShot_G2_IMG_0308.JPG" << false << 0.0;
    }
    void digitalZoom()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(bool, zoomed);
        QFETCH(double, ratio);
        // No row expects -1, so a call that leaves the ratio unwritten fails the comparison.
        double found = -1;
        QCOMPARE(isDigitallyZoomed(loadExif(LumTest::testDataFile(file), true), &found), zoomed);
        QCOMPARE(found, ratio);
        found = -1;
        // Without EXIF data the ratio is still written, as 0.0; the ratio pointer itself may also
        // be null.
        QVERIFY(!isDigitallyZoomed(nullptr, &found));
        QCOMPARE(found, 0.0);
        QVERIFY(!isDigitallyZoomed(nullptr, nullptr));
    }

    void splitPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // The trailing slash is dropped, the last part becomes the name, and each remaining slash
        // gets a space on both sides: "C:/Photos/" turns into "C: / Photos / ".
        QTest::newRow("folder") << "C:/Photos/2021/"
                                << "C: / Photos / "
                                << "2021";
        // Only the forward slash separates, so the backslashes stay in the name, even the last
        // one.
        QTest::newRow("backslash in a name") << "/tmp/x/Trip\\2021\\"
                                             << " / tmp / x / "
                                             << "Trip\\2021\\";
        // Both trailing slashes go, which leaves the root as the folder, shown as " / ".
        QTest::newRow("folder in the root") << "/raw//"
                                            << " / "
                                            << "raw";
        QTest::newRow("unix") << "/home/me/raw"
                              << " / home / me / "
                              << "raw";
    }
    void splitPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QString outFolder = "untouched", outName = "untouched";
        splitPathForDisplay(path, outFolder, outName);
        QCOMPARE(outFolder, folder);
        QCOMPARE(outName, name);
    }
    // With no name to split off, the function returns without writing its outputs, so a caller
    // must give them a value beforehand.
    void splitPathOfSeparatorsOnly()
    {
        QString folder = "untouched", name = "untouched";
        splitPathForDisplay("///", folder, name);
        QCOMPARE(folder, QString("untouched"));
        QCOMPARE(name, QString("untouched"));
    }

    void versions()
    {
        // Versions compare by number, not as text, where "9.2" would win. The highest, 10.1.3, is
        // then cut to its first two parts, 10.1.
        QCOMPARE(majorMinorVersion({"9.2", "10.1.3", "10.0"}), QString("10.1"));
        // A version with a single part is returned as it is, with no ".0" added.
        QCOMPARE(majorMinorVersion({"12"}), QString("12"));
        QCOMPARE(majorMinorVersion({}), QString());
        // The accented letters show that characters outside ASCII survive the conversion from wide
        // strings.
        QCOMPARE(wstringListToStringList({L"14.1", L"été"}), (QStringList{"14.1", QString::fromUtf8("été")}));
    }
};

LUM_TEST_GUILESS_MAIN(tst_qvUtils)
#include "tst_qvUtils.moc"
