/*
 * Loads an image file, renders it with the correction engine and emits the result as a pixmap. The
 * constructor runs on the GUI thread and fixes the settings in Impl; work() then runs on a pool
 * thread and goes through loadPixmap() to renderImage(). A stop request is seen through
 * Impl::Test(), asked between the steps here and handed to the engine with the progress object.
 * Failures travel upward as a null buffer or pixmap, and work() alone turns the outcome into a
 * signal.
 */
#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"

#include "RiVurezaDizev/modules/correctionEngine/CEExifUtils.h"
#include "RiVurezaDizev/modules/correctionEngine/CEParams.h"
#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exception.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/PixelData.h>
#include <OrvoFramework/Progress.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QCoreApplication>
#include <QFile>

#include <memory>

namespace {

constexpr const char* kSource = "ImagePreviewLoader.cpp";
constexpr int kDigitalZoomLine = 173;

constexpr int kAfterMode = 3;
constexpr int kBeforeMode = 2;
/// Neither re-detects a known format nor logs load failures.
constexpr ImageLoadFlags kPreviewLoadFlags = 4;
constexpr ImageLoadKind kPreviewLoadKind = kLoadKindFullDefault;
constexpr unsigned kFullScale = 0;
constexpr int kSampleType = 1;

/// The display profile renders are made for. Asked on the GUI thread, where
/// the desktop's screen may be looked at.
std::string displayProfilePath()
{
    return screenIccProfilePath(desktopScreenWindowHandle());
}

} // namespace

BasePreviewLoader::BasePreviewLoader(const QString& path)
    : ORVO_Lumetrav1::CQRunnableItem(true, nullptr), m_path(path)
{
    // The deleteLater() below is the one deletion of this object. If the pool deleted it after
    // run() as well, it would be freed twice.
    setAutoDelete(false);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CQRunnableItem::stop);
    // Queued to this object's thread, after the receivers of finished().
    connect(this, &CQRunnableItem::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
}

BasePreviewLoader::~BasePreviewLoader()
{
    // finished() is emitted just before run() returns; let it return.
    waitFinishBlocking();
}

/// The loader's render settings and its cancel test for the engine.
class ImagePreviewLoader::Impl : public Testable
{
public:
    // Built in the loader's constructor, so the display profile is looked up on the thread that
    // creates the loader, which has to be the GUI thread.
    Impl(int mode, const QString& compare, bool original, ImagePreviewLoader* owner)
        : correctionMode(mode), comparePath(compare), isOriginal(original), loader(owner),
          iccProfilePath(displayProfilePath())
    {
    }

    // Called on the pool thread while stop() may come from the GUI thread. True makes the current
    // step give up.
    bool Test() override { return loader->stopRequired(); }

    // The settings are const, so the pool thread can read them without a lock while the GUI thread
    // uses the accessors.
    const int correctionMode;
    const QString comparePath;
    const bool isOriginal;
    ImagePreviewLoader* const loader;
    const std::string iccProfilePath;
};

ImagePreviewLoader::ImagePreviewLoader(const QString& path)
    : BasePreviewLoader(path), d(new Impl(kAfterMode, QString(), false, this))
{
}

// The compare path names the file whose size a digitally zoomed original is stretched to; it is
// not rendered itself. The original flag makes work() emit loadedOriginal().
ImagePreviewLoader::ImagePreviewLoader(const QString& path, const QString& comparePath)
    : BasePreviewLoader(path), d(new Impl(kBeforeMode, comparePath, true, this))
{
}

// The wait in the base destructor would come too late for this class, because the member d is
// destroyed before the base destructor runs.
ImagePreviewLoader::~ImagePreviewLoader()
{
    // The Impl is the engine's cancel test: it must outlive the run.
    waitFinishBlocking();
}

int ImagePreviewLoader::correctionMode() const
{
    return d->correctionMode;
}

