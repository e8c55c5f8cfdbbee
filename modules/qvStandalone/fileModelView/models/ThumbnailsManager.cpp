/*
 * Moves a photo's thumbnail through two loading stages and reports the row whose picture changed.
 * thumbnailFor reads the state kept with the cached picture, marks it as requested and queues a
 * loader task; the result slots store what came back and emit pixmapLoaded, and a later
 * thumbnailFor call starts the next stage. The state decides which of the two caches holds a key.
 * Cancelled work must have its state settled, or the photo would wait for a result that does not
 * come. m_permissions gates both stages and the fade-ins, which are tracked by item key.
 */
#include "ThumbnailsManager.h"

#include "modules/qvStandalone/OrvoKestrelDiskCache.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/mainWindow/tasks/ImageLoaderTasks.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QEasingCurve>
#include <QVariantAnimation>

#include <algorithm>

using ORVO_Lumetrav1::CDelayedCall;

namespace {

const char* const kSourceFile = "modules/qvStandalone/fileModelView/models/ThumbnailsManager";
constexpr int kEmptyKeyPredicateLine = 15;
constexpr int kEmptyListPredicateLine = 17;
constexpr int kNoCollectionLine = 67;
constexpr int kUnknownChannelLine = 189;
constexpr int kUnknownStateLine = 289;
constexpr int kEmptyStoreLine = 295;
constexpr int kExifRequestLine = 377;
constexpr int kNoExifTaskLine = 393;
constexpr int kHiResRequestLine = 404;
constexpr int kNoHiResTaskLine = 415;
constexpr int kFadeNameLine = 443;
constexpr int kNoRowLine = 467;
constexpr int kUnknownSettleChannelLine = 522;
constexpr int kCancelledKeyLine = 552;
constexpr int kExifKeyLine = 585;
constexpr int kHiResKeyLine = 601;
constexpr int kNothingToPromoteLine = 608;
constexpr int kHiResPermissionLine = 717;
constexpr int kExifPermissionLine = 733;
constexpr int kUnknownBudgetLine = 755;
constexpr int kUnknownDefaultBudgetLine = 777;

// These strings name the QVariant slots for CDelayedCall, and discarding a pending call goes by
// the same name, so a renamed slot must be renamed here too.
const char* const kEnableHiResCall = "enableHiResQuery";
const char* const kEnableLowResCall = "enableLowResQuery";
constexpr int kHiResPauseMs = 200;
constexpr int kFadeInMs = 500;

/// Selects queued tasks by the item keys queued with them.
class CStorageIdPredicate : public ITasksListPredicate
{
public:
    explicit CStorageIdPredicate(const QString& key) : m_keys(key), m_include(true)
    {
        ORVO_ASSERT(!key.isEmpty(), kSourceFile, kEmptyKeyPredicateLine, "");
    }
    CStorageIdPredicate(const QStringList& keys, bool include) : m_keys(keys), m_include(include)
    {
        ORVO_ASSERT(!keys.isEmpty(), kSourceFile, kEmptyListPredicateLine, "");
    }

    bool test(CBaseTask*, const QVariant& data) const override
    {
        // With m_include false the comparison below would select everything for an empty list;
        // this makes an empty list select nothing.
        if (m_keys.isEmpty())
            return false;
        // With the key "a" and m_include true, data "A" is selected and "b" is not; with m_include
        // false it is the other way round.
        return m_keys.contains(data.toString(), Qt::CaseInsensitive) == m_include;
    }

private:
    QStringList m_keys;
    bool m_include;
};

/// Selects what the inner predicate selects (everything without one) and
/// records whose tasks they were.
class ClearPendingsPredicate : public ITasksListPredicate
{
public:
    // Both pointers are borrowed, so the inner predicate and the list must outlive this object.
    ClearPendingsPredicate(const ITasksListPredicate* inner, QStringList* keys) : m_inner(inner), m_keys(keys)
    {
    }

