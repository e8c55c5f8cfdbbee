// Preview loaders over real files on Qt's global pool: sizes, orientation and
// pictures against independent decoders, refusals, stops and their races.
#include "RiVurezaDizev/modules/correctionEngine/ExifFixture.h"
#include "support/DngFixture.h"
#include "support/ImageCompare.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoFramework/Exif.h>

#include <QDirIterator>
#include <QImageReader>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

/// Everything one loader reported, as the GUI thread received it.
struct Outcome
{
    QPixmap pixmap;
    QSize size;
    QString path;
    int original = 0;
    int processed = 0;
    int unavailable = 0;
    int finished = 0;
    bool ok = false;
    bool stopped = false;
};

std::shared_ptr<Outcome> watch(BasePreviewLoader* loader)
{
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(loader, &BasePreviewLoader::loadedOriginal, qApp, [outcome](QPixmap pixmap, QSize size) {
        ++outcome->original;
        outcome->pixmap = pixmap;
        outcome->size = size;
    });
    QObject::connect(loader, &BasePreviewLoader::loadedProcessed, qApp,
                     [outcome](QPixmap pixmap, QSize size, QString path) {
                         ++outcome->processed;
                         outcome->pixmap = pixmap;
                         outcome->size = size;
                         outcome->path = path;
                     });
    QObject::connect(loader, &BasePreviewLoader::previewIsUnavailable, qApp,
                     [outcome] { ++outcome->unavailable; });
    QObject::connect(loader, &ORVO_Lumetrav1::CQRunnableItem::finished, qApp,
                     [outcome](bool ok, bool stopped) {
                         ++outcome->finished;
                         outcome->ok = ok;
                         outcome->stopped = stopped;
                     });
    return outcome;
}

/// Runs the loader to its end and waits until it deleted itself.
std::shared_ptr<Outcome> runToEnd(BasePreviewLoader* loader)
{
    auto outcome = watch(loader);
    QPointer<QObject> guard(loader);
    QThreadPool::globalInstance()->start(loader, 1);
    for (int i = 0; i < 1200 && guard; ++i)
        QTest::qWait(50);
    return outcome;
}

/// The stored picture turned as the preview turns it: clockwise quarter
/// turns from the EXIF orientation.
QImage turned(const QImage& image, int quarterTurns)
{
    if (quarterTurns == 0)
        return image;
    return image.transformed(QTransform().rotate(90.0 * quarterTurns));
}

