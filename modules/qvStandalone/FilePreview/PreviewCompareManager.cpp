#include "modules/qvStandalone/FilePreview/PreviewCompareManager.h"

#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPersistentModelIndex>
#include <QThreadPool>

struct PreviewCompareManager::Private
{
    QPersistentModelIndex index;
    QPixmap pixmap;
    QSize size{-1, -1};
    int state = NotLoaded;
    /// The loader of the current index, compared by address only.
    const QObject* loader = nullptr;
};

PreviewCompareManager::PreviewCompareManager() : QObject(nullptr), d(new Private) {}

PreviewCompareManager::~PreviewCompareManager()
{
    emit cancelLoading();
}

QString PreviewCompareManager::beforeDescription()
{
    return tr("Original RAW");
}

void PreviewCompareManager::setCurrentIndex(const QModelIndex& index)
{
    if (d->index == QPersistentModelIndex(index))
        return;
    emit cancelLoading();
    d->index = index;
    d->pixmap = QPixmap();
    d->size = QSize(-1, -1);
    d->state = NotLoaded;
    d->loader = nullptr;
}

QModelIndex PreviewCompareManager::currentIndex() const
{
    return d->index;
}

QString PreviewCompareManager::originalFilePath(const QModelIndex& index)
{
    const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
    if (!item || item->kind != 1)
        return QString();
    const QString source = item->attribute(faSourcePath).toString();
    if (source.isEmpty())
        return QString();
    return QFileInfo(source).absoluteFilePath();
}

QString PreviewCompareManager::currentOriginalFilePath() const
{
    return originalFilePath(d->index);
}

bool PreviewCompareManager::canCompare() const
{
    const QString original = currentOriginalFilePath();
    if (original.isEmpty())
        return false;
    if (d->index.data(ProcessingStatusRole).toInt() != 2 || !QFile::exists(original))
        return false;
    const QString processedPath = d->index.data(ProcessedPathRole).toString();
    if (processedPath.isEmpty())
        return false;
    return QFile::exists(QDir(processedPath).absolutePath());
}

bool PreviewCompareManager::startLoading()
{
    const QString original = currentOriginalFilePath();
    if (original.isEmpty() || !QFile::exists(original))
        return false;
    if (d->state == Loading)
        return true;
    if (d->state != NotLoaded)
        return false;
    const QString processedPath = d->index.data(ProcessedPathRole).toString();
    auto* loader = new OriginalImagePreviewLoader(original, processedPath);
    connect(this, &PreviewCompareManager::cancelLoading, loader, &ORVO_Lumetrav1::CQRunnableItem::stop);
    connect(loader, &BasePreviewLoader::loadedOriginal, this, &PreviewCompareManager::onImageLoaded);
    connect(loader, &BasePreviewLoader::previewIsUnavailable, this,
            &PreviewCompareManager::onImageUnavailable);
    connect(loader, &ORVO_Lumetrav1::CQRunnableItem::finished, this,
            &PreviewCompareManager::onLoaderFinished);
    d->loader = loader;
    QThreadPool::globalInstance()->start(loader, 1);
    d->state = Loading;
    return true;
}

bool PreviewCompareManager::isFromCurrentLoader() const
{
    // A loader started for an item no longer shown may still deliver what it
    // queued before it was stopped; that picture is another photo's original.
    QObject* origin = sender();
    return !origin || !qobject_cast<BasePreviewLoader*>(origin) || origin == d->loader;
}

void PreviewCompareManager::onImageLoaded(QPixmap pix, QSize size)
{
    if (!isFromCurrentLoader())
        return;
    d->pixmap = pix;
    d->size = size;
    d->state = Loaded;
    emit currentCompareDataChanged(pix, size);
}

void PreviewCompareManager::onImageUnavailable()
{
    if (isFromCurrentLoader() && d->state == Loading)
        d->state = LoadFailed;
}

void PreviewCompareManager::onLoaderFinished(bool ok, bool stopped)
{
    if (!isFromCurrentLoader())
        return;
    d->loader = nullptr;
    if (!ok && !stopped && d->state == Loading)
        d->state = LoadFailed;
    emit imageLoaded();
}

QPixmap PreviewCompareManager::pixmap() const
{
    return d->pixmap;
}

QSize PreviewCompareManager::size() const
{
    return d->size;
}

int PreviewCompareManager::state() const
{
    return d->state;
}
