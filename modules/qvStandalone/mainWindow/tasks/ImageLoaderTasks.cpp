/*
 * Loads photo thumbnails with two kinds of task, one for the embedded preview and one for the
 * full-resolution render. process() finds the file, answers from the disk cache when the entry
 * still fits it, and otherwise leaves the work to COrvoImageLoaderTask; the onImageComputed()
 * overrides then emit the picture and store it on disk. The file and its modification time are
 * fixed before rendering, so that the signal and the cache entry speak of the same content. The
 * item may vanish while a task waits or runs, which is why the steps keep asking for it.
 */
#include "ImageLoaderTasks.h"

#include "modules/qvStandalone/OrvoKestrelDiskCache.h"

#include "RiVurezaDizev/modules/correctionEngine/CEExifUtils.h"
#include "RiVurezaDizev/modules/correctionEngine/CEParams.h"
#include "RiVurezaDizev/modules/correctionEngine/CESupportedFileFormat.h"

#include <OrvoFramework/Image.h>
#include <UtilsDllLumetrav1/Assert.h>

#include <QVariant>

namespace {

const char* const kSourceFile = "modules/qvStandalone/mainWindow/tasks/ImageLoaderTasks";
constexpr int kNoItemLine = 36;
constexpr int kNoPixelsLine = 244;
constexpr int kCachedPreviewLine = 260;
constexpr int kNoImageLine = 299;

// process() knows a preview task by this priority alone. One queued with another priority would be
// treated as a full-resolution task and turn down the cached embedded previews.
constexpr int kExifPriority = 900;
constexpr int kJpegFileType = 0;
// Bound of a thumbnail when the disk cache cannot tell (it is closed).
constexpr int kDefaultBoundSize = 700;

QString keyOf(const QWeakPointer<CAbstractFileItem>& item)
{
    // Held strongly so that the item cannot go away between the test and the call.
    const QSharedPointer<CAbstractFileItem> strong = item.toStrongRef();
    return strong ? strong->itemKey() : QString();
}

} // namespace

int thumbnailBound()
{
    const int bound = COrvoKestrelDiskCache::instance()->boundSize();
    return bound > 0 ? bound : kDefaultBoundSize;
}

// Fills the outputs step by step, so they mean something only after true. Even then the image may
// be null and the stored time may differ from the file's; the caller has to check both.
bool readCachedThumbnail(DiskCache::CQImageDiskCache* cache, const QFileInfo& source, CachedImageInfo& info,
                         QImage& image, QDateTime& sourceModified)
{
    if (!cache || cache->isOutdated(source))
        return false;
    // fromVariant() answers a default for data it cannot convert, so foreign data has to be turned
    // away before it.
    const QVariant userData = cache->userData(source);
    if (userData.userType() != qMetaTypeId<CachedImageInfo>() && !userData.canConvert<CachedImageInfo>())
        return false;
    info = CachedImageInfo::fromVariant(userData);
    // A file rewritten with its time put back differs here. An entry that
    // does not know these (the earlier version stored it) may show content
    // the file no longer has: it is made again, once.
    if (info.sourceSize != source.size() ||
        info.sourceChangeTime != source.metadataChangeTime().toMSecsSinceEpoch())
        return false;
    // The picture is read last, once the entry's details are known to fit the file.
    image = cache->read(source);
    sourceModified = cache->sourceModified(source);
    return true;
}

// An item that is already gone gives an empty task key.
CImageLoaderTask::CImageLoaderTask(const QWeakPointer<CAbstractFileItem>& item)
    : COrvoImageLoaderTask(keyOf(item), Orvo::Dictionary()), m_item(item.toStrongRef())
{
    ORVO_ASSERT(!m_item.isNull(), kSourceFile, kNoItemLine, "");
}

CImageLoaderTask::~CImageLoaderTask() = default;

