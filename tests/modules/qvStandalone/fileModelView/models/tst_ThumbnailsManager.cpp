#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/FakeTask.h"
#include "support/ProgramStart.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include "modules/qvStandalone/OrvoKestrelDiskCache.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/fileModelView/models/ThumbnailsManager.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

namespace {

/// What ran on the worker, in order: "exif:<key>" or "hires:<key>".
class RunLog
{
public:
    void add(const QString& entry)
    {
        QMutexLocker lock(&m_mutex);
        m_entries << entry;
    }
    QStringList entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
};

/// A loader task that only records that it ran; results are handed to the
/// manager's slots by the tests, so every state change is under their control.
class RecordingTask : public CBaseTask
{
public:
    RecordingTask(const QString& key, bool hiRes, RunLog* log) : CBaseTask(key), m_hiRes(hiRes), m_log(log) {}
    void process(CProcessEngineJob*, Orvo::Progress*) override
    {
        m_log->add(QString(m_hiRes ? "hires:" : "exif:") + taskId());
    }
    int priority() const override { return m_hiRes ? 905 : 900; }

private:
    bool m_hiRes;
    RunLog* m_log;
};

/// Keeps the worker until its probe's gate opens, cancelled or not; it
/// reports nothing.
class HeldTask : public FakeTask
{
public:
    HeldTask(Probe* probe, const QString& key) : FakeTask(probe, key, 900, FakeTask::Stubborn) {}
    void connectToReceiver(QObject*) override {}
};

class TestManager : public CThumbnailsManager
{
public:
    TestManager(CFilesCollectionList* collection, RunLog* log) : CThumbnailsManager(collection), m_log(log) {}

    /// When set, the next loader task keeps the worker, cancelled or not,
    /// until this probe's gate opens.
    Probe* holdNext = nullptr;

protected:
    CBaseTask* createLoaderTask(const CAbstractFileItemPtr& item, bool hiRes) override
    {
        if (!item)
            return nullptr;
        if (Probe* probe = std::exchange(holdNext, nullptr))
            return new HeldTask(probe, item->itemKey());
        return new RecordingTask(item->itemKey(), hiRes, m_log);
    }

private:
    RunLog* m_log;
};

QImage imageOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

CGlobalTasksPool* pool()
{
    return Singleton<CGlobalTasksPool>::instance();
}

} // namespace