QString ImagePreviewLoader::comparePath() const
{
    return d->comparePath;
}

bool ImagePreviewLoader::isOriginal() const
{
    return d->isOriginal;
}

const std::string& ImagePreviewLoader::iccProfilePath() const
{
    return d->iccProfilePath;
}

// Emits exactly one result signal unless stopped: the picture with a return of true, or
// previewIsUnavailable() with false. After a stop it returns false without a result signal.
bool ImagePreviewLoader::work()
{
    if (stopRequired())
        return false;
    QSize size(-1, -1);
    QPixmap pixmap;
    try {
        pixmap = loadPixmap(&size);
    } catch (const std::exception& e) {
        // A failure of this one render: the pane learns the preview is unavailable.
        ORVO_LOG('E', "Preview of " << m_path << " failed: " << e.what());
        qWarning("Preview of %s failed: %s", qPrintable(m_path), e.what());
        pixmap = QPixmap();
    }
    // Asked again before the pixmap is looked at, because a stopped render also gives a null
    // pixmap and would otherwise be reported as an unavailable preview.
    if (stopRequired())
        return false;
    if (pixmap.isNull()) {
        emit previewIsUnavailable();
        return false;
    }
    if (d->isOriginal)
        emit loadedOriginal(pixmap, size);
    else
        emit loadedProcessed(pixmap, size, m_path);
    return true;
}