    bool test(CBaseTask* task, const QVariant& data) const override
    {
        if (m_inner && !m_inner->test(task, data))
            return false;
        // Testing has a side effect: a key is recorded each time its task matches, so the list can
        // hold duplicates when one predicate serves several calls.
        m_keys->append(data.toString());
        return true;
    }

private:
    const ITasksListPredicate* m_inner;
    QStringList* m_keys;
};

CGlobalTasksPool* pool()
{
    return Singleton<CGlobalTasksPool>::instance();
}

AnimationState animationStateOf(const CAbstractFileItem* item)
{
    // The attribute may hold the enum itself or a plain number; an unset one converts to 0, which
    // is asRowHidden.
    const QVariant value = item->attribute(faAnimationState);
    if (value.userType() == qMetaTypeId<AnimationState>())
        return value.value<AnimationState>();
    return AnimationState(value.toInt());
}

bool isHiResCacheState(int state)
{
    // A requested render belongs here although its picture is still the preview; storePixmap
    // relies on this to choose the cache.
    return state == tlsHiResRequested || state == tlsHiResReady || state == tlsFailed;
}

} // namespace

CThumbnailsManager::CThumbnailsManager(CFilesCollectionList* collection)
    : m_collection(collection), m_exifJob(this), m_exifCache(cacheBudgetBytes(ExifChannel)), m_hiResJob(this),
      m_hiResCache(cacheBudgetBytes(HiResChannel))
{
    ORVO_ASSERT(collection, kSourceFile, kNoCollectionLine, "");
    // Queued signals copy their arguments through the metatype system, so the types must be
    // registered before the first result is delivered.
    if (QMetaType::type("AnimationState") == QMetaType::UnknownType)
        qRegisterMetaType<AnimationState>("AnimationState");
    CImageLoaderResult::registerMetaType();
    if (QMetaType::type("QFileInfo") == QMetaType::UnknownType)
        qRegisterMetaType<QFileInfo>("QFileInfo");
}

CThumbnailsManager::~CThumbnailsManager()
{
    shutDown();
}

void CThumbnailsManager::shutDown()
{
    if (m_shutDown)
        return;
    // Set before the wait below, which handles events: result slots reached meanwhile return
    // early, and thumbnailFor queues nothing new.
    m_shutDown = true;
    Singleton<CDelayedCall>::instance()->discard(this);
    cancelPendingRequests(static_cast<const ITasksListPredicate*>(nullptr), StopCancel | StopWait);
    stopAllAnimations();
}

quint64 CThumbnailsManager::defaultCacheBudgetBytes(int channel)
{
    // The preview default is 67,108,864 bytes (64 MiB), the full-resolution one 201,326,592 (192
    // MiB).
    switch (channel) {
    case ExifChannel:
        return 0x4000000;
    case HiResChannel:
        return 0xC000000;
    default:
        ORVO_ASSERT(false, kSourceFile, kUnknownDefaultBudgetLine, "");
        return 0;
    }
}

quint64 CThumbnailsManager::cacheBudgetBytes(int channel)
{
    QString key;
    switch (channel) {
    case ExifChannel:
        key = QStringLiteral("ExifImagesCacheSize");
        break;
    case HiResChannel:
        key = QStringLiteral("HiResImagesCacheSize");
        break;
    default:
        ORVO_ASSERT(false, kSourceFile, kUnknownBudgetLine, "");
        return defaultCacheBudgetBytes(channel);
    }
    bool ok = false;
    // A missing or unreadable setting leaves ok false and counts as 0, so the default wins. For
    // the preview channel a stored 10,000,000 also yields 67,108,864, while 100,000,000 is used as
    // it is.
    const quint64 stored = ORVO_Lumetrav1::CSettings().value(key).toULongLong(&ok);
    // The settings may only enlarge the caches.
    return std::max(defaultCacheBudgetBytes(channel), ok ? stored : quint64(0));
}

