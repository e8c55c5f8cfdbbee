/*
 * Runs the thumbnail loading tasks on real camera files and checks the signals they send, the
 * pictures they deliver and what they leave in the disk cache. Each file is copied into a
 * temporary folder, wrapped in a file item and given to a task, which `run` puts through the job
 * and waits for; the receiver then holds the events in order. The engine, the meta types and the
 * cache folder must be set up in initTestCase before the first task. Expected pictures come from a
 * separate decode of the same file.
 */
#include "RiVurezaDizev/modules/correctionEngine/ExifFixture.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/FakeTask.h"
#include "support/ImageCompare.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include "modules/qvStandalone/OrvoKestrelDiskCache.h"
#include "modules/qvStandalone/mainWindow/tasks/ImageLoaderTasks.h"

#include "RiVurezaDizev/modules/correctionEngine/CEExifUtils.h"
#include "RiVurezaDizev/modules/correctionEngine/CEParams.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoFramework/Image.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdio>
#include <functional>

namespace {

/// Receives the tasks' signals as the thumbnails manager does.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Signals in the order they arrived, as short texts; `run` empties both lists before each
    // task.
    QStringList events;
    // Filled by the two picture signals alone, so it stays empty after an error: check `events`
    // before reading its first element.
    QList<CImageLoaderResult> results;

public slots:
    void onImageLoadFatalError(QFileInfo, QString strErr, QString) { events << "fatal:" + strErr; }
    void onLoadingCancelled(QFileInfo, QString) { events << "cancelled"; }
    void onHiResImageLoaded(CImageLoaderResult info) { record("hires", info); }
    void onExifImageLoaded(CImageLoaderResult info) { record("exif", info); }

private:
    void record(const QString& kind, const CImageLoaderResult& info)
    {
        // One event per picture, so both lists keep the same order among pictures.
        events << kind;
        results << info;
    }
};

/// Keeps the parameters the full-resolution render is made with.
class ParameterProbe : public CHiResImageLoaderTask
{
public:
    // `built` belongs to the caller and must outlive the task, which writes to it while it runs.
    ParameterProbe(const QWeakPointer<CAbstractFileItem>& item, Orvo::Dictionary* built)
        : CHiResImageLoaderTask(item), m_built(built)
    {
    }
    // Copies what the real task builds and hands it on unchanged, so that the render itself is the
    // normal one.
    Orvo::Dictionary buildParameters(const Orvo::Dictionary& baseParameters) override
    {
        *m_built = CHiResImageLoaderTask::buildParameters(baseParameters);
        return *m_built;
    }

private:
    Orvo::Dictionary* m_built;
};

/// A preview load that runs `during` after the file is opened and before its
/// picture is handed on.
class ChangedWhileRendering : public CExifImageLoaderTask
{
public:
    ChangedWhileRendering(const QWeakPointer<CAbstractFileItem>& item, std::function<void()> during)
        : CExifImageLoaderTask(item), m_during(std::move(during))
    {
    }
    void onImageComputed(const CEPixelData& pixels, int fullWidth, int fullHeight) override
    {
        // Has to come before the base call, which handles the picture: the file is then already
        // another one when the result is stored and sent.
        m_during();
        CExifImageLoaderTask::onImageComputed(pixels, fullWidth, fullHeight);
    }

private:
    std::function<void()> m_during;
};

