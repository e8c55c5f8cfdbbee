#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmapCache.h"
#include "modules/qvStandalone/mainWindow/tasks/ImageLoaderResult.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"

#include <QFileInfo>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

class CBaseTask;
class CFilesCollectionList;
class ITasksListPredicate;
class QVariantAnimation;

/// What the thumbnails manager may do: queue embedded previews, queue
/// full-resolution renders, run fade-ins.
enum ThumbnailQueryFlag
{
    tqfExifThumbnails = 1,
    tqfHiResThumbnails = 2,
    tqfAnimations = 8,
};
using ThumbnailQueryFlags = int;

/// Fade-in state of a row, kept in the item's faAnimationState.
enum AnimationState
{
    asRowHidden = 0,
    asRowShown = 1,
    asFadeInOver = 2,
};
Q_DECLARE_METATYPE(AnimationState)

/// Answers which picture shows a photo now, from two memory caches, and
/// queues the loading of a better one on the engine queue: the embedded
/// preview first, a full-resolution render after. GUI thread only; results
/// come back from the engine worker as queued signals.
class CThumbnailsManager : public QObject
{
    Q_OBJECT
public:
    /// How pending work is stopped: without a flag only queued and held-back
    /// tasks are dropped; Cancel also cancels the running one; Wait (with
    /// Cancel) returns only when the job is idle.
    enum StopFlag
    {
        StopCancel = 1,
        StopWait = 2,
    };
    using StopFlags = int;

    enum Channel
    {
        ExifChannel = 0,
        HiResChannel = 1,
    };

    explicit CThumbnailsManager(CFilesCollectionList* collection);
    ~CThumbnailsManager() override;

    /// Cancels all work and waits for it to stop, handling events meanwhile,
    /// and asks for no picture afterwards. An owner that those events may
    /// reach calls this while it is still whole; the destructor does it
    /// otherwise.
    void shutDown();

    /// The picture to show now; queues a load when the state and the
    /// permissions allow. Never waits.
    QPixmap thumbnailFor(const CAbstractFileItemPtr& item);
    /// thumbnailFor of the row's item, with its fade-in started.
    QPixmap thumbnailForRow(int row);
    bool startFadeIn(CAbstractFileItem* item);
    int thumbnailState(const CAbstractFileItem* item) const;
    double animationValue(const CAbstractFileItem* item) const;
    void setAnimationState(CAbstractFileItem* item, AnimationState state);

    bool setProcessingPermissions(ThumbnailQueryFlags permissions, StopFlags stop, bool emitSignal);
    ThumbnailQueryFlags processingPermissions() const { return m_permissions; }
    bool isHiResQueryEnabled() const { return m_permissions & tqfHiResThumbnails; }
    bool isLowResQueryEnabled() const { return m_permissions & tqfExifThumbnails; }

    /// Drops (and with StopCancel cancels) the matching requests of both
    /// channels; every request when `predicate` is null.
    void cancelPendingRequests(const ITasksListPredicate* predicate, StopFlags stop);
    /// The same for the requests of the given item keys.
    void cancelPendingRequests(const QStringList& keys, StopFlags stop);
    void removeItem(CFileItem* item, bool eraseFromDiskCache);
    /// The item's file changed: its requests are cancelled, its picture kept
    /// until a new one arrives.
    void refreshItem(CFileItem* item);
    /// The item's file was handed over again: a thumbnail that failed is
    /// loaded anew, and its row announced. Other states are left alone.
    void retryFailed(CFileItem* item);
    void stopAllAnimations();

    CFileBrowserThumbnailPixmap storePixmap(const QString& key, const CFileBrowserThumbnailPixmap& pixmap);
    CFileBrowserThumbnailPixmap cachedPixmap(const QString& key) const;
    FileBrowserThumbnailPixmapCache& exifCache() { return m_exifCache; }
    FileBrowserThumbnailPixmapCache& hiResCache() { return m_hiResCache; }
    CProcessEngineJob& job(Channel channel) { return channel == HiResChannel ? m_hiResJob : m_exifJob; }

    /// The memory budget of a channel: its setting, never below the default.
    static quint64 cacheBudgetBytes(int channel);
    static quint64 defaultCacheBudgetBytes(int channel);
    /// Makes each memory cache hold at least one and a half times `cells`
    /// thumbnails at the disk cache's bound: a grid showing more cells than
    /// a cache holds drops the thumbnails of cells on screen for their
    /// neighbours', whose repaint asks for them again, for good.
    void keepRoomForCells(int cells);

signals:
    void pixmapLoaded(int nLineIndex);
    void processingPermissionsHasChanged();

public slots:
    void clearAndStopAllRequests(bool bEraseMemCache = false, bool bWaitUntilStopped = true);
    bool enableHiResQuery(bool bEnable = true, bool bEmitSignal = true, int f = 0);
    bool enableLowResQuery(bool bEnable = true, bool bEmitSignal = true, int f = 0);
    void onLoadingCancelled(QFileInfo fi, QString strKey);
    void onRestartQuery(QFileInfo fi, QString strKey);
    void onExifImageLoaded(CImageLoaderResult info);
    void onHiResImageLoaded(CImageLoaderResult info);
    void onImageLoadFatalError(QFileInfo fi, QString strErr, QString strKey);
    void updateItemAnimationValue();
    void onAnimationFinished();

private slots:
    // Targets of the delayed calls, which pass one QVariant.
    bool enableHiResQuery(const QVariant& enable);
    bool enableLowResQuery(const QVariant& enable);

protected:
    /// A loader task for the item, or null; the tests hand in their own.
    virtual CBaseTask* createLoaderTask(const CAbstractFileItemPtr& item, bool hiRes);

private:
    void cancelChannel(Channel channel, const ITasksListPredicate* predicate, StopFlags stop);
    bool enableQuery(int bit, bool enable, bool emitSignal, StopFlags stop);
    void dropHiResWork();
    void settleRequestedStates(Channel channel, const QStringList* keys);
    bool settleRequest(const QString& key, int line);
    void announceRow(const QString& key, bool fade);
    void removeFromCaches(const CAbstractFileItem* item, bool eraseFromDiskCache);
    void deleteAnimation(const QString& key);
    CFileItem* itemForResult(const QString& key, int mismatchLine) const;

    CFilesCollectionList* m_collection;
    ThumbnailQueryFlags m_permissions = tqfExifThumbnails | tqfHiResThumbnails | tqfAnimations;
    CProcessEngineJob m_exifJob;
    FileBrowserThumbnailPixmapCache m_exifCache;
    CProcessEngineJob m_hiResJob;
    FileBrowserThumbnailPixmapCache m_hiResCache;
    bool m_shutDown = false;
    QHash<QString, QVariantAnimation*> m_animations;
};