void CThumbnailsManager::keepRoomForCells(int cells)
{
    if (cells <= 0)
        return;
    const int bound = thumbnailBound();
    // Photos are mostly 3:2; a 4:3 or square one costs more, hence the margin.
    const double perCell = double(bound) * (bound * 2 / 3) / 1000.0;
    // With a bound of 256, the short side is 256 * 2 / 3 = 170 in whole numbers, a cell counts 256
    // * 170 / 1000 = 43.52, and 100 cells ask for 1.5 * 100 * 43.52 = 6528.
    const double wanted = 1.5 * cells * perCell;
    m_exifCache.raiseLimit(wanted);
    m_hiResCache.raiseLimit(wanted);
}

CBaseTask* CThumbnailsManager::createLoaderTask(const CAbstractFileItemPtr& item, bool hiRes)
{
    if (!item)
        return nullptr;
    // The task is handed a weak reference, not a share in the item, which may be gone by the time
    // the task runs.
    if (hiRes)
        return new CHiResImageLoaderTask(item.toWeakRef());
    return new CExifImageLoaderTask(item.toWeakRef());
}

QPixmap CThumbnailsManager::thumbnailFor(const CAbstractFileItemPtr& item)
{
    if (!item)
        return QPixmap();
    const QString key = item->itemKey();
    if (key.isEmpty())
        return QPixmap();

    // This is a copy: a changed state takes effect for later calls once storePixmap has put it
    // back.
    CFileBrowserThumbnailPixmap p = cachedPixmap(key);
    if (!p.isNull() && p.state() == tlsHiResReady)
        return p;

    const int state = p.state();
    // After shutDown a cached picture is still handed out, but no load is queued.
    if (m_shutDown)
        return p;
    // First stage: a photo without a request, or one whose picture is outdated, asks for its
    // preview. States that match neither branch, such as a request under way or tlsFailed, just
    // return the picture they have.
    if ((state == tlsNothingRequested || state == tlsOutdated) && isLowResQueryEnabled()) {
        // Created before the state changes, so that a null task leaves the cached entry as it was
        // and a later call can try again.
        CBaseTask* task = createLoaderTask(item, false);
        if (!task) {
            ORVO_ASSERT(false, kSourceFile, kNoExifTaskLine, "");
            return p;
        }
        p.advance();
        ORVO_ASSERT(p.state() == tlsExifRequested, kSourceFile, kExifRequestLine, "");
        // Full-resolution renders wait until no preview has been asked for
        // during the last moment, so that scrolling shows previews first.
        if (isHiResQueryEnabled()) {
            // Switching off must come first, since it also discards a pending switch-on of the
            // same name. Preview requests during the pause find renders disabled and leave the
            // running 200 ms alone. Renders that were already disabled by someone else are not
            // switched on from here.
            enableHiResQuery(false, false, 0);
            Singleton<CDelayedCall>::instance()->invokeWithArgs(kHiResPauseMs, this, kEnableHiResCall, true,
                                                                true);
        }
        dropHiResWork();
        // Stored as requested before the task is queued, so that a repaint in the meantime does
        // not queue a second load for the same key.
        p = storePixmap(key, p);
        // The key travels with the task as its data; the cancelling predicates compare against
        // exactly this value.
        pool()->addTask(task, &m_exifJob, 0, key);
    } else if (state == tlsExifSettled && isHiResQueryEnabled()) {
        CBaseTask* task = createLoaderTask(item, true);
        if (!task) {
            ORVO_ASSERT(false, kSourceFile, kNoHiResTaskLine, "");
            return p;
        }
        p.advance();
        ORVO_ASSERT(p.state() == tlsHiResRequested, kSourceFile, kHiResRequestLine, "");
        p = storePixmap(key, p);
        // Previews go first: while the preview job is running or has tasks waiting, the render is
        // added as Deferred instead of going into the queue.
        const bool exifPending =
            pool()->isRunningJob(&m_exifJob) || m_exifJob.hasTasks() || pool()->hasJobTasks(&m_exifJob);
        m_hiResJob.addTask(task, key, exifPending ? CProcessEngineJob::Deferred : CProcessEngineJob::Queue);
    }
    return p;
}