// Answers the file fixed by process() once there is one; until then each call looks it up again.
// The lookup also sets m_fileType, which stays -1 without a file item, an existing file or a known
// type, so call this before relying on the type.
QFileInfo CImageLoaderTask::fileInfo()
{
    if (!m_file.filePath().isEmpty())
        return m_file;
    m_fileType = -1;
    const QSharedPointer<CAbstractFileItem> strong = item();
    const auto* fileItem = dynamic_cast<const CFileItem*>(strong.data());
    if (!fileItem)
        return QFileInfo();
    const QFileInfo fi = fileItem->firstExistingFile(true);
    if (!fi.filePath().isEmpty())
        m_fileType = fileTypeOf(fi);
    return m_fileType != -1 ? fi : QFileInfo();
}

// Depends on the type found by fileInfo(): a JPEG is loaded with the report flag alone, while
// other types get the output check as well.
ImageLoadFlags CImageLoaderTask::loadFlags() const
{
    return m_fileType == kJpegFileType ? kLoadFlagReport : (kLoadFlagReport | kLoadFlagCheckOutput);
}

void CImageLoaderTask::process(CProcessEngineJob* job, Orvo::Progress* progress)
{
    if (!item())
        return;
    const QFileInfo fi = fileInfo();
    if (m_fileType == -1) {
        onLoadError(!fi.isReadable(), QStringLiteral("unsupported image format"));
        return;
    }
    // Tried before the file is fixed, as a hit needs no render.
    if (tryDiskCache(fi, priority() == kExifPriority))
        return;
    // The file may be replaced, or its processed output appear, while it
    // renders: the picture belongs to the file as it was read here.
    m_file = fi;
    m_fileModified = fi.lastModified();
    COrvoImageLoaderTask::process(job, progress);
}

// The connections are made by name, so the receiver must have slots with these exact signatures; a
// mismatch shows only at run time. Calling this twice for one receiver would deliver each signal
// twice.
void CImageLoaderTask::connectToReceiver(QObject* receiver)
{
    if (!receiver || !item())
        return;
    connect(this, SIGNAL(imageLoadFatalError(QFileInfo, QString, QString)), receiver,
            SLOT(onImageLoadFatalError(QFileInfo, QString, QString)));
    connect(this, SIGNAL(loadingCancelled(QFileInfo, QString)), receiver,
            SLOT(onLoadingCancelled(QFileInfo, QString)));
    // Preview tasks need this one too: they may find a full-resolution render in the disk cache
    // and report it as such.
    connect(this, SIGNAL(hiResImageLoaded(CImageLoaderResult)), receiver,
            SLOT(onHiResImageLoaded(CImageLoaderResult)));
}

void CImageLoaderTask::reportError(bool cancelled, int code)
{
    if (!item())
        return;
    // A cancellation has its own signal and carries no code, so the receiver can tell a withdrawn
    // load from a failed one.
    if (cancelled)
        emit loadingCancelled(fileInfo(), taskId());
    else
        emit imageLoadFatalError(fileInfo(), QStringLiteral("Processing error code: %1").arg(code), taskId());
}

void CImageLoaderTask::onLoadError(bool unreadable, const QString& message)
{
    if (item())
        emit imageLoadFatalError(fileInfo(), message, taskId());
    // The base class is told even when the item is gone; only the signal depends on it.
    COrvoImageLoaderTask::onLoadError(unreadable, message);
}

// True means the load is finished and its signal sent; false leaves the caller to render. A
// preview task takes either kind of cached picture, a full-resolution task only a render.
bool CImageLoaderTask::tryDiskCache(const QFileInfo& fi, bool exifTask)
{
    CachedImageInfo info;
    QImage image;
    QDateTime stored;
    if (!readCachedThumbnail(COrvoKestrelDiskCache::instance(), fi, info, image, stored))
        return false;
    // A full-resolution task accepts only full-resolution renders.
    if (image.isNull() || stored != fi.lastModified() || (!exifTask && info.fromExifThumbnail))
        return false;
    const CImageLoaderResult result(fi, image, stored, taskId());
    // Only full-resolution renders know their output size. It is set before the signal, so a
    // receiver finds it on the item.
    if (!info.fromExifThumbnail)
        setLoadedImageSize(info.fullSize);
    onCachedImageLoaded(result, info.fromExifThumbnail);
    return true;
}

