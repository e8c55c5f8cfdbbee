#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"
#include "modules/qvStandalone/mainWindow/tasks/ImageLoaderResult.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QWeakPointer>

namespace DiskCache {
class CQImageDiskCache;
}

/// The longest side of a thumbnail: the disk cache's bound, or its default
/// while the cache is closed.
int thumbnailBound();

/// Reads the cache's entry for `source`: false when there is none, it is
/// outdated, its user data is not a CachedImageInfo, or that names another
/// size or status change time of the file.
bool readCachedThumbnail(DiskCache::CQImageDiskCache* cache, const QFileInfo& source, CachedImageInfo& info,
                         QImage& image, QDateTime& sourceModified);

/// A thumbnail load of one photo item on the engine worker: the item's first
/// existing file, looked up in the thumbnail disk cache before it is opened,
/// stored there afterwards. Every outcome leaves as a signal carrying the
/// item key; the item itself is never kept alive by the task.
class CImageLoaderTask : public COrvoImageLoaderTask
{
    Q_OBJECT
public:
    explicit CImageLoaderTask(const QWeakPointer<CAbstractFileItem>& item);
    ~CImageLoaderTask() override;

    void process(CProcessEngineJob* job, Orvo::Progress* progress) override;
    void connectToReceiver(QObject* receiver) override;
    bool emitsSignals() const override { return false; }
    void reportError(bool cancelled, int code) override;
    /// The item's first existing file; empty when there is none or its type
    /// is not supported. Once the file is opened, the file opened.
    QFileInfo fileInfo() override;
    int fileType() const override { return m_fileType; }
    ImageLoadFlags loadFlags() const override;
    void onLoadError(bool unreadable, const QString& message) override;
    /// Delivers a disk-cache hit.
    virtual void onCachedImageLoaded(const CImageLoaderResult& result, bool fromExifThumbnail) = 0;

signals:
    void imageLoadFatalError(QFileInfo fi, QString strErr, QString strKey);
    void loadingCancelled(QFileInfo fi, QString strKey);
    void hiResImageLoaded(CImageLoaderResult info);

protected:
    /// The item while it exists.
    QSharedPointer<CAbstractFileItem> item() const { return m_item.toStrongRef(); }
    /// The modification time of the file opened, read before it was opened.
    QDateTime fileModified() const { return m_fileModified; }
    bool tryDiskCache(const QFileInfo& fi, bool exifTask);
    void storeInDiskCache(const QImage& image, const QFileInfo& fi, bool fromExifThumbnail,
                          const QSize& fullSize);
    void setLoadedImageSize(const QSize& size);

private:
    QWeakPointer<CAbstractFileItem> m_item;
    int m_fileType = -1;
    QFileInfo m_file;
    QDateTime m_fileModified;
};

/// Loads the full image and renders it at the disk cache's bound size.
class CHiResImageLoaderTask : public CImageLoaderTask
{
    Q_OBJECT
public:
    explicit CHiResImageLoaderTask(const QWeakPointer<CAbstractFileItem>& item);

    int priority() const override { return 905; }
    ImageLoadKind loadKind() const override { return kLoadKindFullDefault; }
    Orvo::Dictionary buildParameters(const Orvo::Dictionary& baseParameters) override;
    Orvo::Dictionary baseParameters() override;
    int computeTarget(IOrvoAgentProvider* provider, Orvo::Target* target, Orvo::Progress* progress) override;
    void onImageComputed(const CEPixelData& pixels, int fullWidth, int fullHeight) override;
    void onCachedImageLoaded(const CImageLoaderResult& result, bool fromExifThumbnail) override;

    QSize fullSize() const { return m_fullSize; }

private:
    QSize m_fullSize{-1, -1};
};

/// Loads the small preview the file carries.
class CExifImageLoaderTask : public CImageLoaderTask
{
    Q_OBJECT
public:
    explicit CExifImageLoaderTask(const QWeakPointer<CAbstractFileItem>& item);

    int priority() const override { return 900; }
    ImageLoadKind loadKind() const override { return kLoadKindSmall; }
    /// The thumbnail's bound: a larger preview is scaled down to it anyway.
    int reducedPreviewSide() const override;
    void connectToReceiver(QObject* receiver) override;
    void onImageComputed(const CEPixelData& pixels, int fullWidth, int fullHeight) override;
    void onLoadError(bool unreadable, const QString& message) override;
    void onCachedImageLoaded(const CImageLoaderResult& result, bool fromExifThumbnail) override;

signals:
    void exifImageLoaded(CImageLoaderResult info);
};
