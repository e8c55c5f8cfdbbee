#pragma once

#include "RiVurezaDizev/modules/correctionEngine/CEPixelData.h"
#include "modules/qvStandalone/FilePreview/DesktopScreen.h"

#include <UtilsDllLumetrav1/RunnableItem.h>

#include <QPixmap>
#include <QScopedPointer>
#include <QSize>
#include <QString>

#include <string>

namespace Orvo {
class Exif;
class Image;
class Progress;
} // namespace Orvo

/// Renders one image file at the engine's full output size on Qt's global
/// thread pool and hands the result to the GUI as a pixmap with its size.
///
/// The loader is not deleted by the pool: it deletes itself on its own
/// thread once its finished() signal was delivered there, so a stop() from
/// the GUI thread never reaches a deleted object. A stop (also on the
/// application's aboutToQuit()) only raises the request; a loader still
/// queued returns at once and a running one aborts its engine work and
/// ends without a result signal.
class BasePreviewLoader : public ORVO_Lumetrav1::CQRunnableItem
{
    Q_OBJECT
public:
    explicit BasePreviewLoader(const QString& path);
    ~BasePreviewLoader() override;

    QString path() const { return m_path; }

signals:
    void loadedOriginal(QPixmap image, QSize imageSize);
    void loadedProcessed(QPixmap image, QSize imageSize, QString imagePath);
    void previewIsUnavailable();

protected:
    const QString m_path;
};

/// The engine render of one file: the "after" image (correction mode 3) or,
/// with a compare path, the "before" image of an original raw (mode 2),
/// which a digitally zoomed original stretches to the processed file's size.
class ImagePreviewLoader : public BasePreviewLoader
{
    Q_OBJECT
public:
    explicit ImagePreviewLoader(const QString& path);
    ImagePreviewLoader(const QString& path, const QString& comparePath);
    ~ImagePreviewLoader() override;

    /// Loads and renders the file; null on any failure or stop. `size`
    /// receives the rendered size.
    QPixmap loadPixmap(QSize* size);
    /// Renders the whole output at scale 0; an empty buffer on failure.
    CEPixelData renderImage(const Orvo::Image& image, Orvo::Progress* progress, QSize* size);

    int correctionMode() const;
    QString comparePath() const;
    bool isOriginal() const;
    /// The display profile the render is made for, taken on the GUI thread.
    const std::string& iccProfilePath() const;

protected:
    bool work() override;

private:
    class Impl;
    QScopedPointer<Impl> d;
};

/// The "before" render of a processed item: its original raw file, fitted
/// to the processed file's size when the original was digitally zoomed.
class OriginalImagePreviewLoader : public ImagePreviewLoader
{
    Q_OBJECT
public:
    OriginalImagePreviewLoader(const QString& originalPath, const QString& processedPath);
};

/// Quarter turns for the engine's output rotation from an EXIF orientation.
int exifOrientationToRotation(const Orvo::Exif* exif);