QPixmap CThumbnailsManager::thumbnailForRow(int row)
{
    if (!m_collection || row < 0 || row >= m_collection->count())
        return QPixmap();
    const CAbstractFileItemPtr& item = m_collection->itemPtrAt(row);
    if (!item)
        return QPixmap();
    const QPixmap pixmap = thumbnailFor(item);
    // A fade-in needs a picture to show; startFadeIn itself turns down rows that are already
    // fading or have finished.
    if (!pixmap.isNull())
        startFadeIn(item.data());
    return pixmap;
}

// Files a picture under its state and removes the key from the other cache, so a key does not sit
// in both. Callers go on with the returned value, which is an empty picture with state 0 when the
// key or state is not acceptable.
CFileBrowserThumbnailPixmap CThumbnailsManager::storePixmap(const QString& key,
                                                            const CFileBrowserThumbnailPixmap& pixmap)
{
    const int state = pixmap.state();
    if (key.isEmpty() || state == 0) {
        ORVO_ASSERT(false, kSourceFile, kEmptyStoreLine, "");
        return CFileBrowserThumbnailPixmap(QPixmap(), 0);
    }
    // The range test relies on tlsNothingRequested and tlsOutdated being the lowest and highest
    // states of the enum.
    if (state < tlsNothingRequested || state > tlsOutdated) {
        ORVO_ASSERT(false, kSourceFile, kUnknownStateLine, "");
        return CFileBrowserThumbnailPixmap(QPixmap(), 0);
    }
    if (isHiResCacheState(state)) {
        m_exifCache.take(key);
        return m_hiResCache.insert(key, pixmap);
    }
    m_hiResCache.take(key);
    return m_exifCache.insert(key, pixmap);
}

CFileBrowserThumbnailPixmap CThumbnailsManager::cachedPixmap(const QString& key) const
{
    // Returned by value, so the caller's copy stays valid when a later insert or take changes the
    // caches.
    if (const CFileBrowserThumbnailPixmap* p = m_hiResCache.object(key))
        return *p;
    if (const CFileBrowserThumbnailPixmap* p = m_exifCache.object(key))
        return *p;
    return CFileBrowserThumbnailPixmap();
}

int CThumbnailsManager::thumbnailState(const CAbstractFileItem* item) const
{
    if (!item)
        return 0;
    return cachedPixmap(item->itemKey()).state();
}

CFileItem* CThumbnailsManager::itemForResult(const QString& key, int mismatchLine) const
{
    // The photo may have left the collection while its task ran; callers then drop the result.
    CFileItem* item = m_collection ? m_collection->itemForKey(key) : nullptr;
    if (item)
        ORVO_ASSERT(item->itemKey() == key, kSourceFile, mismatchLine, "");
    return item;
}

void CThumbnailsManager::onExifImageLoaded(CImageLoaderResult info)
{
    if (m_shutDown)
        return;
    const QString key = info.key();
    if (!itemForResult(key, kExifKeyLine))
        return;
    // Must be read before storePixmap: only a photo that showed nothing until now fades in, while
    // one that already had a picture swaps it directly.
    const bool fade = cachedPixmap(key).isNull();
    // A null image (no usable preview) still settles the preview stage, so
    // the next request asks for the full-resolution render.
    storePixmap(key, CFileBrowserThumbnailPixmap(QPixmap::fromImage(info.image()), tlsExifSettled));
    announceRow(key, fade);
}

void CThumbnailsManager::onHiResImageLoaded(CImageLoaderResult info)
{
    if (m_shutDown)
        return;
    const QString key = info.key();
    if (!itemForResult(key, kHiResKeyLine))
        return;
    const bool hasImage = !info.image().isNull();
    CFileBrowserThumbnailPixmap p;
    bool fade = false;
    // A render takes the preview's place: storePixmap files it in the full-resolution cache and
    // drops the preview's entry. In state tlsHiResReady thumbnailFor returns it without queueing
    // more.
    if (hasImage) {
        fade = cachedPixmap(key).isNull();
        p = CFileBrowserThumbnailPixmap(QPixmap::fromImage(info.image()), tlsHiResReady);
    } else {
        p = m_exifCache.take(key);
        ORVO_ASSERT(!p.isNull(), kSourceFile, kNothingToPromoteLine, "");
    }
    p.setState(tlsHiResReady);
    storePixmap(key, p);
    if (hasImage)
        announceRow(key, fade);
}