// Relies on the modification time process() took before the render. Nothing is stored without a
// picture or an item, or when the cache is closed or read-only.
void CImageLoaderTask::storeInDiskCache(const QImage& image, const QFileInfo& fi, bool fromExifThumbnail,
                                        const QSize& fullSize)
{
    const QSharedPointer<CAbstractFileItem> strong = item();
    if (image.isNull() || !strong)
        return;
    COrvoKestrelDiskCache* cache = COrvoKestrelDiskCache::instance();
    if (!cache->isOpen() || cache->isReadOnly())
        return;
    // A file changed during the render is rendered again on its next load.
    if (QFileInfo(fi.filePath()).lastModified() != m_fileModified)
        return;
    cache->remove(fi);
    // `fi` keeps what it read before the file was opened.
    const CachedImageInfo info{fromExifThumbnail, fullSize, fi.size(),
                               fi.metadataChangeTime().toMSecsSinceEpoch()};
    // The item is marked only after a successful write, so a failed one leaves no claim that the
    // file is cached.
    if (cache->write(image, fi, QVariant::fromValue(info)))
        strong->setAttribute(faDiskCachedFile, QVariant::fromValue(fi), false);
}

// A negative side means the size is not known and stores an empty value in place of an earlier
// one.
void CImageLoaderTask::setLoadedImageSize(const QSize& size)
{
    if (const QSharedPointer<CAbstractFileItem> strong = item())
        strong->setAttribute(faLoadedImageSize,
                             size.width() < 0 || size.height() < 0 ? QVariant() : QVariant(size), false);
}

CHiResImageLoaderTask::CHiResImageLoaderTask(const QWeakPointer<CAbstractFileItem>& item)
    : CImageLoaderTask(item)
{
}

Orvo::Dictionary CHiResImageLoaderTask::buildParameters(const Orvo::Dictionary& baseParameters)
{
    const QSharedPointer<COrvoImageWrapper> loaded = wrapper();
    if (!loaded || !CeUtils::hasDigitalZoom(loaded->image()))
        return baseParameters;
    // A digitally zoomed photo shows only the zoomed part, as the camera did.
    Orvo::Dictionary parameters = baseParameters;
    parameters.SetValueForKey(CEParams::kCropAuto.stdString(), true);
    // baseParameters() switches cropping on only when the disk cache gives a bound, so it is done
    // here as well.
    parameters.SetValueForKey(CEParams::kCropActive.stdString(), true);
    parameters.SetValueForKey(CEParams::kKeystoningKeepOriginalSize.stdString(), false);
    return parameters;
}

Orvo::Dictionary CHiResImageLoaderTask::baseParameters()
{
    Orvo::Dictionary parameters = COrvoImageLoaderTask::baseParameters();
    parameters.SetValueForKey(CEParams::kNoiseActive.stdString(), false);
    COrvoKestrelDiskCache* cache = COrvoKestrelDiskCache::instance();
    // A closed cache gives no bound, and the output size then stays as the base class set it; the
    // default of thumbnailBound() is not used here.
    const int bound = cache->isOpen() ? cache->boundSize() : 0;
    if (bound != 0) {
        parameters.SetValueForKey(CEParams::kCropActive.stdString(), true);
        parameters.SetValueForKey(CEParams::kCropRatio.stdString(), 0);
        parameters.SetValueForKey(CEParams::kOutputSize.stdString(), bound);
        parameters.SetValueForKey(CEParams::kOutputSizeUnit.stdString(), std::string("px"));
        parameters.SetValueForKey(CEParams::kOutputInterpolation.stdString(), std::string("Bilinear"));
    }
    return parameters;
}

int CHiResImageLoaderTask::computeTarget(IOrvoAgentProvider* provider, Orvo::Target* target,
                                         Orvo::Progress* progress)
{
    const QSharedPointer<COrvoImageWrapper> loaded = wrapper();
    // The scale comes from the loaded image and has to be set before the base class computes.
    // Without an image it is 0, and the base class is still called to give the return code.
    if (loaded) {
        setScale(int(Orvo::FullScaleForImage(loaded->image())));
    } else {
        ORVO_ASSERT(false, kSourceFile, kNoImageLine, "");
        setScale(0);
    }
    return COrvoImageLoaderTask::computeTarget(provider, target, progress);
}

