/*
 * Loads sample photos and small generated files through the wrapper functions and checks the
 * returned image data, the message meant for display and the lines in the log, which are separate
 * results and often differ. Generated files go into one temporary folder that lives as long as the
 * test object. The engine is started once for the whole class, and the test that stops it has to
 * start it again for those that follow. The date tests write EXIF tags into a file first and then
 * read them back through loadExif() and exifDateTime().
 */
#include "RiVurezaDizev/modules/correctionEngine/CESupportedFileFormat.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"

#include "ExifFixture.h"
#include "support/DngFixture.h"
#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"
#include "support/TimeZone.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/Progress.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

/// Loading files into wrappers: the support and size checks, the texts for
/// display, EXIF records and capture dates.
class tst_OrvoImageWrapper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Starts the engine directly with a default configuration, so no stored settings have a say in
    // these tests.
    void initTestCase() { QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration())); }
    void cleanupTestCase() { Orvo::Engine::Finalize(); }

    void wrapsRealRaw()
    {
        LUM_REQUIRE_TESTDATA();
        // Filled beforehand to show that a successful load empties the text instead of leaving an
        // old message in it.
        QString error = "stale";
        Orvo::Progress progress;
        // The caller owns the returned wrapper, and a null pointer means the file was refused.
        std::unique_ptr<COrvoImageWrapper> wrapper(
            createImageWrapper(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"),
                               kLoadFlagReport | kLoadFlagCheckOutput | kLoadFlagCheckSupport, kLoadKindSmall,
                               -1, &progress, &error));
        QVERIFY(wrapper);
        QVERIFY(error.isEmpty());
        QCOMPARE(wrapper->fileFormat(), 8);
        QCOMPARE(wrapper->width(), 2012);
        QCOMPARE(wrapper->height(), 1324);
        QCOMPARE(wrapper->rawKind(), 1);
        QCOMPARE(wrapper->rotation(), 0);
        QCOMPARE(wrapper->path(), LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"));
        QVERIFY(wrapper->exif());
        QCOMPARE(exifDateTime(wrapper->exif()), QDateTime(QDate(2000, 11, 19), QTime(13, 1, 50)));
    }

    void refusals()
    {
        LUM_REQUIRE_TESTDATA();
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        // One string goes through all three calls. It begins as "stale" and must be emptied by the
        // first, filled by the second and emptied again by the third, so each check also covers
        // the clearing of the previous content.
        QString error = "stale";
        // The engine refuses a stripped raw: no text for display.
        QVERIFY(!createImageWrapper(LumTest::testDataFile("raw/metadata-only/Nikon.nef"),
                                    kLoadFlagReport | kLoadFlagCheckSupport, kLoadKindFullDefault, -1,
                                    nullptr, &error));
        QVERIFY(error.isEmpty());
        // The reason goes to the log alone, though the report flag is set and the text for display
        // stays empty.
        QVERIFY(LumTest::logShows(log, "is not supported [reason: Exception happend during loading image"));

        // Without the engine's check the load itself fails.
        QVERIFY(!createImageWrapper(LumTest::testDataFile("broken/truncated_Sony_SLT-A55V.ARW"),
                                    kLoadFlagReport, kLoadKindSmall, -1, nullptr, &error));
        QCOMPARE(error, unsupportedFileTypeMessage());
        QVERIFY(LumTest::logShows(log, "loading failed [status: "));

        // An empty path is refused without a message, unlike a file whose load fails.
        QVERIFY(!createImageWrapper(QString(), kLoadFlagReport, kLoadKindSmall, -1, nullptr, &error));
        QVERIFY(error.isEmpty());
    }

    void tooSmallToProcess()
    {
        // 24 pixels a side is under the limit of 32 that processableSizes() pins down, while the
        // file itself is a readable DNG.
        const QString path = m_dir.filePath("small.dng");
        QVERIFY(LumTest::writeLinearDng(path, 24, 24));
        QString error;
        QVERIFY(!createImageWrapper(path, kLoadFlagReport, kLoadKindFullDefault, -1, nullptr, &error));
        // The message speaks of the camera although the size is what is wrong here; the size
        // itself is named in the log, not to the user.
        QCOMPARE(error, QString("This image cannot be processed since it was taken with a camera that is not "
                                "supported by this version of Orvo Lumetra."));
    }

    void processableSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("processable");
        // An empty message means that nothing at all may be logged, which holds for accepted sizes
        // and also for the refused empty image.
        QTest::addColumn<QString>("message");
        // Both sides must reach 32: a width of 31 is refused however large the height is, and 32 x
        // 32 is the smallest size that passes.
        QTest::newRow("31 x 400") << QSize(31, 400) << int(kLoadKindSmall) << false
                                  << "image size is too small";
        QTest::newRow("32 x 32") << QSize(32, 32) << int(kLoadKindSmall) << true << "";
        QTest::newRow("32 x 32 output") << QSize(32, 32) << int(kLoadKindFullDefault) << true << "";
        QTest::newRow("0 x 0") << QSize(0, 0) << int(kLoadKindSmall) << false << "";
    }
    void processableSizes()
    {
        QFETCH(QSize, size);
        QFETCH(int, kind);
        QFETCH(bool, processable);
        QFETCH(QString, message);
        QImage pixels;
        // For 0 x 0 the image stays a null QImage, which gives an engine image without pixels.
        if (!size.isEmpty())
            pixels = QImage(size, QImage::Format_RGB888);
        Orvo::Image* image = Orvo::CreateImageFromPixels(pixels);
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QCOMPARE(checkImageProcessable(image, kind, -1, true, true), processable);
        const QStringList lines = log.take();
        if (message.isEmpty())
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        else
            QVERIFY(lines.join('\n').contains(message));
        // With the last argument false the answer must stay the same, but nothing may be logged,
        // not even for the size that is too small.
        QCOMPARE(checkImageProcessable(image, kind, -1, true, false), processable);
        QVERIFY(log.take().isEmpty());
        // The engine's images are reference counted, and the test holds the reference it got on
        // creation.
        image->Release();
    }

    void formatHandedBack()
    {
        const QString path = m_dir.filePath("out.dng");
        QVERIFY(LumTest::writeLinearDng(path, 40, 40));
        // The format is passed by reference and serves as input and output. With -1 going in, it
        // is filled in even without the detect flag.
        int format = -1;
        Orvo::Image* image = loadEngineImage(path, 0, kLoadKindInfo, nullptr, format);
        QVERIFY(image);
        QCOMPARE(format, 4);
        image->Release();
        // Asked to detect, the framework's answer replaces a wrong guess.
        format = 0;
        image = loadEngineImage(path, kLoadFlagDetectFormat, kLoadKindInfo, nullptr, format);
        QVERIFY(image);
        QCOMPARE(format, 4);
        image->Release();
    }

    void engineMustRun()
    {
        LUM_REQUIRE_TESTDATA();
        // The same file is checked while the engine is stopped and again after the restart. The
        // second answer shows that the first refusal was due to the engine and not to the file.
        Orvo::Engine::Finalize();
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QVERIFY(!checkImageSupported(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), true));
        QVERIFY(LumTest::logShows(log, "Engine was not initialized before trying to work with images."));
        // The restart is also needed by the tests that run after this one, as initTestCase() is
        // not run again.
        QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
        QVERIFY(checkImageSupported(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), true));
    }

    void reasonTexts()
    {
        // Code 0 has no text and logs nothing worth checking, while 10 has no text either but is
        // treated as a programming error and leaves an assertion in the log.
        QCOMPARE(unsupportedReasonText(0), QString());
        QCOMPARE(unsupportedReasonText(6), QString("Image DNG who are not raw id not supported"));
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QCOMPARE(unsupportedReasonText(10), QString());
        QVERIFY(LumTest::logShows(log, "ASSERT in OrvoImageWrapper"));
    }

    void optionSets()
    {
        QCOMPARE(imageLoadOptions(0).GetCount(), 1);
        QCOMPARE(imageLoadOptions(4).GetCount(), 1);
        QCOMPARE(imageLoadOptions(2).GetCount(), 4);
        // A negative kind is accepted and gets as many options as 2 does.
        QCOMPARE(imageLoadOptions(-3).GetCount(), 4);
        QVERIFY(imageLoadOptions(3).GetValueForKey(Orvo::kImageLoadOptionEXIFMakerNote).AsBool());
    }

    void exifRecords()
    {
        LUM_REQUIRE_TESTDATA();
        // No record is returned in three cases: a photo without EXIF, an empty path and a file
        // that does not exist. Callers must therefore test the result before using it.
        QVERIFY(!loadExif(LumTest::testDataFile("jpeg/Sony_FD7_MVC-003F_no_exif.JPG"), true));
        QVERIFY(!loadExif(QString(), true));
        QVERIFY(!loadExif(m_dir.filePath("missing.jpg"), false));
        QVERIFY(loadExif(LumTest::testDataFile("raw/Kodak_DC50_DC0008L.KDC"), true));
    }

    void captureDates_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("digitised");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime second(QDate(2021, 3, 4), QTime(5, 6, 7));
        // The original date is tried first and the digitised one second. A value that is empty or
        // not in the EXIF form with colons counts as absent, so the next tag is used.
        QTest::newRow("first empty") << ""
                                     << "2021:03:04 05:06:07" << second;
        QTest::newRow("hyphens refused") << "2020-01-01 10:00:00"
                                         << "2021:03:04 05:06:07" << second;
        QTest::newRow("first wins") << "2019:12:31 23:59:58"
                                    << "2021:03:04 05:06:07"
                                    << QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58));
        // When no tag holds a valid date the result is an invalid QDateTime, not the current time
        // or the date of the file.
        QTest::newRow("none valid") << "garbage"
                                    << "" << QDateTime();
    }
    void captureDates()
    {
        QFETCH(QString, original);
        QFETCH(QString, digitised);
        QFETCH(QDateTime, expected);
        // Named after the data row, so every row writes and reads a photo of its own.
        const QString path = m_dir.filePath(QString("%1.jpg").arg(QTest::currentDataTag()));
        // Kept in named variables because the tag list below only holds pointers into them, which
        // must stay valid until the file is written.
        const QByteArray first = original.toLatin1(), second = digitised.toLatin1();
        QVERIFY(writeJpegWithExif(path, {{"Exif.Image.Make", "Test"},
                                         {"Exif.Photo.DateTimeOriginal", first.constData()},
                                         {"Exif.Photo.DateTimeDigitized", second.constData()}}));
        QCOMPARE(exifDateTime(loadExif(path, false)), expected);
    }

    // A raw without the original date takes its date from the other date
    // tags as a JPEG does, not from the decoder's reading of them through
    // the local time zone.
    void rawDateFromTheOtherTags_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("digitised");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("expected");
        // In Los Angeles the clocks went from 02:00 straight to 03:00 on this day, so 02:30 never
        // existed as local time. It must still come back as written.
        QTest::newRow("hour summer time skips") << QByteArray("America/Los_Angeles") << "2021:03:14 02:30:00"
                                                << "2021:03:14 02:30:00"
                                                << "2021:03:14 02:30:00";
        // Samoa moved across the date line and left out 30 December 2011 entirely, so here the
        // whole day is absent from local time.
        QTest::newRow("day the zone skipped") << QByteArray("Pacific/Apia") << "2011:12:30 12:00:00"
                                              << "2011:12:30 12:00:00"
                                              << "2011:12:30 12:00:00";
        // Month 13 and day 32 make the digitised date invalid, so the date of the last change is
        // used.
        QTest::newRow("invalid digitised") << QByteArray("UTC") << "2021:13:32 10:00:00"
                                           << "2021:05:05 10:00:00"
                                           << "2021:05:05 10:00:00";
    }
    void rawDateFromTheOtherTags()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QByteArray, zone);
        QFETCH(QString, digitised);
        QFETCH(QString, changed);
        QFETCH(QString, expected);
        // Must be set before the date is read, and stays in force until the end of the test.
        const LumTest::TimeZoneScope scope(zone.constData());
        const QString path = m_dir.filePath(QString("%1.NEF").arg(QTest::currentDataTag()));
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), path));
        // QFile::copy also copies the permissions, so a read-only sample would give a copy that
        // Exiv2 cannot write to.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        // Exiv2 reports errors by throwing, and an exception that left the test function would end
        // the run instead of failing this row.
        try {
            auto file = Exiv2::ImageFactory::open(path.toStdString());
            file->readMetadata();
            Exiv2::ExifData& exif = file->exifData();
            // The original date can stand in either of these two tags, so both have to go before
            // the other tags get their turn. The iterator is checked first because erasing the end
            // iterator is not allowed.
            for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal"}) {
                const auto it = exif.findKey(Exiv2::ExifKey(key));
                if (it != exif.end())
                    exif.erase(it);
            }
            exif["Exif.Photo.DateTimeDigitized"].setValue(digitised.toStdString());
            exif["Exif.Image.DateTime"].setValue(changed.toStdString());
            file->writeMetadata();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const QDateTime taken = exifDateTime(loadExif(path, false));
        // Compared as text, since a local QDateTime built from a skipped time could not serve as
        // the expected value. An invalid date gives an empty string and fails as well.
        QCOMPARE(taken.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")), expected);
    }

    // 02:30 on the night summer time starts does not exist in Paris; a
    // camera whose clock says so still took the photo on that day, at that
    // time. Other times keep the local time they always had.
    void captureTimeInTheHourSummerTimeSkips()
    {
        const LumTest::TimeZoneScope paris("Europe/Paris");
        const QString skipped = m_dir.filePath(QStringLiteral("skipped.jpg"));
        // The digitised date is valid and one day later, so falling back to it because 02:30 was
        // rejected would show up as 29 March.
        QVERIFY(writeJpegWithExif(skipped, {{"Exif.Image.Make", "Test"},
                                            {"Exif.Photo.DateTimeOriginal", "2021:03:28 02:30:00"},
                                            {"Exif.Photo.DateTimeDigitized", "2021:03:29 10:00:00"}}));
        const QDateTime taken = exifDateTime(loadExif(skipped, false));
        QVERIFY(taken.isValid());
        QCOMPARE(taken.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")),
                 QStringLiteral("2021:03:28 02:30:00"));

        const QString ordinary = m_dir.filePath(QStringLiteral("ordinary.jpg"));
        QVERIFY(writeJpegWithExif(
            ordinary, {{"Exif.Image.Make", "Test"}, {"Exif.Photo.DateTimeOriginal", "2021:03:28 03:30:00"}}));
        QCOMPARE(exifDateTime(loadExif(ordinary, false)), QDateTime(QDate(2021, 3, 28), QTime(3, 30)));
        // Taken with the winter offset, 02:30 would be 01:30 UTC, the very instant of 03:30 in
        // summer time. The strict comparison therefore shows that the two photos still sort in the
        // order of the camera's clock.
        QVERIFY(taken < exifDateTime(loadExif(ordinary, false)));
    }
};

LUM_TEST_GUILESS_MAIN(tst_OrvoImageWrapper)
#include "tst_OrvoImageWrapper.moc"