void CThumbnailsManager::onImageLoadFatalError(QFileInfo fi, QString strErr, QString strKey)
{
    ORVO_LOG('D', "Unable to load of " << fi.absoluteFilePath() << ": " << strErr);
    if (m_shutDown)
        return;
    CFileItem* item = m_collection ? m_collection->itemForKey(strKey) : nullptr;
    if (!item)
        return;
    CFileBrowserThumbnailPixmap p = cachedPixmap(strKey);
    // Errors count only for a request still under way; a late one must not turn a photo that has
    // since settled into a failed one.
    if (p.state() != tlsExifRequested && p.state() != tlsHiResRequested)
        return;
    // Whether the file vanished or cannot be decoded, the item settles as
    // failed: asking again would only fail again.
    p.setState(tlsFailed);
    // Must precede storePixmap, because it takes the key out of both memory caches and would
    // remove the failed entry again. The copy in p carries the picture across.
    removeFromCaches(item, true);
    storePixmap(strKey, p);
    announceRow(strKey, false);
}

void CThumbnailsManager::onLoadingCancelled(QFileInfo, QString strKey)
{
    if (m_shutDown)
        return;
    // Settles without announcing, so cancelling does not itself make the view ask again;
    // onRestartQuery announces the row for that very purpose.
    settleRequest(strKey, kCancelledKeyLine);
}

void CThumbnailsManager::onRestartQuery(QFileInfo, QString strKey)
{
    if (m_shutDown)
        return;
    if (settleRequest(strKey, kCancelledKeyLine))
        announceRow(strKey, false);
}

bool CThumbnailsManager::settleRequest(const QString& key, int line)
{
    if (!itemForResult(key, line))
        return false;
    CFileBrowserThumbnailPixmap p = cachedPixmap(key);
    if (p.state() != tlsExifRequested && p.state() != tlsHiResRequested)
        return false;
    // A cancelled preview counts as settled too, so the next request goes on to the
    // full-resolution render. A cancelled render falls back to the same state, and storePixmap
    // moves its picture to the preview cache.
    p.setState(tlsExifSettled);
    storePixmap(key, p);
    return true;
}

void CThumbnailsManager::announceRow(const QString& key, bool fade)
{
    CFileItem* item = m_collection ? m_collection->itemForKey(key) : nullptr;
    if (!item)
        return;
    // Started before the signal, so that a listener repainting the row finds the animation and
    // does not draw the picture at its final value first.
    if (fade)
        startFadeIn(item);
    const int row = m_collection->indexOf(item);
    ORVO_ASSERT(row != -1, kSourceFile, kNoRowLine, "");
    emit pixmapLoaded(row);
}

bool CThumbnailsManager::setProcessingPermissions(ThumbnailQueryFlags permissions, StopFlags stop,
                                                  bool emitSignal)
{
    if (permissions == m_permissions)
        return false;
    if ((permissions & tqfAnimations) != (m_permissions & tqfAnimations) && !(permissions & tqfAnimations))
        stopAllAnimations();
    CDelayedCall* delayed = Singleton<CDelayedCall>::instance();
    // A delayed switch-on must not override the new permissions. When the bit is off before and
    // after, the call is kept: during the render pause, going from 9 to 1 to stop the animations
    // leaves renders due to return.
    if ((m_permissions | permissions) & tqfHiResThumbnails)
        delayed->discard(this, kEnableHiResCall);
    if ((m_permissions | permissions) & tqfExifThumbnails)
        delayed->discard(this, kEnableLowResCall);
    // Set before the jobs are stopped, so that a request made meanwhile goes by the new
    // permissions.
    m_permissions = permissions;

    // Without StopCancel a withdrawn permission only prevents new requests, and work already
    // queued goes on.
    if (stop & StopCancel) {
        const bool wait = stop & StopWait;
        if (!(permissions & tqfExifThumbnails)) {
            m_exifJob.stop(wait);
            // Stopped tasks deliver no result, so the photos still marked as requested are
            // settled, or thumbnailFor would not ask for them again.
            settleRequestedStates(ExifChannel, nullptr);
        }
        if (!(permissions & tqfHiResThumbnails)) {
            m_hiResJob.stop(wait);
            settleRequestedStates(HiResChannel, nullptr);
        }
    }
    if (emitSignal)
        emit processingPermissionsHasChanged();
    return true;
}