void CHiResImageLoaderTask::onImageComputed(const CEPixelData& pixels, int fullWidth, int fullHeight)
{
    if (!item())
        return;
    if (pixels.isNull()) {
        ORVO_ASSERT(false, kSourceFile, kNoPixelsLine, "");
        return;
    }
    const QImage image = pixels.toImage();
    // This is the size of the full output, not of the picture at hand, which may have been bounded
    // by baseParameters().
    m_fullSize = QSize(fullWidth, fullHeight);
    setLoadedImageSize(m_fullSize);
    const QFileInfo fi = fileInfo();
    // Sent before the disk write, so the receiver does not wait for the picture to be encoded.
    emit hiResImageLoaded(CImageLoaderResult(fi, image, fileModified(), taskId()));
    storeInDiskCache(image, fi, false, m_fullSize);
}

void CHiResImageLoaderTask::onCachedImageLoaded(const CImageLoaderResult& result, bool fromExifThumbnail)
{
    // tryDiskCache() lets a preview through only for a task at the preview priority, so this is
    // met only when a full-resolution task was queued with it.
    if (fromExifThumbnail) {
        ORVO_ASSERT(false, kSourceFile, kCachedPreviewLine,
                    "logic error: hi_res tasks doesn't support of low_res cached images");
        return;
    }
    emit hiResImageLoaded(result);
}

CExifImageLoaderTask::CExifImageLoaderTask(const QWeakPointer<CAbstractFileItem>& item)
    : CImageLoaderTask(item)
{
}

int CExifImageLoaderTask::reducedPreviewSide() const
{
    return thumbnailBound();
}

void CExifImageLoaderTask::connectToReceiver(QObject* receiver)
{
    if (!receiver || !item())
        return;
    CImageLoaderTask::connectToReceiver(receiver);
    connect(this, SIGNAL(exifImageLoaded(CImageLoaderResult)), receiver,
            SLOT(onExifImageLoaded(CImageLoaderResult)));
}

void CExifImageLoaderTask::onImageComputed(const CEPixelData& pixels, int, int)
{
    if (!item() || pixels.isNull())
        return;
    QImage image = pixels.image();
    // The rendered preview is opaque: as RGB32 (the same bytes) it is what a
    // disk-cache read gives, and the cache encodes it without a converted copy.
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    // Previews can be far larger than a thumbnail; kept whole they would
    // crowd the memory cache out after a few photos.
    const int bound = thumbnailBound();
    // The longer side comes down to the bound and the shape is kept: with a bound of 700, 1600 x
    // 1200 becomes 700 x 525. Smaller previews are not enlarged.
    if (image.width() > bound || image.height() > bound)
        image = image.scaled(bound, bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QFileInfo fi = fileInfo();
    emit exifImageLoaded(CImageLoaderResult(fi, image, fileModified(), taskId()));
    storeInDiskCache(image, fi, true, QSize(-1, -1));
}

void CExifImageLoaderTask::onLoadError(bool unreadable, const QString& message)
{
    if (!item())
        return;
    // Comes before the type is tested, because the lookup is what sets it.
    const QFileInfo fi = fileInfo();
    if (fileType() == -1 || unreadable) {
        CImageLoaderTask::onLoadError(unreadable, message);
        return;
    }
    // The file is readable but carries no usable preview: the item moves on
    // to its full-resolution render.
    emit exifImageLoaded(CImageLoaderResult(fi, QImage(), fi.lastModified(), taskId()));
}

void CExifImageLoaderTask::onCachedImageLoaded(const CImageLoaderResult& result, bool fromExifThumbnail)
{
    // The signal follows what was found and not what was asked for, so a cached render is not
    // taken for a mere preview.
    if (fromExifThumbnail)
        emit exifImageLoaded(result);
    else
        emit hiResImageLoaded(result);
}