class tst_ThumbnailsManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_cacheDir;
    std::unique_ptr<CFileItemAttributesProvider> m_provider;
    std::unique_ptr<CFilesCollectionList> m_collection;
    std::unique_ptr<TestManager> m_manager;
    RunLog m_log;
    // A gated task of another job holds the one worker, so that queued
    // thumbnail tasks stay in the queue while a test looks at them.
    CProcessEngineJob* m_blockerJob = nullptr;
    Probe m_blocker;
    bool m_blocked = false;

    CFileItem* itemAt(int row) { return m_collection->itemAt(row); }
    const CAbstractFileItemPtr& ptrAt(int row) { return m_collection->itemPtrAt(row); }
    QString keyAt(int row) { return itemAt(row)->itemKey(); }
    int stateAt(int row) { return m_manager->thumbnailState(itemAt(row)); }

    void pauseWorker()
    {
        pool()->addTask(new FakeTask(&m_blocker, "block", 0, FakeTask::Gated), m_blockerJob, 0, QVariant());
        QVERIFY(m_blocker.gateReached.tryAcquire(10000));
        m_blocked = true;
    }

    /// Lets the worker run everything queued; answers what ran.
    QStringList resumeWorker()
    {
        if (m_blocked)
            m_blocker.gate.release();
        m_blocked = false;
        if (!m_manager)
            return QStringList();
        for (auto channel : {CThumbnailsManager::ExifChannel, CThumbnailsManager::HiResChannel})
            m_manager->job(channel).wait(false);
        const QStringList ran = m_log.entries();
        m_log.clear();
        return ran;
    }

    CImageLoaderResult resultFor(int row, const QImage& image)
    {
        return CImageLoaderResult(QFileInfo(itemAt(row)->sourcePath()), image, keyAt(row));
    }

    /// Brings the row to the settled-preview state with a picture.
    void settlePreview(int row)
    {
        m_manager->thumbnailFor(ptrAt(row));
        m_manager->onExifImageLoaded(resultFor(row, imageOf(160, 120)));
        QCOMPARE(stateAt(row), int(tlsExifSettled));
        resumeWorker();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(LumTest::startEngineAndModules());
        qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
        CachedImageInfo::registerMetaType();
        ORVO_Lumetrav1::CSettings().setValue("FileBrowserCacheLocation", m_cacheDir.path());
        QVERIFY(COrvoKestrelDiskCache::instance()->isOpen());
        m_blockerJob = new CProcessEngineJob(nullptr);
        m_blockerJob->setParent(this);
    }

    void init()
    {
        LUM_REQUIRE_TESTDATA();
        const QString sample = LumTest::testDataFile("raw/RAW_NIKON_D1.NEF");
        for (int i = 0; i < 4; ++i) {
            const QString copy = m_dir.filePath(QString("photo_%1.NEF").arg(i));
            QVERIFY(QFile::exists(copy) || QFile::copy(sample, copy));
        }
        m_provider.reset(new CFileItemAttributesProvider(nullptr));
        m_collection.reset(new CFilesCollectionList(m_provider.get()));
        for (int i = 0; i < 4; ++i)
            QVERIFY(m_collection->receive(QFileInfo(m_dir.filePath(QString("photo_%1.NEF").arg(i)))));
        QVERIFY(m_collection->tryLockPending() >= 0);
        m_collection->mergePending();
        QCOMPARE(m_collection->count(), 4);
        m_manager.reset(new TestManager(m_collection.get(), &m_log));
        m_log.clear();
    }

    void cleanup()
    {
        resumeWorker();
        m_manager.reset();
        m_collection.reset();
        m_provider.reset();
    }

    // The first request answers at once and queues one preview task; asking
    // again before the result queues nothing more.
    void freshItemQueuesOnePreviewTask()
    {
        pauseWorker();
        QSignalSpy permissionsChanged(m_manager.get(), &CThumbnailsManager::processingPermissionsHasChanged);
        QVERIFY(m_manager->thumbnailFor(ptrAt(0)).isNull());
        QCOMPARE(stateAt(0), int(tlsExifRequested));
        QVERIFY(m_manager->thumbnailFor(ptrAt(0)).isNull());
        QCOMPARE(stateAt(0), int(tlsExifRequested));

        // Full-resolution renders pause while previews are wanted.
        QVERIFY(!m_manager->isHiResQueryEnabled());
        QCOMPARE(resumeWorker(), QStringList({"exif:" + keyAt(0)}));
        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        QCOMPARE(permissionsChanged.count(), 1);
    }

    // A grid showing more cells than a cache holds would drop thumbnails of
    // cells on screen for their neighbours' (a 4K screen shows about 160):
    // the caches keep room for the cells the view shows, and never shrink.
    void cachesKeepRoomForTheCellsShown()
    {
        const int cells = 200;
        QPixmap thumbnail(700, 466);
        thumbnail.fill(Qt::gray);
        const auto keptOf = [&](FileBrowserThumbnailPixmapCache& cache) {
            for (int i = 0; i < cells; ++i)
                cache.insert(QStringLiteral("cell%1").arg(i), CFileBrowserThumbnailPixmap(thumbnail, 1));
            int kept = 0;
            for (int i = 0; i < cells; ++i)
                kept += cache.contains(QStringLiteral("cell%1").arg(i)) ? 1 : 0;
            return kept;
        };
        QVERIFY(keptOf(m_manager->hiResCache()) < cells); // the default budget alone
        m_manager->keepRoomForCells(cells);
        m_manager->keepRoomForCells(1);
        QCOMPARE(keptOf(m_manager->exifCache()), cells);
        QCOMPARE(keptOf(m_manager->hiResCache()), cells);
    }

    // A preview result settles the item, announces its row and fades it in
    // when the row is shown; the next request asks for full resolution, whose
    // result moves the entry to the other cache without a second fade-in.
    void previewThenFullResolution()
    {
        QSignalSpy loaded(m_manager.get(), &CThumbnailsManager::pixmapLoaded);
        m_manager->setAnimationState(itemAt(1), asRowShown);
        m_manager->thumbnailFor(ptrAt(1));
        m_manager->onExifImageLoaded(resultFor(1, imageOf(160, 120)));

        QCOMPARE(stateAt(1), int(tlsExifSettled));
        QVERIFY(m_manager->exifCache().contains(keyAt(1)));
        QVERIFY(!loaded.isEmpty());
        QCOMPARE(loaded.first().first().toInt(), 1);
        QTRY_COMPARE(itemAt(1)->attribute(faAnimationState).value<AnimationState>(), asFadeInOver);
        QVERIFY(loaded.count() > 2);
        QCOMPARE(m_manager->animationValue(itemAt(1)), 1.0);

        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        resumeWorker();
        pauseWorker();
        QCOMPARE(m_manager->thumbnailFor(ptrAt(1)).size(), QSize(160, 120));
        QCOMPARE(stateAt(1), int(tlsHiResRequested));
        QVERIFY(m_manager->hiResCache().contains(keyAt(1)));
        QVERIFY(pool()->hasJobTasks(&m_manager->job(CThumbnailsManager::HiResChannel)));
        QCOMPARE(resumeWorker(), QStringList({"hires:" + keyAt(1)}));

        loaded.clear();
        m_manager->onHiResImageLoaded(resultFor(1, imageOf(700, 466)));
        QCOMPARE(stateAt(1), int(tlsHiResReady));
        QVERIFY(!m_manager->exifCache().contains(keyAt(1)));
        QCOMPARE(m_manager->thumbnailFor(ptrAt(1)).size(), QSize(700, 466));
        QCOMPARE(loaded.count(), 1);
        // A row that faded in once does not fade again when scrolled back.
        m_manager->setAnimationState(itemAt(1), asRowHidden);
        m_manager->setAnimationState(itemAt(1), asRowShown);
        QVERIFY(!m_manager->startFadeIn(itemAt(1)));
        QCOMPARE(m_manager->animationValue(itemAt(1)), 1.0);
    }

    // Turning fade-ins off shows a fading picture whole at once.
    void fadeInOffShowsThePictureWhole()
    {
        m_manager->setAnimationState(itemAt(0), asRowShown);
        QVERIFY(m_manager->startFadeIn(itemAt(0)));
        QVERIFY(m_manager->animationValue(itemAt(0)) < 1.0);
        QVERIFY(m_manager->setProcessingPermissions(3, 0, false));
        QCOMPARE(m_manager->animationValue(itemAt(0)), 1.0);
    }

    // A row that leaves the view mid-fade fades in from the start when it
    // comes back.
    void hiddenRowDropsItsFadeIn()
    {
        m_manager->setAnimationState(itemAt(0), asRowShown);
        QVERIFY(m_manager->startFadeIn(itemAt(0)));
        m_manager->setAnimationState(itemAt(0), asRowHidden);
        m_manager->setAnimationState(itemAt(0), asRowShown);
        QVERIFY(m_manager->startFadeIn(itemAt(0)));
    }

    // Previews go first: a full-resolution request made while previews are
    // pending is held back, and a new preview request drops every pending
    // full-resolution task, turning its item back to the settled preview.
    void previewsGoFirst()
    {
        settlePreview(0);
        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        pauseWorker();
        m_manager->thumbnailFor(ptrAt(1));
        m_manager->enableHiResQuery(true, false);
        m_manager->thumbnailFor(ptrAt(0));
        QCOMPARE(stateAt(0), int(tlsHiResRequested));
        CProcessEngineJob& hiRes = m_manager->job(CThumbnailsManager::HiResChannel);
        QVERIFY(hiRes.hasTasks());
        QVERIFY(!pool()->hasJobTasks(&hiRes));

        m_manager->thumbnailFor(ptrAt(2));
        QCOMPARE(stateAt(0), int(tlsExifSettled));
        QVERIFY(m_manager->exifCache().contains(keyAt(0)));
        QVERIFY(!hiRes.hasTasks());
        QCOMPARE(resumeWorker(), QStringList({"exif:" + keyAt(1), "exif:" + keyAt(2)}));
    }

    void permissions_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("queuesPreview");
        QTest::addColumn<bool>("queuesFullResolution");
        QTest::newRow("all") << 11 << true << true;
        QTest::newRow("previews and fade-in") << 9 << true << false;
        QTest::newRow("full resolution only") << 2 << false << true;
        QTest::newRow("fade-in only") << 8 << false << false;
    }

    void permissions()
    {
        QFETCH(int, permissions);
        QFETCH(bool, queuesPreview);
        QFETCH(bool, queuesFullResolution);
        settlePreview(0);
        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        m_manager->setProcessingPermissions(permissions, 0, false);
        m_manager->setAnimationState(itemAt(0), asRowShown);

        pauseWorker();
        QCOMPARE(m_manager->thumbnailFor(ptrAt(0)).size(), QSize(160, 120));
        QCOMPARE(stateAt(0), int(queuesFullResolution ? tlsHiResRequested : tlsExifSettled));
        m_manager->thumbnailFor(ptrAt(1));
        QCOMPARE(stateAt(1), int(queuesPreview ? tlsExifRequested : tlsNothingRequested));
        // Fading in needs its bit and some loading permission.
        QCOMPARE(m_manager->startFadeIn(itemAt(0)), bool(permissions & 8) && permissions != 8);
    }

    void permissionChanges()
    {
        QSignalSpy changed(m_manager.get(), &CThumbnailsManager::processingPermissionsHasChanged);
        QVERIFY(!m_manager->setProcessingPermissions(11, 1, true));
        QCOMPARE(changed.count(), 0);

        settlePreview(0);
        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        pauseWorker();
        m_manager->thumbnailFor(ptrAt(1));
        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        m_manager->thumbnailFor(ptrAt(0));
        QCOMPARE(stateAt(0), int(tlsHiResRequested));
        changed.clear();
        // Full resolution off: its pending render is dropped, previews go on.
        QVERIFY(m_manager->setProcessingPermissions(9, 1, true));
        QCOMPARE(stateAt(0), int(tlsExifSettled));
        QCOMPARE(stateAt(1), int(tlsExifRequested));
        QVERIFY(m_manager->setProcessingPermissions(0, 1, true));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(stateAt(0), int(tlsExifSettled));
        QCOMPARE(stateAt(1), int(tlsExifSettled));
        QCOMPARE(resumeWorker(), QStringList());
    }

    // A row that leaves the view drops its pending preview; coming back it
    // asks for full resolution directly.
    void rowLeavingViewCancelsItsRequest()
    {
        pauseWorker();
        m_manager->thumbnailFor(ptrAt(0));
        m_manager->thumbnailFor(ptrAt(1));
        m_manager->cancelPendingRequests(QStringList{keyAt(0)}, CThumbnailsManager::StopCancel);
        QCOMPARE(stateAt(0), int(tlsExifSettled));
        QCOMPARE(resumeWorker(), QStringList({"exif:" + keyAt(1)}));

        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        m_manager->thumbnailFor(ptrAt(0));
        QCOMPARE(stateAt(0), int(tlsHiResRequested));
        QCOMPARE(resumeWorker(), QStringList({"hires:" + keyAt(0)}));
    }

    // A failed load settles for good, whether the file is there or gone and
    // whether the preview or the full-resolution render failed, and drops
    // the disk-cache entry of the item.
    void fatalErrorSettlesAsFailed_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("fullResolution");
        QTest::newRow("file exists") << true << false;
        QTest::newRow("file vanished") << false << false;
        QTest::newRow("full resolution, file exists") << true << true;
    }

    void fatalErrorSettlesAsFailed()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, fullResolution);
        const QFileInfo source(itemAt(0)->sourcePath());
        COrvoKestrelDiskCache* disk = COrvoKestrelDiskCache::instance();
        if (fullResolution) {
            settlePreview(0);
            QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        }
        QVERIFY(disk->write(imageOf(64, 48), source, QVariant::fromValue(CachedImageInfo())));
        itemAt(0)->setAttribute(faDiskCachedFile, QVariant::fromValue(source), false);

        m_manager->thumbnailFor(ptrAt(0));
        QCOMPARE(stateAt(0), int(fullResolution ? tlsHiResRequested : tlsExifRequested));
        const QFileInfo reported = fileExists ? source : QFileInfo();
        m_manager->onImageLoadFatalError(reported, "Failed to load", keyAt(0));
        m_manager->onImageLoadFatalError(reported, "Processing error code: 0", keyAt(0));
        QCOMPARE(stateAt(0), int(tlsFailed));
        QVERIFY(m_manager->hiResCache().contains(keyAt(0)));
        QVERIFY(disk->isOutdated(source));

        resumeWorker();
        QTRY_VERIFY(m_manager->isHiResQueryEnabled());
        m_manager->thumbnailFor(ptrAt(0));
        QCOMPARE(stateAt(0), int(tlsFailed));
        QCOMPARE(resumeWorker(), QStringList());
    }

    // A changed file keeps showing its old picture until the new preview
    // arrives, and loading starts over from the preview.
    void refreshedItemStartsOver()
    {
        settlePreview(0);
        m_manager->onHiResImageLoaded(resultFor(0, imageOf(700, 466)));
        QCOMPARE(stateAt(0), int(tlsHiResReady));
        m_manager->refreshItem(itemAt(0));
        QCOMPARE(stateAt(0), int(tlsOutdated));
        QCOMPARE(m_manager->thumbnailFor(ptrAt(0)).size(), QSize(700, 466));
        QCOMPARE(stateAt(0), int(tlsExifRequested));
        QCOMPARE(resumeWorker(), QStringList({"exif:" + keyAt(0)}));
    }

    void removeItem_data()
    {
        QTest::addColumn<bool>("erase");
        QTest::newRow("keep disk cache") << false;
        QTest::newRow("erase from disk cache") << true;
    }

    void removeItem()
    {
        QFETCH(bool, erase);
        const QFileInfo source(itemAt(3)->sourcePath());
        COrvoKestrelDiskCache* disk = COrvoKestrelDiskCache::instance();
        QVERIFY(disk->write(imageOf(64, 48), source, QVariant::fromValue(CachedImageInfo())));
        itemAt(3)->setAttribute(faDiskCachedFile, QVariant::fromValue(source), false);
        settlePreview(3);

        pauseWorker();
        m_manager->thumbnailFor(ptrAt(2));
        m_manager->removeItem(itemAt(3), erase);
        m_manager->removeItem(itemAt(2), false);
        QCOMPARE(stateAt(3), int(tlsNothingRequested));
        QCOMPARE(disk->isOutdated(source), erase);
        QCOMPARE(resumeWorker(), QStringList());
    }

    // Shutting down waits for the running work with events handled; a
    // picture asked for meanwhile (a repaint of the grid) starts nothing, so
    // the owner that shut the manager down is not reached again later.
    void shutDownAsksForNothingMore()
    {
        Probe held;
        m_manager->holdNext = &held;
        m_manager->thumbnailFor(ptrAt(0));
        QVERIFY(held.gateReached.tryAcquire(10000));
        bool askedDuringTheWait = false;
        QTimer::singleShot(0, this, [&] {
            askedDuringTheWait = true;
            m_manager->thumbnailFor(ptrAt(1));
            held.gate.release();
        });
        m_manager->shutDown();
        QVERIFY(askedDuringTheWait);
        QCOMPARE(stateAt(1), int(tlsNothingRequested));
        QVERIFY(m_manager->thumbnailFor(ptrAt(2)).isNull());
        QCOMPARE(stateAt(2), int(tlsNothingRequested));
        QCOMPARE(resumeWorker(), QStringList());
    }

    // Results for items that are gone, or that arrive while the manager is
    // going away, change nothing.
    void staleResultsAreIgnored()
    {
        CImageLoaderResult stray(QFileInfo(), imageOf(10, 10), QStringLiteral("12345"));
        m_manager->onExifImageLoaded(stray);
        m_manager->onHiResImageLoaded(stray);
        QCOMPARE(m_manager->exifCache().count() + m_manager->hiResCache().count(), 0);
    }

    // Over a real raw: the embedded preview first, the full-resolution render
    // after; a second run (new memory caches) gets the render from the disk
    // cache on its first request.
    void endToEndOverRealFiles()
    {
        m_manager.reset();
        {
            CThumbnailsManager first(m_collection.get());
            QVERIFY(first.thumbnailFor(ptrAt(1)).isNull());
            QTRY_COMPARE(first.thumbnailState(itemAt(1)), int(tlsExifSettled));
            QTRY_VERIFY(first.isHiResQueryEnabled());
            // The camera's 4:3 preview without its black bars.
            QCOMPARE(first.thumbnailFor(ptrAt(1)).size(), QSize(160, 104));
            // A full-resolution render takes seconds on a loaded machine.
            QTRY_COMPARE_WITH_TIMEOUT(first.thumbnailState(itemAt(1)), int(tlsHiResReady), 60000);
            QCOMPARE(first.thumbnailFor(ptrAt(1)).width(), COrvoKestrelDiskCache::instance()->boundSize());
        }
        CThumbnailsManager second(m_collection.get());
        QSignalSpy loaded(&second, &CThumbnailsManager::pixmapLoaded);
        QVERIFY(second.thumbnailFor(ptrAt(1)).isNull());
        QTRY_COMPARE(second.thumbnailState(itemAt(1)), int(tlsHiResReady));
        QCOMPARE(second.thumbnailFor(ptrAt(1)).width(), COrvoKestrelDiskCache::instance()->boundSize());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().first().toInt(), 1);
    }

    void cacheBudget_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("channel");
        QTest::addColumn<quint64>("budget");
        QTest::newRow("small preview budget")
            << "ExifImagesCacheSize" << QVariant(1 << 20) << 0 << quint64(64);
        QTest::newRow("larger preview budget")
            << "ExifImagesCacheSize" << QVariant(100 << 20) << 0 << quint64(100);
        QTest::newRow("not a number") << "HiResImagesCacheSize" << QVariant("lots") << 1 << quint64(192);
    }

    void cacheBudget()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, channel);
        QFETCH(quint64, budget);
        ORVO_Lumetrav1::CSettings().setValue(key, stored);
        QCOMPARE(CThumbnailsManager::cacheBudgetBytes(channel), budget << 20);
        ORVO_Lumetrav1::CSettings().remove(key);
    }
};

LUM_TEST_MAIN(tst_ThumbnailsManager)
#include "tst_ThumbnailsManager.moc"
