/*
 * Turns a path on disk into a reference-counted Image that holds size and metadata, a reduced
 * picture or the full picture. The three public loaders differ in the level they hand to
 * guardedLoad, which runs load and converts foreign exceptions. load checks the path, settles the
 * format, reads the EXIF record, then branches to the raw decoder, the JPEG decoder or Qt, and
 * ends in makeImage. Expected failures come back as null with a filled LoadStatus, exceptional
 * ones as an Exception. Cancellation is polled before the decoding and again after it.
 */
#include "OrvoFramework/Image.h"

#include "OrvoFramework/Exception.h"
#include "OrvoFramework/Exif.h"
#include "OrvoFramework/Logging.h"
#include "OrvoFramework/private/AreaScaler.h"
#include "OrvoFramework/private/JpegDecoder.h"
#include "OrvoFramework/private/Limits.h"
#include "OrvoFramework/private/LoadSupport.h"
#include "OrvoFramework/private/MetaData.h"
#include "OrvoFramework/private/RawDecoder.h"
#include "OrvoFramework/private/StoredOrientation.h"

#include <UtilsDllLumetrav1/FileUtils.h>

#include <libraw/libraw_const.h>

#include <QFileInfo>
#include <QImageReader>

#include <new>

namespace Orvo {

const char* const kImageLoadOptionEXIFData = "ImageLoadOptionEXIFData";
const char* const kImageLoadOptionEXIFMakerNote = "ImageLoadOptionEXIFMakerNote";
const char* const kImageLoadOptionXMPSidecar = "ImageLoadOptionXMPSidecar";
const char* const kImageLoadOptionConvertYToRGB = "ImageLoadOptionConvertYToRGB";
const char* const kImageLoadOptionReducedPreviewSide = "ImageLoadOptionReducedPreviewSide";
const char* const kImageLoadOptionEXIFFromRawHeaders = "ImageLoadOptionEXIFFromRawHeaders";
const char* const kImageLoadOptionFitSide = "ImageLoadOptionFitSide";

void Object::Retain() const
{
    // Relaxed is enough: the caller already holds a reference, so the object cannot go away
    // meanwhile, and nothing else is published by the increment.
    m_references.fetch_add(1, std::memory_order_relaxed);
}

void Object::Release() const
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes what other threads did before their own Release visible to
    // the one that deletes.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int Object::GetRetainCount() const
{
    // A snapshot: another thread may change the count before the caller looks at it, so no
    // decision about ownership can rest on it.
    return m_references.load(std::memory_order_relaxed);
}

bool Image::GetSize(int& width, int& height) const
{
    width = m_width;
    height = m_height;
    return true;
}

// The new object's first reference belongs to the caller. The size is passed apart from the pixels
// because the two differ after a reduced decode.
Image* makeImage(FileFormat format, Image::Level level, int width, int height, QImage pixels,
                 std::shared_ptr<const Exif> exif)
{
    auto* image = new Image();
    image->m_format = format;
    image->m_level = level;
    image->m_width = width;
    image->m_height = height;
    image->m_pixels = std::move(pixels);
    image->m_exif = std::move(exif);
    return image;
}

namespace {

// Reduced decodes keep at least this many pixels on the longer side.
constexpr int kSmallImageSide = 1024;

Image* fail(LoadStatus& status, int code, std::string message)
{
    status.code = code;
    status.message = std::move(message);
    return nullptr;
}

// A code not listed counts as damage, and so would LibRaw's success code 0; ask only after a
// decoder has failed.
int statusForDecoderCode(int code)
{
    switch (code) {
    case LIBRAW_CANCELLED_BY_CALLBACK:
        return LoadStatus::kCancelled;
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG:
        return LoadStatus::kTooLarge;
    case LIBRAW_FILE_UNSUPPORTED:
        return LoadStatus::kUnsupported;
    default:
        return LoadStatus::kDamaged;
    }
}

/// A small load's picture brought within `side` (see kImageLoadOptionFitSide),
/// in 32-bit pixels, which the reduction works in.
QImage fitWithin(const QImage& image, int side)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull() || (pixels.width() <= side && pixels.height() <= side))
        return pixels;
    // With side 256, 6000 by 3000 becomes 256 by 128. A strip of 10000 by 20 would come to a
    // height of 0, which expandedTo raises to 1.
    const QSize size = pixels.size().scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QImage reduced = AreaScaler::reduced(pixels, size);
    if (!reduced.isNull())
        return reduced;
    // The fallback when the area average gives no picture. Should this fail as well, the null
    // image makes load throw std::bad_alloc.
    return pixels.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

/// Images Qt decodes (TIFF, PNG, BMP).
QImage readWithQt(const QString& path, bool small, QSize& fullSize, std::string& error)
{
    QImageReader reader(path);
    // The pixels stay in stored orientation, as Image promises.
    reader.setAutoTransform(false);
    // Asked for before any pixel is decoded, and kept as the file's own size even when the picture
    // is read smaller below.
    fullSize = reader.size();
    if (!fullSize.isValid() || fullSize.isEmpty()) {
        error = reader.errorString().toStdString();
        return QImage();
    }
    // The product is taken in 64 bits, since 70000 by 70000 would overflow an int. Testing before
    // the read spares the allocation for an oversized picture.
    if (qint64(fullSize.width()) * fullSize.height() > kMaxImagePixels) {
        error = "image size out of range";
        return QImage();
    }
    // 4000 by 3000 is read as 1024 by 768; a picture whose longer side is 1024 or less keeps its
    // size.
    if (small && qMax(fullSize.width(), fullSize.height()) > kSmallImageSide)
        reader.setScaledSize(
            fullSize.scaled(kSmallImageSide, kSmallImageSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image)) {
        error = reader.errorString().toStdString();
        return QImage();
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

// Cheap refusals come first, then the metadata, then the pixels. The width and height collected
// here describe the whole picture at each level, while the pixels depend on the level. On success
// the status stays as it was reset.
Image* load(const std::string& path, int requestedFormat, const Dictionary& options, LoadStatus& status,
            Progress* progress, Image::Level level)
{
    // A caller may pass the same status to several loads; an old failure must not survive into
    // this one.
    status = LoadStatus();
    const QString qpath = QString::fromStdString(path);
    const QFileInfo fileInfo(qpath);
    // Comes before the file test, so that such a name gets its own message and not the one for a
    // missing file.
    if (ORVO_Lumetrav1::isUndecodableFileName(qpath))
        return fail(status, LoadStatus::kUnreadable, ORVO_Lumetrav1::undecodableFileNameText().toStdString());
    if (qpath.isEmpty() || !fileInfo.isFile() || fileInfo.size() == 0)
        return fail(status, LoadStatus::kUnreadable, "file missing or empty");
    // A format given by the caller is taken as it is; the path is examined only when none is
    // given.
    const FileFormat format =
        requestedFormat == kFileFormatNone ? GetFileFormatFromPath(path) : FileFormat(requestedFormat);
    if (format == kFileFormatNone)
        return fail(status, LoadStatus::kUnreadable, "unknown file format");

    const bool rawFormat = ImageFormatForFileFormat(format) == kImageFormatRaw;
    const bool wantsExif = LoadSupport::option(options, kImageLoadOptionEXIFData);
    // A raw's preview load opens the decoder once for its headers and the
    // preview; the record then comes from those headers when that is enough.
    const bool previewSession = rawFormat && level == Image::kSmall;
    const bool exifFromHeaders =
        wantsExif && previewSession && LoadSupport::option(options, kImageLoadOptionEXIFFromRawHeaders);
    std::shared_ptr<const Exif> exif;
    if (wantsExif && !exifFromHeaders) {
        auto record = std::make_shared<Exif>();
        LoadStatus exifStatus;
        // The metadata has a status of its own, so a failed reading leaves the load's outcome
        // untouched and just the record empty.
        if (record->Load(path, format, options, exifStatus, nullptr))
            exif = record;
        else
            Log(kLogWarning, "Image", "No metadata read from " + path + ": " + exifStatus.message);
    }

    // Forced to 0 for the other levels, so the option cannot shrink a full load.
    const int fitSide = level == Image::kSmall ? LoadSupport::intOption(options, kImageLoadOptionFitSide) : 0;
    const QImage::Format jpegFormat = fitSide > 0 ? QImage::Format_RGB32 : QImage::Format_RGB888;
    const RawDecoder::CancelTest cancel = LoadSupport::cancelTest(progress);
    if (cancel && cancel(0.0))
        return fail(status, LoadStatus::kCancelled, "cancelled");

    QImage pixels;
    int width = 0, height = 0;
    std::string error;
    switch (ImageFormatForFileFormat(format)) {
    case kImageFormatRaw: {
        RawDecoder::Info info;
        RawDecoder::Decoded decoded;
        // Fills both the preview and the header info from one decoder session; the other levels
        // begin with a probe of the headers.
        if (previewSession) {
            decoded = RawDecoder::decodePreview(
                qpath, cancel, LoadSupport::intOption(options, kImageLoadOptionReducedPreviewSide), &info,
                jpegFormat);
            decoded.image = RawDecoder::toDevelopedAspect(decoded.image, info.width, info.height);
        } else {
            info = RawDecoder::probe(qpath);
        }
        // The order matters: a file that did not open has no size worth testing, and implausible
        // data is refused before a full decode spends time on it.
        if (!info.opened)
            return fail(status, statusForDecoderCode(info.code), info.message);
        if (!info.dataPlausible)
            return fail(status, LoadStatus::kDamaged, info.message);
        width = info.width;
        height = info.height;
        if (level == Image::kFull)
            decoded = RawDecoder::decodeFull(qpath, cancel);
        // An info load decodes nothing, so its null image is no failure here.
        if (level != Image::kInfo) {
            if (decoded.image.isNull())
                return fail(status, statusForDecoderCode(decoded.code), decoded.message);
            pixels = decoded.image;
        }
        if (exifFromHeaders) {
            // As the full reading, which takes the first directory's tag as
            // stored: a photo whose tag names no orientation (0, or above 8)
            // is not turned. The decoder's flip stands only where there is
            // no such tag.
            const int stored = storedTiffOrientation(qpath);
            // A stored 6 replaces the decoder's value with 6, a stored 9 gives 0, and a negative
            // result keeps what the decoder found.
            if (stored >= 0)
                info.orientation = stored <= 8 ? stored : 0;
            MetaData data;
            // When the info yields no metadata the record stays empty and the image loads all the
            // same.
            if (metaDataFromRawInfo(info, format, data))
                exif = makeExif(std::move(data));
        }
        break;
    }
    case kImageFormatJPEG: {
        QImageReader reader(qpath);
        const QSize size = reader.size();
        width = size.width();
        height = size.height();
        if (level == Image::kInfo) {
            if (!size.isValid())
                return fail(status, LoadStatus::kDamaged, reader.errorString().toStdString());
        } else {
            // The size passed is the side a reduced decode works towards; 0 asks for the full
            // picture. The width and height above remain those of the file.
            pixels = JpegDecoder::decode(qpath, level == Image::kSmall ? kSmallImageSide : 0, cancel, error,
                                         jpegFormat);
            // A null picture can mean a cancelled or a damaged one, so the cancel test is asked
            // once more to tell them apart.
            if (pixels.isNull())
                return fail(status, cancel && cancel(1.0) ? LoadStatus::kCancelled : LoadStatus::kDamaged,
                            error);
        }
        break;
    }
    case kImageFormatTIFF:
    case kImageFormatBitmap: {
        QSize size;
        if (level == Image::kInfo) {
            QImageReader reader(qpath);
            size = reader.size();
            if (!size.isValid() || size.isEmpty())
                return fail(status, LoadStatus::kDamaged, reader.errorString().toStdString());
        } else {
            // Sets size to the file's full size, even where the pixels come back reduced.
            pixels = readWithQt(qpath, level == Image::kSmall, size, error);
            if (pixels.isNull())
                return fail(status, LoadStatus::kDamaged, error);
        }
        width = size.width();
        height = size.height();
        break;
    }
    default:
        return fail(status, LoadStatus::kUnsupported, "format not decoded by the framework");
    }
    // Shrinks the pixels of whichever branch ran and leaves width and height alone. The bad_alloc
    // thrown here leaves guardedLoad as kErrorOutOfMemory.
    if (fitSide > 0 && !pixels.isNull()) {
        pixels = fitWithin(pixels, fitSide);
        if (pixels.isNull())
            throw std::bad_alloc();
    }
    // readWithQt takes no cancel test, so a cancellation during a TIFF or bitmap read is noticed
    // here.
    if (cancel && cancel(1.0))
        return fail(status, LoadStatus::kCancelled, "cancelled");
    return makeImage(format, level, width, height, std::move(pixels), std::move(exif));
}

/// Runs a load with the framework's boundary: nothing but an Exception
/// leaves it.
Image* guardedLoad(const std::string& path, int format, const Dictionary& options, LoadStatus& status,
                   Progress* progress, Image::Level level)
{
    // The handlers run from special to general: std::bad_alloc is a std::exception too and would
    // otherwise lose its own error code, and an Exception has to pass with its code and text
    // unchanged.
    try {
        return load(path, format, options, status, progress, level);
    } catch (const std::bad_alloc&) {
        LoadSupport::raise(kErrorOutOfMemory, "out of memory while loading " + path);
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        LoadSupport::raise(kErrorGeneric, std::string("loading ") + path + " failed: " + e.what());
    }
    return nullptr;
}

} // namespace

Image* LoadInfoImage(const std::string& path, int format, const Dictionary& options, LoadStatus& status)
{
    // No progress is passed, as this level decodes no pixels.
    return guardedLoad(path, format, options, status, nullptr, Image::kInfo);
}

Image* LoadSmallImage(const std::string& path, int format, const Dictionary& options, LoadStatus& status,
                      Progress* progress)
{
    return guardedLoad(path, format, options, status, progress, Image::kSmall);
}

Image* LoadFullImage(const std::string& path, int format, const Dictionary& options, LoadStatus& status,
                     Progress* progress)
{
    return guardedLoad(path, format, options, status, progress, Image::kFull);
}

Image* CreateImageFromPixels(const QImage& pixels, int format)
{
    // Becomes a full-level image without an EXIF record. The pixels are brought to 24-bit RGB
    // whatever format they arrive in.
    QImage rgb = pixels.isNull() ? QImage() : pixels.convertToFormat(QImage::Format_RGB888);
    // Read before the call, because the order in which arguments are evaluated is not fixed and
    // rgb may already be moved from.
    const int width = rgb.width(), height = rgb.height();
    return makeImage(FileFormat(format), Image::kFull, width, height, std::move(rgb), nullptr);
}

double FullScaleForImage(const Image* image)
{
    // 0 marks the missing image; pixels are held at developed scale, hence 1.
    return image ? 1.0 : 0.0;
}

} // namespace Orvo