bool CThumbnailsManager::enableHiResQuery(bool bEnable, bool bEmitSignal, int f)
{
    return enableQuery(tqfHiResThumbnails, bEnable, bEmitSignal, f);
}

bool CThumbnailsManager::enableLowResQuery(bool bEnable, bool bEmitSignal, int f)
{
    return enableQuery(tqfExifThumbnails, bEnable, bEmitSignal, f);
}

bool CThumbnailsManager::enableQuery(int bit, bool enable, bool emitSignal, StopFlags stop)
{
    const bool hiRes = bit == tqfHiResThumbnails;
    // Discarded even if the permission already has the wanted value: a direct call outranks an
    // earlier delayed one.
    Singleton<CDelayedCall>::instance()->discard(this, hiRes ? kEnableHiResCall : kEnableLowResCall);
    if (enable == bool(m_permissions & bit))
        return false;
    // From 11, with everything allowed, switching renders off gives 11 & ~2 = 9; switching them on
    // again gives 9 | 2 = 11.
    const ThumbnailQueryFlags wanted = enable ? (m_permissions | bit) : (m_permissions & ~bit);
    ORVO_ASSERT(bool(wanted & bit) == enable, kSourceFile, hiRes ? kHiResPermissionLine : kExifPermissionLine,
                "");
    return setProcessingPermissions(wanted, stop, emitSignal);
}

bool CThumbnailsManager::enableHiResQuery(const QVariant& enable)
{
    // Emits the signal, unlike the silent switch-off in thumbnailFor, so that listeners learn that
    // renders may be requested again.
    return enableHiResQuery(enable.toBool(), true, 0);
}

bool CThumbnailsManager::enableLowResQuery(const QVariant& enable)
{
    return enableLowResQuery(enable.toBool(), true, 0);
}

void CThumbnailsManager::clearAndStopAllRequests(bool bEraseMemCache, bool bWaitUntilStopped)
{
    cancelPendingRequests(static_cast<const ITasksListPredicate*>(nullptr),
                          bWaitUntilStopped ? (StopCancel | StopWait) : StopCancel);
    // Cleared after the cancelling, which can still move entries between the caches and, while
    // waiting, let results in.
    if (bEraseMemCache) {
        stopAllAnimations();
        m_exifCache.clear();
        m_hiResCache.clear();
    }
}

void CThumbnailsManager::cancelPendingRequests(const ITasksListPredicate* predicate, StopFlags stop)
{
    cancelChannel(ExifChannel, predicate, stop);
    cancelChannel(HiResChannel, predicate, stop);
}

void CThumbnailsManager::cancelPendingRequests(const QStringList& keys, StopFlags stop)
{
    // An empty list means no requests; it must not reach the predicate, which requires at least
    // one key.
    if (keys.isEmpty())
        return;
    const CStorageIdPredicate predicate(keys, true);
    cancelPendingRequests(&predicate, stop);
}

void CThumbnailsManager::cancelChannel(Channel channel, const ITasksListPredicate* predicate, StopFlags stop)
{
    if (channel != ExifChannel && channel != HiResChannel) {
        ORVO_ASSERT(false, kSourceFile, kUnknownChannelLine, "");
        return;
    }
    CProcessEngineJob& channelJob = job(channel);
    QStringList keys;
    ClearPendingsPredicate collect(predicate, &keys);
    channelJob.removeTasks(&collect);
    if (stop & StopCancel) {
        channelJob.removeTasks(&collect);
        pool()->cancelRunningTask(&channelJob, &collect);
        if (stop & StopWait) {
            // The wait lasts until the whole job is idle, not just the selected tasks, so tasks
            // still held back are handed to the pool first if it is enabled.
            if (pool()->isEnabled())
                channelJob.pushPendingTasksToPool();
            pool()->waitForJob(&channelJob, true);
        }
    }
    // Comes last, when the keys of both the removed and the cancelled tasks have been collected.
    if (!keys.isEmpty())
        settleRequestedStates(channel, &keys);
}

