#pragma once

#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"

#include <QDateTime>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <memory>
#include <string>

namespace Orvo {
class Dictionary;
class Exif;
class Image;
class Progress;
} // namespace Orvo

/// How an image is loaded: which option set and which framework call.
using ImageLoadKind = int;
enum : ImageLoadKind
{
    kLoadKindExifInfo = 0,
    kLoadKindInfo = 1,
    kLoadKindSmall = 2,
    kLoadKindFull = 3,
    kLoadKindFullExifOnly = 4,
    kLoadKindFullDefault = 5,
};

/// Bits given to the load functions.
using ImageLoadFlags = int;
enum : ImageLoadFlags
{
    kLoadFlagReport = 1,       ///< log the reason of every failure
    kLoadFlagDetectFormat = 2, ///< ask the framework for the format even when one is given
    kLoadFlagCheckSupport = 4, ///< ask the engine before loading
    kLoadFlagCheckOutput = 8,  ///< check the processed output's size (full loads)
};

/// One loaded framework image with its format, raw kind, size and path,
/// shared between the engine worker and the preview loaders.
class COrvoImageWrapper : public QObject
{
    Q_OBJECT
public:
    /// Takes over one reference of `image`.
    COrvoImageWrapper(Orvo::Image* image, const QString& path, int fileFormat);
    ~COrvoImageWrapper() override;

    Orvo::Image* image() const { return m_image; }
    int fileFormat() const { return m_fileFormat; }
    int rawKind() const { return m_rawKind; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    QString path() const;
    /// The replacement EXIF when one is set, else the image's own.
    std::shared_ptr<const Orvo::Exif> exif() const;
    /// EXIF orientation as clockwise quarter turns.
    int rotation() const;

signals:
    void beginChangeExif();
    void endChangeExif();

private:
    struct ReplacementExif
    {
        std::shared_ptr<const Orvo::Exif> exif;
        QString text;
    };

    Orvo::Image* m_image = nullptr;
    int m_fileFormat = -1;
    int m_rawKind = 0;
    int m_width = 0;
    int m_height = 0;
    mutable QReadWriteLock m_pathLock{QReadWriteLock::Recursive};
    QString m_path;
    mutable QReadWriteLock m_exifLock{QReadWriteLock::Recursive};
    ReplacementExif* m_replacementExif = nullptr;
};

/// Loads `path` and wraps it; null with `errorText` (when given) set to a
/// text for display on failure. The caller owns the result.
/// `reducedPreviewSide` > 0 makes a small load a thumbnail's load: a raw's
/// embedded preview is decoded reduced, as long as its longer side still
/// reaches that many pixels, the picture comes out fitted within that side,
/// and a raw's EXIF is only what its headers give.
COrvoImageWrapper* createImageWrapper(const QString& path, ImageLoadFlags flags, ImageLoadKind kind,
                                      int fileFormat, Orvo::Progress* progress, QString* errorText = nullptr,
                                      int reducedPreviewSide = 0);
/// The framework load of `kind`; one reference for the caller, or null.
/// `fileFormat` is detected when -1 (or when flags ask) and handed back.
Orvo::Image* loadEngineImage(const CEString& path, ImageLoadFlags flags, ImageLoadKind kind,
                             Orvo::Progress* progress, int& fileFormat, int reducedPreviewSide = 0);
bool checkImageSupported(const CEString& path, bool report);
/// True when the image is large enough to process (32 by 32 at least).
bool checkImageProcessable(Orvo::Image* image, ImageLoadKind kind, int fileFormat, bool checkOutput,
                           bool report);
QString unsupportedReasonText(int code);
const Orvo::Dictionary& imageLoadOptions(ImageLoadKind kind);
/// The file's EXIF record (`full` asks for maker notes and sidecar too);
/// empty when nothing was read.
std::shared_ptr<const Orvo::Exif> loadExif(const QString& path, bool full);
/// The capture date: the first valid of the original, digitised and
/// modification dates.
QDateTime exifDateTime(const std::shared_ptr<const Orvo::Exif>& exif);
QDateTime exifDateTimeForKey(const std::shared_ptr<const Orvo::Exif>& exif, const std::string& key);
QString unsupportedCameraMessage();