QStringList filesBelow(const QString& folder, bool recursive)
{
    QStringList files;
    QDirIterator it(LumTest::testDataFile(folder), QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

/// Sets EXIF entries (Exiv2 keys, values as text) of the file at `path`.
bool setExif(const QString& path, std::initializer_list<std::pair<const char*, QString>> entries)
{
    try {
        auto file = Exiv2::ImageFactory::open(path.toStdString());
        file->readMetadata();
        for (const auto& entry : entries)
            file->exifData()[entry.first].setValue(entry.second.toStdString());
        file->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString relativeName(const QString& path)
{
    return QDir(LumTest::testDataDir()).relativeFilePath(path);
}

} // namespace

class tst_ImagePreviewLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
        QVERIFY(m_folder.isValid());
    }

    void rendersFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isRaw");
        if (LumTest::testDataDir().isEmpty())
            return;
        for (const QString& path : filesBelow(QStringLiteral("raw"), false))
            QTest::newRow(qPrintable(relativeName(path))) << path << true;
        for (const QString& path :
             filesBelow(QStringLiteral("jpeg"), true) + filesBelow(QStringLiteral("tiff"), false))
            QTest::newRow(qPrintable(relativeName(path))) << path << false;
    }

    // Every decodable file comes out at its developed size, turned once by
    // its orientation, showing the picture an independent decoder shows.
    void rendersFiles()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, path);
        QFETCH(bool, isRaw);

        const auto exif = loadExif(path, true);
        const int turns = exifOrientationToRotation(exif.get());
        QImage reference;
        if (isRaw) {
            reference = LumTest::dcrawReference(path, m_folder.path());
            QVERIFY2(!reference.isNull(), "dcraw_emu gave no picture");
        } else {
            QImageReader reader(path);
            reader.setAutoTransform(false);
            reference = reader.read();
            QVERIFY2(!reference.isNull(), qPrintable(reader.errorString()));
        }
        reference = turned(reference, turns);

        auto* loader = new ImagePreviewLoader(path);
        const auto outcome = runToEnd(loader);
        QCOMPARE(outcome->finished, 1);
        QCOMPARE(outcome->original, 0);
        if (reference.width() < 32 || reference.height() < 32) {
            // Too small to process: refused like a broken file.
            QCOMPARE(outcome->unavailable, 1);
            QCOMPARE(outcome->processed, 0);
            return;
        }
        QCOMPARE(outcome->unavailable, 0);
        QCOMPARE(outcome->processed, 1);
        QVERIFY(outcome->ok);
        QCOMPARE(outcome->path, path);
        QCOMPARE(outcome->size, outcome->pixmap.size());
        QCOMPARE(outcome->size, reference.size());
        const double correlation = LumTest::pictureCorrelation(outcome->pixmap.toImage(), reference);
        QVERIFY2(correlation > 0.9, qPrintable(QStringLiteral("correlation %1").arg(correlation)));
        // Same brightness too: a raw rendered with another tone curve looks
        // darker or lighter beside its processed JPEG in the comparison.
        const double meanDifference = LumTest::meanAbsDifference(outcome->pixmap.toImage(), reference);
        QVERIFY2(meanDifference >= 0 && meanDifference < 3,
                 qPrintable(QStringLiteral("mean difference %1 levels").arg(meanDifference)));
    }

    // JPEGs whose orientation is a plain turn look as a viewer that honours
    // the orientation shows them: the turn is applied exactly once.
    void turnsOnce_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : {"Landscape_1.jpg", "Landscape_3.jpg", "Landscape_6.jpg", "Landscape_8.jpg"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    void turnsOnce()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        const QString path = LumTest::testDataFile(QStringLiteral("jpeg/orientation/") + file);
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        QVERIFY(!upright.isNull());
        const auto outcome = runToEnd(new ImagePreviewLoader(path));
        QCOMPARE(outcome->processed, 1);
        QCOMPARE(outcome->size, upright.size());
        QVERIFY(LumTest::pictureCorrelation(outcome->pixmap.toImage(), upright) > 0.95);
    }

    void refusesBrokenFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty path") << QString();
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/IMG_0001.CR2");
        if (LumTest::testDataDir().isEmpty())
            return;
        QStringList files = filesBelow(QStringLiteral("raw/metadata-only"), false) +
                            filesBelow(QStringLiteral("raw/unsupported"), false) +
                            filesBelow(QStringLiteral("broken"), false);
        for (const QString& path : files) {
            // Files that are in fact whole ordinary images are not broken for a viewer.
            const QString name = QFileInfo(path).fileName();
            if (name == QLatin1String("jpeg_named_nef_Nikon_D70s.nef") ||
                name == QLatin1String("exifr_broken1.jpg"))
                continue;
            QTest::newRow(qPrintable(relativeName(path))) << path;
        }
    }
    void refusesBrokenFiles()
    {
        QFETCH(QString, path);
        if (!path.isEmpty() && !path.startsWith(QLatin1String("/nonexistent")))
            LUM_REQUIRE_TESTDATA();
        const auto outcome = runToEnd(new ImagePreviewLoader(path));
        QCOMPARE(outcome->finished, 1);
        QCOMPARE(outcome->unavailable, 1);
        QCOMPARE(outcome->processed + outcome->original, 0);
        QVERIFY(!outcome->ok);
        QVERIFY(!outcome->stopped);
    }

    void rotationTable_data()
    {
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<int>("turns");
        QTest::newRow("1") << "1" << 0;
        QTest::newRow("2") << "2" << 1;
        QTest::newRow("3") << "3" << 2;
        QTest::newRow("4") << "4" << 3;
        QTest::newRow("5") << "5" << 0;
        QTest::newRow("6") << "6" << 1;
        QTest::newRow("7") << "7" << 2;
        QTest::newRow("8") << "8" << 3;
        QTest::newRow("9") << "9" << 0;
    }
    void rotationTable()
    {
        QFETCH(QString, orientation);
        QFETCH(int, turns);
        const QString path = m_folder.filePath(QStringLiteral("orientation_%1.jpg").arg(orientation));
        QVERIFY(writeJpegWithExif(path, {{"Exif.Image.Orientation", orientation.toLatin1().constData()}}));
        const auto exif = loadExif(path, true);
        QVERIFY(exif);
        QCOMPARE(exifOrientationToRotation(exif.get()), turns);
        const auto outcome = runToEnd(new ImagePreviewLoader(path));
        QCOMPARE(outcome->size, turns % 2 ? QSize(48, 64) : QSize(64, 48));
    }

    void noExifNoTurn() { QCOMPARE(exifOrientationToRotation(nullptr), 0); }

    // The before image of a digitally zoomed original is stretched to the
    // processed file's pixel size, the aspect ratio not kept.
    void digitalZoomFit_data()
    {
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<bool>("withProcessed");
        QTest::addColumn<bool>("asOriginal");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("zoomed, processed exists") << "2/1" << true << true << QSize(300, 100);
        QTest::newRow("zoomed, processed missing") << "2/1" << false << true << QSize(64, 48);
        QTest::newRow("not zoomed") << "1/1" << true << true << QSize(64, 48);
        QTest::newRow("after image never stretched") << "2/1" << true << false << QSize(64, 48);
    }
    void digitalZoomFit()
    {
        QFETCH(QString, zoom);
        QFETCH(bool, withProcessed);
        QFETCH(bool, asOriginal);
        QFETCH(QSize, expected);
        const QString original =
            m_folder.filePath(QStringLiteral("zoomed_%1.jpg").arg(QTest::currentDataTag()));
        const QString processed =
            m_folder.filePath(QStringLiteral("processed_%1.jpg").arg(QTest::currentDataTag()));
        QVERIFY(writeJpegWithExif(original, {{"Exif.Photo.DigitalZoomRatio", zoom.toLatin1().constData()}}));
        if (withProcessed)
            QVERIFY(writeJpegWithExif(
                processed, {{"Exif.Photo.PixelXDimension", "300"}, {"Exif.Photo.PixelYDimension", "100"}}));
        BasePreviewLoader* loader =
            asOriginal ? static_cast<BasePreviewLoader*>(new OriginalImagePreviewLoader(original, processed))
                       : new ImagePreviewLoader(original);
        const auto outcome = runToEnd(loader);
        QCOMPARE(outcome->original, asOriginal ? 1 : 0);
        QCOMPARE(outcome->processed, asOriginal ? 0 : 1);
        QCOMPARE(outcome->size, expected);
        QCOMPARE(outcome->pixmap.size(), expected);
    }

    // A raw the camera zoomed digitally shows, beside its output, the part
    // the saver kept, stretched to the output's size: the two halves of the
    // comparison meet.
    void zoomedRawMeetsItsOutput_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<QRect>("kept"); // the saver's cut of the turned picture
        QTest::newRow("upright") << 1 << "2/1" << QRect(30, 20, 60, 40);
        QTest::newRow("turned, odd margin") << 6 << "3/2" << QRect(13, 20, 53, 80);
    }
    void zoomedRawMeetsItsOutput()
    {
        QFETCH(int, orientation);
        QFETCH(QString, zoom);
        QFETCH(QRect, kept);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        const QString whole = m_folder.filePath(QStringLiteral("whole_%1.dng").arg(tag));
        const QString raw = m_folder.filePath(QStringLiteral("zoomed_%1.dng").arg(tag));
        const QString processed = m_folder.filePath(QStringLiteral("zoomed_%1.jpg").arg(tag));
        QVERIFY(LumTest::writeMosaicDng(whole, 120, 80));
        QVERIFY(LumTest::setDngOrientation(whole, orientation));
        QVERIFY(QFile::copy(whole, raw));
        QVERIFY(setExif(raw, {{"Exif.Photo.DigitalZoomRatio", zoom}}));

        // The output as the saver makes it: the cut, scaled back to the
        // whole picture's size.
        const auto frame = runToEnd(new ImagePreviewLoader(whole));
        QCOMPARE(frame->processed, 1);
        const QImage full = frame->pixmap.toImage();
        const QImage output =
            full.copy(kept).scaled(full.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(output.save(processed, "JPG", 100));
        QVERIFY(setExif(processed, {{"Exif.Photo.PixelXDimension", QString::number(full.width())},
                                    {"Exif.Photo.PixelYDimension", QString::number(full.height())}}));

        const auto before = runToEnd(new OriginalImagePreviewLoader(raw, processed));
        QCOMPARE(before->original, 1);
        QCOMPARE(before->size, full.size());
        // Against the picture before its JPEG coding, which blurs the fine pattern a little.
        const double difference = LumTest::meanAbsDifference(before->pixmap.toImage(), output);
        QVERIFY2(difference >= 0 && difference < 1,
                 qPrintable(QStringLiteral("mean difference %1 levels").arg(difference)));
    }

    void originalLoaderForm()
    {
        OriginalImagePreviewLoader before(QStringLiteral("/a.CR2"), QStringLiteral("/a.dng"));
        QCOMPARE(before.correctionMode(), 2);
        QVERIFY(before.isOriginal());
        QCOMPARE(before.comparePath(), QStringLiteral("/a.dng"));
        ImagePreviewLoader after(QStringLiteral("/a.dng"));
        QCOMPARE(after.correctionMode(), 3);
        QVERIFY(!after.isOriginal());
        QVERIFY(after.comparePath().isEmpty());
        QVERIFY(after.iccProfilePath().empty());
        QVERIFY(!after.autoDelete());
    }

    // A loader stopped before the pool runs it ends at once without a result.
    void stoppedBeforeStart()
    {
        LUM_REQUIRE_TESTDATA();
        auto* loader = new ImagePreviewLoader(LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")));
        loader->stop();
        const auto outcome = runToEnd(loader);
        QCOMPARE(outcome->finished, 1);
        QVERIFY(outcome->stopped);
        QVERIFY(!outcome->ok);
        QCOMPARE(outcome->processed + outcome->original + outcome->unavailable, 0);
    }

    // A stop during the render aborts it: no result signal follows.
    void stoppedDuringRender()
    {
        LUM_REQUIRE_TESTDATA();
        auto* loader = new ImagePreviewLoader(LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")));
        auto outcome = watch(loader);
        QPointer<QObject> guard(loader);
        // started() comes from the pool thread, possibly before anyone waits.
        auto running = std::make_shared<std::atomic<bool>>(false);
        connect(
            loader, &ORVO_Lumetrav1::CQRunnableItem::started, loader, [running] { *running = true; },
            Qt::DirectConnection);
        QThreadPool::globalInstance()->start(loader, 1);
        QTRY_VERIFY_WITH_TIMEOUT(running->load(), 60000);
        loader->stop();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 60000);
        QCOMPARE(outcome->finished, 1);
        QVERIFY(outcome->stopped);
        QCOMPARE(outcome->processed + outcome->unavailable, 0);
    }

    // The application's quit stops every loader still queued or running.
    void quitStopsLoaders()
    {
        LUM_REQUIRE_TESTDATA();
        QList<std::shared_ptr<Outcome>> outcomes;
        QList<QPointer<QObject>> guards;
        for (int i = 0; i < 6; ++i) {
            auto* loader =
                new ImagePreviewLoader(LumTest::testDataFile(QStringLiteral("raw/Canon_EOS_D30.CRW")));
            outcomes << watch(loader);
            guards << QPointer<QObject>(loader);
            QThreadPool::globalInstance()->start(loader, 1);
        }
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        for (const QPointer<QObject>& guard : guards)
            QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 60000);
        for (const auto& outcome : outcomes) {
            QCOMPARE(outcome->finished, 1);
            QVERIFY(outcome->stopped);
            QCOMPARE(outcome->processed + outcome->unavailable, 0);
        }
    }

    // A stop from the GUI thread racing the end of a render, at every stage:
    // never a crash, always one end report, and the loader goes away.
    void stopRacesEnd()
    {
        LUM_REQUIRE_TESTDATA();
        const QString path = LumTest::testDataFile(QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK"));
        int delivered = 0, stopped = 0;
        for (int round = 0; round < 60; ++round) {
            auto* loader = new ImagePreviewLoader(path);
            const auto outcome = watch(loader);
            QPointer<ImagePreviewLoader> guard(loader);
            QThreadPool::globalInstance()->start(loader, 1);
            // Stop after a varying amount of event processing, possibly after
            // the end was already reported but before the loader went away.
            for (int spin = 0; spin < round % 12 && guard; ++spin)
                QCoreApplication::processEvents(QEventLoop::AllEvents, round % 5);
            if (guard)
                guard->stop();
            QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 60000);
            QCOMPARE(outcome->finished, 1);
            QVERIFY(outcome->processed <= 1);
            QCOMPARE(outcome->unavailable, 0);
            delivered += outcome->processed;
            stopped += outcome->stopped ? 1 : 0;
        }
        qInfo("delivered %d, stopped %d of 60", delivered, stopped);
    }

private:
    QTemporaryDir m_folder;
};

LUM_TEST_MAIN(tst_ImagePreviewLoader)
#include "tst_ImagePreviewLoader.moc"