// Gives way to previews: removes waiting renders and cancels the running one, but does not wait
// for it, because thumbnailFor calls this while the view is asking for pictures.
void CThumbnailsManager::dropHiResWork()
{
    QStringList keys;
    ClearPendingsPredicate collect(nullptr, &keys);
    m_hiResJob.removeTasks(&collect);
    pool()->cancelRunningTask(&m_hiResJob, &collect);
    for (const QString& key : qAsConst(keys)) {
        // A settled entry no longer belongs in the full-resolution cache, so its picture moves to
        // the preview cache and stays available.
        if (m_hiResCache.settleState(key, tlsHiResRequested))
            m_exifCache.insert(key, m_hiResCache.take(key));
    }
}

// Takes back the requested mark for the given keys, or for the whole channel when keys is null.
// Entries in another state are left to the caches' settle calls, which are told the state to look
// for.
void CThumbnailsManager::settleRequestedStates(Channel channel, const QStringList* keys)
{
    if (channel == HiResChannel) {
        QStringList settled;
        if (!keys) {
            m_hiResCache.settleAllStates(tlsHiResRequested, &settled);
        } else {
            for (const QString& key : *keys) {
                if (m_hiResCache.settleState(key, tlsHiResRequested))
                    settled.append(key);
            }
        }
        // Moved in a second pass, after settling has finished with the full-resolution cache, so
        // that it does not lose entries while it is being searched.
        for (const QString& key : qAsConst(settled))
            m_exifCache.insert(key, m_hiResCache.take(key));
        return;
    }
    ORVO_ASSERT(channel == ExifChannel, kSourceFile, kUnknownSettleChannelLine, "");
    if (!keys) {
        m_exifCache.settleAllStates(tlsExifRequested);
        return;
    }
    for (const QString& key : *keys)
        m_exifCache.settleState(key, tlsExifRequested);
}

void CThumbnailsManager::removeItem(CFileItem* item, bool eraseFromDiskCache)
{
    if (!item)
        return;
    const QString key = item->itemKey();
    CStorageIdPredicate predicate(key);
    // Must run before the entries are removed, since settling can put a picture back into the
    // preview cache. The loop below then cancels a running task without settling, as its entry is
    // about to go.
    cancelPendingRequests(&predicate, 0);
    for (CProcessEngineJob* channelJob : {&m_exifJob, &m_hiResJob}) {
        channelJob->removeTasks(&predicate);
        pool()->cancelRunningTask(channelJob, &predicate);
    }
    removeFromCaches(item, eraseFromDiskCache);
    // hasBuddy returns the related item itself, or null; its cached pictures go together with this
    // item's.
    if (CFileItem* buddy = item->hasBuddy())
        removeFromCaches(buddy, eraseFromDiskCache);
    deleteAnimation(key);
}

void CThumbnailsManager::removeFromCaches(const CAbstractFileItem* item, bool eraseFromDiskCache)
{
    const QString key = item->itemKey();
    m_exifCache.take(key);
    m_hiResCache.take(key);
    if (!eraseFromDiskCache)
        return;
    // The disk entry is looked up by the file recorded in the attribute, not by the item's own
    // path. Without a usable record nothing is erased on disk.
    const QVariant cached = item->attribute(faDiskCachedFile);
    if (cached.canConvert<QFileInfo>()) {
        const QFileInfo source = cached.value<QFileInfo>();
        if (!source.filePath().isEmpty())
            COrvoKestrelDiskCache::instance()->remove(source);
    }
}

void CThumbnailsManager::refreshItem(CFileItem* item)
{
    if (!item)
        return;
    const QString key = item->itemKey();
    const CStorageIdPredicate predicate(key);
    cancelPendingRequests(&predicate, StopCancel);
    // Read after the cancelling, which may have settled the state and moved the entry; an earlier
    // copy would write the old request back.
    CFileBrowserThumbnailPixmap p = cachedPixmap(key);
    if (p.state() == tlsNothingRequested)
        return;
    p.markCancelled();
    storePixmap(key, p);
}