/// Turns the picture of the JPEG at `path` a half turn, as an edit of its
/// orientation from a quarter turn (6) to three quarters (8) does: in place,
/// or written to a copy a little longer renamed over it. Then puts the
/// modification time back, or a minute on.
bool turnFile(const QString& path, bool renameOver, bool keepTime)
{
    // Read before anything is written, since writing moves the modification time.
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = source.readAll();
    source.close();
    // The big-endian IFD entry: tag 0x112, SHORT, count 1, value 6.
    const QByteArray entry("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06", 10);
    const int at = bytes.indexOf(entry);
    if (at < 0)
        return false;
    // The last byte of the entry is the low byte of the value: 6 becomes 8 and the length stays
    // the same.
    bytes[at + entry.size() - 1] = '\x08';
    // Past the end of the picture: no reader looks at it.
    if (renameOver)
        bytes.append(16, '\0');
    // The edit in place keeps size and file, so with the time put back just the status change time
    // tells the two apart. The renamed copy is 16 bytes longer.
    QFile file(renameOver ? path + QStringLiteral(".new") : path);
    // Matters for the edit in place, where the file may be a read-only copy of a sample; the new
    // file does not exist yet.
    if (file.exists() && !file.setPermissions(file.permissions() | QFileDevice::WriteOwner))
        return false;
    // Flushed before the time is set, as bytes still in the buffer would be written later and move
    // the modification time again.
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.setFileTime(keepTime ? modified : modified.addSecs(60), QFileDevice::FileModificationTime))
        return false;
    file.close();
    // On POSIX systems std::rename replaces an existing target, which QFile::rename refuses to do.
    return !renameOver || std::rename(QFile::encodeName(file.fileName()), QFile::encodeName(path)) == 0;
}

// What the disk cache remembers about the stored thumbnail of `source`: where the picture came
// from, the full size, and the size and change time of the file.
CachedImageInfo cachedInfo(const QFileInfo& source)
{
    return CachedImageInfo::fromVariant(COrvoKestrelDiskCache::instance()->userData(source));
}

// Set in the second process of closedCacheThumbnailHasDefaultBound.
const char kClosedCacheVariable[] = "LUM_TEST_CLOSED_DISK_CACHE";

/// The thumbnail a render of the file's whole decoded preview, turned upright
/// and then scaled within `bound`, gives.
QImage expectedThumbnail(const QString& path, int bound)
{
    // The same kind of load options as for small images, with the side of a reduced preview set to
    // the bound.
    Orvo::Dictionary options = imageLoadOptions(kLoadKindSmall);
    options.SetValueForKey(Orvo::kImageLoadOptionReducedPreviewSide, bound);
    Orvo::LoadStatus status;
    Orvo::Image* whole = Orvo::LoadSmallImage(path.toStdString(), -1, options, status, nullptr);
    if (!whole)
        return QImage();
    // Read from the decoded image, so before it is released below. One turn is 90 degrees
    // clockwise.
    const int turns = CeUtils::exifOrientationToQuarterTurns(whole);
    QImage expected = whole->GetPixels()
                          .transformed(QTransform().rotate(90.0 * turns))
                          .convertToFormat(QImage::Format_RGB32);
    whole->Release();
    // Scales down, never up: with a bound of 700 a picture of 1440 by 960 becomes 700 by 466,
    // while 160 by 104 stays as it is.
    if (expected.width() > bound || expected.height() > bound)
        expected = LumTest::areaAverage(expected, expected.size().scaled(bound, bound, Qt::KeepAspectRatio));
    return expected;
}

} // namespace