QPixmap ImagePreviewLoader::loadPixmap(QSize* size)
{
    if (m_path.isEmpty())
        return QPixmap();
    Orvo::Progress progress(d.data());
    const CEString path(m_path);

    std::unique_ptr<COrvoImageWrapper> wrapper;
    if (checkImageSupported(path, false)) {
        int fileFormat = -1;
        Orvo::Image* image =
            loadEngineImage(path, kPreviewLoadFlags, kPreviewLoadKind, &progress, fileFormat);
        if (image) {
            // An accepted image is handed over to the wrapper. A refused one gets no wrapper, so
            // its reference has to be released here.
            if (checkImageProcessable(image, kPreviewLoadKind, fileFormat, false, false))
                wrapper.reset(new COrvoImageWrapper(image, m_path, fileFormat));
            else
                image->Release();
        }
    }
    // A missing wrapper stands for each earlier failure alike: a type not supported, a file that
    // did not load, or an image that cannot be processed.
    if (!wrapper || d->Test())
        return QPixmap();

    QPixmap pixmap;
    const CEPixelData pixels = renderImage(*wrapper->image(), &progress, size);
    if (!pixels.isNull() && !pixels.pixelData()->IsInvalid()) {
        pixmap = QPixmap::fromImage(pixels.toImage());
        if (!pixmap.isNull()) {
            const std::shared_ptr<const Orvo::Exif> exif = wrapper->exif();
            // A zoomed original rendered at 6000 x 4000 whose processed file records 4000 x 3000
            // becomes a 4000 x 3000 pixmap, so both pictures can be compared at one size. The
            // aspect ratio may change in this step.
            if (isDigitallyZoomed(exif, nullptr) && QFile::exists(d->comparePath)) {
                // Zero means the size is not known, which is also the outcome when the EXIF data
                // cannot be read. The pixmap then keeps its rendered size.
                unsigned width = 0, height = 0;
                if (const std::shared_ptr<const Orvo::Exif> compareExif = loadExif(d->comparePath, true)) {
                    width = compareExif->GetValue(Orvo::Exif::kMetaDataExifImageWidthKey).AsUInt();
                    height = compareExif->GetValue(Orvo::Exif::kMetaDataExifImageHeightKey).AsUInt();
                }
                if (width > 0 && height > 0) {
                    pixmap = pixmap.scaled(int(width), int(height), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
                    // Replaces the size stored by renderImage(), so that the reported size still
                    // matches the pixmap after scaling.
                    if (size)
                        *size = QSize(int(width), int(height));
                } else {
                    ORVO_ASSERT(false, kSource, kDigitalZoomLine,
                                "wrong conditions for generation of digital zoom cropped RAW image");
                }
            }
        }
    }
    return pixmap;
}

CEPixelData ImagePreviewLoader::renderImage(const Orvo::Image& image, Orvo::Progress* progress, QSize* size)
{
    CEPixelData result;
    if (d->Test())
        return result;
    // Only the framework's own exceptions are handled here. A std::exception passes through
    // loadPixmap() and is caught in work().
    try {
        Orvo::Agent agent(const_cast<Orvo::Image*>(&image));
        const std::shared_ptr<const Orvo::Exif> exif = image.GetExif();
        Orvo::Dictionary parameters;
        // The turn is taken from the EXIF data of the image being rendered; without such data it
        // is 0.
        parameters.SetValueForKey(CEParams::kOutputRotation.stdString(),
                                  exifOrientationToRotation(exif.get()));
        parameters.SetValueForKey(CEParams::kOutputICCProfile.stdString(), d->iccProfilePath);
        parameters.SetValueForKey(CEParams::kCropAuto.stdString(), true);
        parameters.SetValueForKey(CEParams::kCropActive.stdString(), true);
        parameters.SetValueForKey(CEParams::kKeystoningKeepOriginalSize.stdString(), false);

        Orvo::Target* target = agent.AddTarget(unsigned(d->correctionMode), parameters, nullptr);
        if (!target)
            return result;
        int width = 0, height = 0;
        // The output size must be known before the buffer can be made. Both engine calls have to
        // use the same scale, or the buffer would not fit the picture.
        if (!d->Test() && target->ComputeScaledOutputSize(kFullScale, width, height) && !d->Test()) {
            // Stored before the render, so it may be set even when the render fails. Callers must
            // judge success by the returned buffer, not by the size.
            if (size)
                *size = QSize(width, height);
            CEPixelData buffer(width, height, kSampleType, kPixelFormatScreenDefault);
            // The buffer becomes the result only after the engine reports success and no stop has
            // come in, so a half-filled picture is never returned.
            if (!buffer.isNull() && !buffer.pixelData()->IsInvalid() && !d->Test() &&
                target->ComputeScaledOutputImage(kFullScale, *buffer.pixelData(), progress) && !d->Test())
                result = buffer;
        }
        // Failed and stopped renders get here too, since no step above returns once the target
        // exists.
        agent.RemoveTarget(target->GetName());
    } catch (const Orvo::Exception& e) {
        // Framework failures (memory) end this one render; nothing leaves the pool thread.
        ORVO_LOG('D', "exception of Orvo framework (" << e.GetName() << ") occurred: " << e.GetDescription()
                                                      << " ");
        // An exception thrown while the target is being removed comes after the result was filled,
        // so the result is emptied again.
        result = CEPixelData();
    }
    return result;
}

// The processed path goes in as the compare path, which selects the "before" mode and the
// stretching to the processed file's size.
OriginalImagePreviewLoader::OriginalImagePreviewLoader(const QString& originalPath,
                                                       const QString& processedPath)
    : ImagePreviewLoader(originalPath, processedPath)
{
}

int exifOrientationToRotation(const Orvo::Exif* exif)
{
    if (!exif)
        return 0;
    // The shared table reports orientations outside 1 to 8 as faults; here
    // such a value just means no turn.
    const unsigned orientation = exif->GetValue(Orvo::Exif::kMetaDataOrientationKey).AsUInt();
    if (orientation > 8)
        return 0;
    // Wraps the borrowed pointer for a function that wants a shared one. The empty deleter leaves
    // the object to its owner, so this wrapper must not be kept beyond the call.
    const std::shared_ptr<const Orvo::Exif> unowned(exif, [](const Orvo::Exif*) {});
    return CeUtils::exifOrientationToQuarterTurns(unowned);
}