void CThumbnailsManager::retryFailed(CFileItem* item)
{
    if (!item || m_shutDown || thumbnailState(item) != tlsFailed)
        return;
    refreshItem(item);
    // refreshItem emits nothing, so without this the view would have no reason to ask for the
    // picture again.
    announceRow(item->itemKey(), false);
}

bool CThumbnailsManager::startFadeIn(CAbstractFileItem* item)
{
    if (!item || !(m_permissions & tqfAnimations))
        return false;
    const QString key = item->itemKey();
    // A fade already running is left to finish instead of starting over.
    if (m_animations.contains(key))
        return false;
    // A fade-in only while something is loading, and only for a shown row.
    if (m_permissions == tqfAnimations || animationStateOf(item) != asRowShown)
        return false;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Over the 500 ms the value reaches 0.125 after 125 ms and 0.5 after 250 ms.
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setDuration(kFadeInMs);
    // The key stands in for an item pointer: the slots look the item up through it, so a photo
    // removed during its fade is simply not found.
    animation->setObjectName(key);
    ORVO_ASSERT(animation->objectName() == key, kSourceFile, kFadeNameLine, "");
    connect(animation, &QVariantAnimation::valueChanged, this, &CThumbnailsManager::updateItemAnimationValue);
    connect(animation, &QAbstractAnimation::finished, this, &CThumbnailsManager::onAnimationFinished);
    m_animations.insert(key, animation);
    // The manager deletes the animation itself; if Qt did so on stopping, m_animations would keep
    // a dangling pointer.
    animation->start(QAbstractAnimation::KeepWhenStopped);
    return true;
}

double CThumbnailsManager::animationValue(const CAbstractFileItem* item) const
{
    // 1.0 is the finished value, so rows that are hidden, done or without an animation are drawn
    // in full.
    if (!item || animationStateOf(item) != asRowShown)
        return 1.0;
    const QVariantAnimation* animation = m_animations.value(item->itemKey());
    return animation ? animation->currentValue().toDouble() : 1.0;
}

void CThumbnailsManager::setAnimationState(CAbstractFileItem* item, AnimationState state)
{
    // asFadeInOver is final: a photo that has faded in once does not do so again when its row is
    // hidden and shown.
    if (!item || animationStateOf(item) == asFadeInOver)
        return;
    item->setAttribute(faAnimationState, QVariant::fromValue(state), false);
    // Deleting a running animation does not emit finished, so the state stays asRowHidden and the
    // fade can start afresh when the row is shown again.
    if (state == asRowHidden)
        deleteAnimation(item->itemKey());
}

void CThumbnailsManager::updateItemAnimationValue()
{
    const QObject* animation = sender();
    if (!animation || !m_collection)
        return;
    CFileItem* item = m_collection->itemForKey(animation->objectName());
    const int row = item ? m_collection->indexOf(item) : -1;
    // Reuses the signal for a new picture: the row is drawn again and reads the current step from
    // animationValue.
    if (row != -1)
        emit pixmapLoaded(row);
}

void CThumbnailsManager::onAnimationFinished()
{
    const QObject* animation = sender();
    if (!animation)
        return;
    const QString key = animation->objectName();
    if (CFileItem* item = m_collection ? m_collection->itemForKey(key) : nullptr)
        item->setAttribute(faAnimationState, QVariant::fromValue(asFadeInOver), false);
    // The animation is the sender of the signal being handled, so it must not be deleted before
    // control returns to it.
    if (QVariantAnimation* finished = m_animations.take(key))
        finished->deleteLater();
}

void CThumbnailsManager::deleteAnimation(const QString& key)
{
    // For a key without an animation take returns null, and deleting null does nothing.
    delete m_animations.take(key);
}

void CThumbnailsManager::stopAllAnimations()
{
    qDeleteAll(m_animations);
    m_animations.clear();
}