class tst_ImageLoaderTasks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cacheDir;
    // Holds the copies the tests work on, so that they can be changed or deleted without touching
    // the shared samples.
    QTemporaryDir m_dir;
    Receiver* m_receiver = nullptr;
    CProcessEngineJob* m_job = nullptr;

    // Gives an item for a copy of `sample` called `name`. A copy that already exists is used again
    // with whatever was done to it, so a test that needs a fresh file must choose a name of its
    // own.
    CAbstractFileItemPtr itemFor(const QString& sample, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path))
            QFile::copy(LumTest::testDataFile(sample), path);
        return CAbstractFileItemPtr(new CFileItem(QFileInfo(path), SourceItem, nullptr, nullptr));
    }

    /// Runs one task to its end and delivers its queued signals.
    QStringList run(CImageLoaderTask* task)
    {
        // Drops what the previous task sent, so that the answer belongs to this task alone.
        m_receiver->events.clear();
        m_receiver->results.clear();
        m_job->addTask(task, task->taskId(), CProcessEngineJob::Queue);
        m_job->wait(false);
        // The signals wait in this thread's event queue after the job is done; without this call
        // the receiver would still be empty.
        QCoreApplication::processEvents();
        return m_receiver->events;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
        // Qt can queue a signal between threads only if the types of its arguments are registered,
        // so this precedes the first task.
        CachedImageInfo::registerMetaType();
        CImageLoaderResult::registerMetaType();
        qRegisterMetaType<QFileInfo>("QFileInfo");
        // A relative folder is refused: the cache stays closed.
        const bool closedCache = qEnvironmentVariableIsSet(kClosedCacheVariable);
        // Must be set before the first call of instance() in the process, since the cache opens
        // once and keeps its folder.
        ORVO_Lumetrav1::CSettings().setValue("FileBrowserCacheLocation",
                                             closedCache ? QString() : m_cacheDir.path());
        QCOMPARE(COrvoKestrelDiskCache::instance()->isOpen(), !closedCache);
        m_receiver = new Receiver;
        m_receiver->setParent(this);
        // The job reports to the receiver, which therefore has to exist first.
        m_job = new CProcessEngineJob(m_receiver);
        m_job->setParent(this);
    }

    // The embedded preview first, the full-resolution render after; then a
    // preview request is answered with the stored render without decoding
    // the file, until the file changes.
    void previewThenFullResolutionThenDiskCache_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QSize>("preview");
        // Both previews are smaller than the thumbnail bound, so they are expected in their own
        // size.
        QTest::newRow("bitmap preview") << "raw/RAW_NIKON_D1.NEF" << QSize(160, 104);
        QTest::newRow("JPEG preview") << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << QSize(640, 480);
    }

    void previewThenFullResolutionThenDiskCache()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, sample);
        QFETCH(QSize, preview);
        const CAbstractFileItemPtr item = itemFor(sample, QFileInfo(sample).fileName());
        const QFileInfo source(m_dir.filePath(QFileInfo(sample).fileName()));
        COrvoKestrelDiskCache* cache = COrvoKestrelDiskCache::instance();

        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        QCOMPARE(m_receiver->results.first().image().size(), preview);
        QCOMPARE(m_receiver->results.first().key(), item->itemKey());
        // The item learns that a thumbnail of exactly this file is on disk.
        QCOMPARE(item->attribute(faDiskCachedFile).value<QFileInfo>(), source);
        QVERIFY(cachedInfo(source).fromExifThumbnail);

        // The entry on disk is still a preview, so the full-resolution task has to render instead
        // of using it.
        QCOMPARE(run(new CHiResImageLoaderTask(item)), QStringList{"hires"});
        const QImage render = m_receiver->results.first().image();
        // The longer side of the render lands on the bound, while the item is told the size of the
        // full picture.
        QCOMPARE(qMax(render.width(), render.height()), cache->boundSize());
        const QSize fullSize = item->attribute(faLoadedImageSize).toSize();
        QVERIFY(fullSize.width() > render.width());
        // A new QFileInfo, because an existing one may answer from the file state it read earlier.
        const QFileInfo now(source.filePath());
        // The entry is now marked as a render and carries the full size, the bytes of the file and
        // its status change time, by which a later change is noticed.
        QCOMPARE(cachedInfo(source), (CachedImageInfo{false, fullSize, now.size(),
                                                      now.metadataChangeTime().toMSecsSinceEpoch()}));

        // Cleared so that the size found after the next run can come from nowhere but the stored
        // entry.
        item->setAttribute(faLoadedImageSize, QVariant(), false);
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"hires"});
        // Sent as "hires" though a preview was asked for: the signal follows the kind of picture
        // stored, and the picture is the one on disk.
        QCOMPARE(m_receiver->results.first().image(), cache->read(source));
        QCOMPARE(item->attribute(faLoadedImageSize).toSize(), fullSize);

        // The copy keeps the sample's read-only mode; only root may write it
        // as it is.
        QFile file(source.filePath());
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::WriteOwner));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A minute later than before, so the stored render no longer matches the file.
        QVERIFY(file.setFileTime(source.lastModified().addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        QCOMPARE(m_receiver->results.first().image().size(), preview);
        // The render of the old file has been replaced by a preview of the new one, although a
        // preview is the lesser picture.
        QVERIFY(cachedInfo(source).fromExifThumbnail);

        // That stored preview, read again, leaves the size the last render
        // found: it knows none of its own.
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        QCOMPARE(m_receiver->results.first().image(), cache->read(source));
        QCOMPARE(item->attribute(faLoadedImageSize).toSize(), fullSize);
    }

    // A preview larger than a thumbnail is scaled down to the thumbnail bound
    // before it leaves the task; a full-resolution task then does not take
    // that stored preview for a render.
    void largePreviewScaledDownAndNotTakenForRender()
    {
        LUM_REQUIRE_TESTDATA();
        const CAbstractFileItemPtr item = itemFor("raw/Canon_EOS_D30.CRW", "large_preview.CRW");
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        const int bound = COrvoKestrelDiskCache::instance()->boundSize();
        // The preview is 1440 by 960. The whole-number division cuts off the fraction: a bound of
        // 700 gives a height of 466, not 466.67.
        QCOMPARE(m_receiver->results.first().image().size(), QSize(bound, bound * 960 / 1440));
        QCOMPARE(run(new CHiResImageLoaderTask(item)), QStringList{"hires"});
        // The render has taken the place of the stored preview.
        QVERIFY(!cachedInfo(QFileInfo(m_dir.filePath("large_preview.CRW"))).fromExifThumbnail);
    }

    // A thumbnail is the picture a render of the whole decoded preview, turned
    // upright and then scaled to the bound, gives, though it is made from the
    // preview scaled first.
    void thumbnailAsTurnedWholePreview_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::newRow("JPEG preview, scaled") << "raw/Canon_EOS_D30.CRW";
        QTest::newRow("lossy DNG") << "raw/Canon_EOS_6D_lossy_reduced.dng";
        QTest::newRow("JPEG preview within the bound") << "raw/Canon_PowerShot_G2_CRW_0304.CRW";
        QTest::newRow("bitmap preview") << "raw/RAW_NIKON_D1.NEF";
        QTest::newRow("JPEG, a quarter turn") << "jpeg/orientation/Landscape_6.jpg";
        QTest::newRow("JPEG, a half turn") << "jpeg/orientation/Landscape_3.jpg";
        QTest::newRow("JPEG, three quarters") << "jpeg/orientation/Landscape_8.jpg";
    }

    void thumbnailAsTurnedWholePreview()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, sample);
        const QString name = QString("thumb_%1").arg(QFileInfo(sample).fileName());
        const CAbstractFileItemPtr item = itemFor(sample, name);
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        const QImage thumbnail = m_receiver->results.first().image();
        const QImage expected =
            expectedThumbnail(m_dir.filePath(name), COrvoKestrelDiskCache::instance()->boundSize());
        // Without a reference picture the comparisons below would have nothing to say.
        QVERIFY(!expected.isNull());

        QCOMPARE(thumbnail.format(), QImage::Format_RGB32);
        QCOMPARE(thumbnail.size(), expected.size());
        // The two pictures are scaled and turned in a different order, so rounding may differ
        // slightly. A mean difference below 0.1 is accepted; a negative one is not.
        const double difference = LumTest::meanAbsDifference(thumbnail, expected);
        QVERIFY2(difference >= 0 && difference < 0.1, qPrintable(QString::number(difference)));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("deleteFile");
        QTest::addColumn<bool>("hiRes");
        QTest::addColumn<QStringList>("events"); // beginnings of the texts
        QTest::addColumn<bool>("nullImage");
        // A file without a usable preview is no error: the normal signal comes, with a null
        // picture.
        QTest::newRow("no usable preview")
            << "raw/metadata-only/CanonRaw.crw" << false << false << QStringList{"exif"} << true;
        // One failure gives two signals, first the cause and then the general processing error, in
        // this order.
        QTest::newRow("undecodable, full resolution")
            << "broken/truncated_Canon_1DsMk3.CR2" << false << true
            << QStringList{"fatal:Failed to load of ", "fatal:Processing error code: 0"} << false;
        QTest::newRow("file gone") << "raw/RAW_NIKON_D1.NEF" << true << false
                                   << QStringList{"fatal:unsupported image format",
                                                  "fatal:Processing error code: 0"}
                                   << false;
        QTest::newRow("file gone, full resolution")
            << "raw/RAW_NIKON_D1.NEF" << true << true
            << QStringList{"fatal:unsupported image format", "fatal:Processing error code: 0"} << false;
    }

    void failures()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, sample);
        QFETCH(bool, deleteFile);
        QFETCH(bool, hiRes);
        QFETCH(QStringList, events);
        QFETCH(bool, nullImage);
        // The row's name is part of the file name: two rows delete their copy of the same sample
        // and must not meet in one file.
        const QString name =
            QString("failure_%1.%2").arg(QTest::currentDataTag()).arg(QFileInfo(sample).suffix());
        // The item is made while the file is still there, so that the file disappears behind the
        // back of an existing item.
        const CAbstractFileItemPtr item = itemFor(sample, name);
        if (deleteFile)
            QVERIFY(QFile::remove(m_dir.filePath(name)));
        // The cast gives both branches one type; pointers to two different task classes would not
        // fit into one conditional expression.
        CImageLoaderTask* task = hiRes ? static_cast<CImageLoaderTask*>(new CHiResImageLoaderTask(item))
                                       : new CExifImageLoaderTask(item);
        const QStringList got = run(task);
        // Compared first, so that the loop cannot read past the end of the expected texts.
        QCOMPARE(got.size(), events.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(got[i].startsWith(events[i]), qPrintable(got[i]));
        if (nullImage)
            QVERIFY(m_receiver->results.first().image().isNull());
        // None of these rows may claim a thumbnail on disk, not even the one that ended without an
        // error.
        QVERIFY(item->attribute(faDiskCachedFile).isNull());
    }

    // A digitally zoomed photo is rendered cropped as the camera showed it.
    void digitalZoomCrops_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<bool>("cropped");
        QTest::newRow("zoom 2") << "2/1" << true;
        QTest::newRow("zoom 1") << "1/1" << false;
        QTest::newRow("no ratio") << QString() << false;
    }

    void digitalZoomCrops()
    {
        QFETCH(QString, ratio);
        QFETCH(bool, cropped);
        const QString path = m_dir.filePath(QString("zoom_%1.jpg").arg(QTest::currentDataTag()));
        const QByteArray value = ratio.toLatin1();
        // This file gets another Exif entry instead, so that just the zoom ratio is missing and
        // not the Exif data as a whole.
        if (ratio.isEmpty())
            QVERIFY(writeJpegWithExif(path, {{"Exif.Image.Make", "Orvo"}}));
        else
            QVERIFY(writeJpegWithExif(path, {{"Exif.Photo.DigitalZoomRatio", value.constData()}}));
        const CAbstractFileItemPtr item(new CFileItem(QFileInfo(path), SourceItem, nullptr, nullptr));
        // Filled from inside the task; `run` waits for the job, so the dictionary is still alive
        // then.
        Orvo::Dictionary built;
        QCOMPARE(run(new ParameterProbe(item, &built)), QStringList{"hires"});
        // Without zoom the keys must be absent altogether, not merely false.
        for (const CEString* key : {&CEParams::kCropAuto, &CEParams::kKeystoningKeepOriginalSize})
            QCOMPARE(built.HasKey(key->stdString()), cropped);
        if (cropped) {
            QVERIFY(built.GetValueForKey(CEParams::kCropAuto.stdString()).AsBool());
            QVERIFY(built.GetValueForKey(CEParams::kCropActive.stdString()).AsBool());
            // Present and false: the cropped picture is not brought back to the original size.
            QVERIFY(!built.GetValueForKey(CEParams::kKeystoningKeepOriginalSize.stdString()).AsBool());
        }
        QCOMPARE(built.GetValueForKey(CEParams::kOutputSize.stdString()).AsInt(),
                 COrvoKestrelDiskCache::instance()->boundSize());
    }

    // With the disk cache closed (its folder unusable) a thumbnail is still
    // brought within the default bound of 700 pixels, and nothing is stored.
    // The cache opens once per process: the check runs in a second process of
    // this test, whose cache stays closed.
    void closedCacheThumbnailHasDefaultBound()
    {
        LUM_REQUIRE_TESTDATA();
        // True in the first process, which starts the second and judges its output. There the
        // variable keeps the cache closed, so this branch is skipped and no third process is
        // started.
        if (COrvoKestrelDiskCache::instance()->isOpen()) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kClosedCacheVariable), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // Naming the current test function makes the second process run this one test.
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(QTest::currentTestFunction())});
            QVERIFY(child.waitForFinished(LumTest::kWaitMs));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            // An exit code of 0 also comes from a skipped test, so the PASS line is needed as
            // proof that the check really ran.
            QVERIFY2(output.contains("PASS   : tst_ImageLoaderTasks::closedCacheThumbnailHasDefaultBound()"),
                     output.constData());
            return;
        }
        const CAbstractFileItemPtr item = itemFor("raw/Canon_EOS_D30.CRW", "closed_cache.CRW");
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        const QImage thumbnail = m_receiver->results.first().image();
        // The preview of 1440 by 960 becomes 700 by 466.
        QCOMPARE(thumbnail.size(), QSize(700, 700 * 960 / 1440));
        const QImage expected = expectedThumbnail(m_dir.filePath("closed_cache.CRW"), 700);
        QCOMPARE(thumbnail.size(), expected.size());
        const double difference = LumTest::meanAbsDifference(thumbnail, expected);
        QVERIFY2(difference >= 0 && difference < 0.1, qPrintable(QString::number(difference)));
        QVERIFY(item->attribute(faDiskCachedFile).isNull());
    }

    // A thumbnail kept on disk is not given for a file changed since it was
    // made from it.
    void changedFileNotServedFromCache_data()
    {
        QTest::addColumn<bool>("duringRender");
        QTest::addColumn<bool>("renameOver");
        QTest::addColumn<bool>("keepTime");
        // The three rows leave different traces: a later time and 16 more bytes, 16 more bytes
        // alone, or nothing but a new status change time.
        QTest::newRow("replaced while rendering") << true << true << false;
        QTest::newRow("replaced, time put back") << false << true << true;
        QTest::newRow("edited in place, time put back") << false << false << true;
    }

    void changedFileNotServedFromCache()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, duringRender);
        QFETCH(bool, renameOver);
        QFETCH(bool, keepTime);
        const QString name = QString("changed_%1.jpg").arg(QTest::currentDataTag());
        const QString path = m_dir.filePath(name);
        const CAbstractFileItemPtr item = itemFor("jpeg/orientation/Landscape_6.jpg", name);
        // Taken before any change, to be compared with the time the result carries.
        const QDateTime opened = QFileInfo(path).lastModified();
        bool changed = false;
        // Keeps the answer of turnFile for a check after the run, as the change may happen inside
        // the task. The locals it refers to stay alive because `run` waits for the job.
        const auto change = [&] { changed = turnFile(path, renameOver, keepTime); };
        QCOMPARE(run(duringRender ? new ChangedWhileRendering(item, change) : new CExifImageLoaderTask(item)),
                 QStringList{"exif"});
        const QImage old = m_receiver->results.first().image();
        // The result carries the time of the file that was opened, even if another one has taken
        // its place during the render.
        QCOMPARE(m_receiver->results.first().time(), opened);
        if (!duringRender)
            change();
        QVERIFY(changed);

        // The second load must decode the file again; the thumbnail from the first one would be
        // half a turn off.
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        const QImage thumbnail = m_receiver->results.first().image();
        const QImage expected = expectedThumbnail(path, COrvoKestrelDiskCache::instance()->boundSize());
        QCOMPARE(thumbnail.size(), expected.size());
        // Old and new picture must differ clearly, or the closeness checked below would be reached
        // by the old thumbnail as well.
        QVERIFY(LumTest::meanAbsDifference(old, expected) > 10);
        const double difference = LumTest::meanAbsDifference(thumbnail, expected);
        QVERIFY2(difference >= 0 && difference < 0.1, qPrintable(QString::number(difference)));
    }

    // An entry that does not know the file's size and status change time, as
    // an earlier version stored them, is not served: the file may have been
    // rewritten with its time put back since.
    void entryWithoutFileStateNotServed()
    {
        LUM_REQUIRE_TESTDATA();
        const CAbstractFileItemPtr item = itemFor("jpeg/orientation/Landscape_6.jpg", "no_state.jpg");
        const QString path = m_dir.filePath("no_state.jpg");
        COrvoKestrelDiskCache* cache = COrvoKestrelDiskCache::instance();
        const QImage expected = expectedThumbnail(path, cache->boundSize());
        // Plain red in the right size: if it were served, the size would match and the comparison
        // of the pixels would show it.
        QImage stale(expected.size(), QImage::Format_RGB32);
        stale.fill(Qt::red);
        // The initializer names just the origin and an unknown full size; the file's size and
        // change time are left out.
        const CachedImageInfo withoutState{true, QSize(-1, -1)};
        // Written straight into the cache, past the tasks, which would store the file state with
        // it.
        QVERIFY(cache->write(stale, QFileInfo(path), QVariant::fromValue(withoutState)));
        QCOMPARE(run(new CExifImageLoaderTask(item)), QStringList{"exif"});
        const QImage thumbnail = m_receiver->results.first().image();
        QCOMPARE(thumbnail.size(), expected.size());
        const double difference = LumTest::meanAbsDifference(thumbnail, expected);
        QVERIFY2(difference >= 0 && difference < 0.1, qPrintable(QString::number(difference)));
    }

    // A task whose item went away while it waited does nothing.
    void itemGoneWhileQueued()
    {
        LUM_REQUIRE_TESTDATA();
        CAbstractFileItemPtr item = itemFor("raw/RAW_NIKON_D1.NEF", "gone.NEF");
        Probe probe;
        CProcessEngineJob blocker(nullptr);
        // Occupies the pool with a task that stops at its gate, so that the task under test has to
        // wait in the queue.
        Singleton<CGlobalTasksPool>::instance()->addTask(new FakeTask(&probe, "block", 0, FakeTask::Gated),
                                                         &blocker, 0, QVariant());
        // Waits up to ten seconds until the blocking task has reached its gate; queued earlier,
        // the load might start before the item is gone.
        QVERIFY(probe.gateReached.tryAcquire(10000));
        m_receiver->events.clear();
        m_job->addTask(new CExifImageLoaderTask(item), item->itemKey(), CProcessEngineJob::Queue);
        // The task holds a weak pointer, so dropping this reference destroys the item. It has to
        // happen before the gate opens.
        item.reset();
        probe.gate.release();
        m_job->wait(false);
        // Both jobs are waited for, since the blocking task uses `probe`, which ends with this
        // function.
        blocker.wait(false);
        QCoreApplication::processEvents();
        // No picture, no error and no cancellation is reported.
        QCOMPARE(m_receiver->events, QStringList());
        // Nothing was stored for the file either.
        QVERIFY(COrvoKestrelDiskCache::instance()->isOutdated(QFileInfo(m_dir.filePath("gone.NEF"))));
    }
};

LUM_TEST_MAIN(tst_ImageLoaderTasks)
#include "tst_ImageLoaderTasks.moc"
