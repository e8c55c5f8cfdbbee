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
    /// Serial number of the loader working for the current index (0: none).
    /// Loaders delete themselves when done and a new one may get the same
    /// address while the old one's last signals are still queued, so their
    /// signals are matched by serial, never by sender address.
    quint64 loader = 0;
    quint64 lastSerial = 0;
    /// The running render was told to stop; until it says so, it still
    /// counts as loading.
    bool stopping = false;
};

PreviewCompareManager::PreviewCompareManager() : QObject(nullptr), d(new Private)
{
    connect(this, &PreviewCompareManager::cancelLoading, this, [this] { d->stopping = d->state == Loading; });
}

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
    d->loader = 0;
    d->stopping = false;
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
    // A render told to stop whose end has not come yet is replaced: its
    // end would leave nothing loading once the pane asked again.
    if (d->state == Loading && !d->stopping)
        return true;
    if (d->state != NotLoaded && d->state != Loading)
        return false;
    const QString processedPath = d->index.data(ProcessedPathRole).toString();
    auto* loader = new OriginalImagePreviewLoader(original, processedPath);
    const quint64 serial = ++d->lastSerial;
    connect(this, &PreviewCompareManager::cancelLoading, loader, &ORVO_Lumetrav1::CQRunnableItem::stop);
    connect(loader, &BasePreviewLoader::loadedOriginal, this, [this, serial](QPixmap pix, QSize size) {
        if (serial == d->loader)
            applyImage(pix, size);
    });
    connect(loader, &BasePreviewLoader::previewIsUnavailable, this, [this, serial] {
        if (serial == d->loader && d->state == Loading)
            d->state = LoadFailed;
    });
    connect(loader, &ORVO_Lumetrav1::CQRunnableItem::finished, this, [this, serial](bool ok, bool stopped) {
        if (serial != d->loader)
            return;
        d->loader = 0;
        // A render stopped with its pane (the window minimised, the photo
        // gone) is started again when the pane next shows the photo.
        if (stopped && d->state == Loading)
            d->state = NotLoaded;
        else if (!ok && d->state == Loading)
            d->state = LoadFailed;
        emit imageLoaded();
    });
    d->loader = serial;
    d->stopping = false;
    QThreadPool::globalInstance()->start(loader, 1);
    d->state = Loading;
    return true;
}

void PreviewCompareManager::onImageLoaded(QPixmap pix, QSize size)
{
    // The manager's own loaders report through their serial; a picture from
    // any other loader belongs to another photo.
    if (qobject_cast<BasePreviewLoader*>(sender()))
        return;
    applyImage(pix, size);
}

void PreviewCompareManager::applyImage(const QPixmap& pix, const QSize& size)
{
    d->pixmap = pix;
    d->size = size;
    d->state = Loaded;
    emit currentCompareDataChanged(pix, size);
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
