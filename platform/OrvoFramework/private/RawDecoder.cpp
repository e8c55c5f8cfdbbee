#include "OrvoFramework/private/RawDecoder.h"

#include "OrvoFramework/ClassicLocale.h"
#include "OrvoFramework/Exif.h"
#include "OrvoFramework/GuardedLibRaw.h"
#include "OrvoFramework/GuardedRawStream.h"
#include "OrvoFramework/RawDataCheck.h"
#include "OrvoFramework/RawOrientation.h"
#include "OrvoFramework/RawWhiteLevel.h"
#include "OrvoFramework/private/FileMemo.h"
#include "OrvoFramework/private/JpegDecoder.h"
#include "OrvoFramework/private/Limits.h"
#include "OrvoFramework/private/MetaData.h"
#include "OrvoFramework/private/RawFileStream.h"

#include <libraw/libraw.h>

#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace Orvo {
namespace RawDecoder {
namespace {

struct Session
{
    /// What the decoder reads from; it outlives the decoder.
    std::unique_ptr<LibRaw_abstract_datastream> stream;
    std::unique_ptr<GuardedLibRaw> raw;
    int dataErrors = 0;
    CancelTest cancel;
};

void onDataError(void* data, const char*, const int)
{
    static_cast<Session*>(data)->dataErrors++;
}

int onProgress(void* data, enum LibRaw_progress, int iteration, int expected)
{
    auto* session = static_cast<Session*>(data);
    if (!session->cancel)
        return 0;
    const double fraction = expected > 0 ? double(iteration) / expected : 0.0;
    return session->cancel(fraction) ? 1 : 0;
}

std::string describe(int code)
{
    return libraw_strerror(code);
}

/// Where a session reads the file from.
enum class Source
{
    File,   ///< the decoder's own file stream
    Blocks, ///< positioned reads of the parts it asks for (RawFileStream)
};

/// Opens the file in a fresh heap-allocated decoder with bounded memory and
/// the decoder's own rotation switched off (the output rotation applies it).
/// `mapped` (`mappedSize` bytes, the whole file) is read instead when given.
std::unique_ptr<Session> open(const QString& path, int& code, const unsigned char* mapped = nullptr,
                              std::size_t mappedSize = 0, Source source = Source::File)
{
    auto session = std::make_unique<Session>();
    session->raw.reset(new (std::nothrow) GuardedLibRaw(LIBRAW_OPTIONS_NONE));
    if (!session->raw) {
        code = LIBRAW_UNSUFFICIENT_MEMORY;
        return nullptr;
    }
    LibRaw& raw = *session->raw;
    raw.set_dataerror_handler(onDataError, session.get());
    raw.set_progress_handler(onProgress, session.get());
    raw.imgdata.params.max_raw_memory_mb = kMaxRawMemoryMb;
    raw.imgdata.params.user_flip = 0;
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.output_bps = 8;
    // Renders are sRGB, and the saver's JPEG outputs carry the sRGB curve:
    // LibRaw's own default (BT.709) is darker in the shadows, so an original
    // compared with its processed JPEG looked a quarter darker than it is.
    raw.imgdata.params.gamm[0] = 1 / 2.4;
    raw.imgdata.params.gamm[1] = 12.92;
    const QByteArray name = path.toUtf8();
    try {
        // The decoder only reads from the buffer it is given.
        if (mapped)
            session->stream =
                std::make_unique<GuardedBufferStream>(const_cast<unsigned char*>(mapped), mappedSize);
        else if (source == Source::Blocks)
            session->stream = std::make_unique<GuardedRawStream<RawFileStream>>(name.toStdString());
        else
            session->stream = std::make_unique<GuardedFileStream>(name.constData());
        code = session->stream->valid() ? raw.open_datastream(session->stream.get()) : LIBRAW_IO_ERROR;
    } catch (...) {
        code = LIBRAW_UNSPECIFIED_ERROR;
    }
    if (code != LIBRAW_SUCCESS)
        return nullptr;
    return session;
}

bool plausibleData(LibRaw& raw, qint64 fileSize, std::string& why)
{
    if (!RawDataFitsFile(raw, fileSize, why))
        return false;
    const qint64 width = raw.imgdata.sizes.width, height = raw.imgdata.sizes.height;
    if (width * height > kMaxImagePixels) {
        why = "image too large";
        return false;
    }
    return true;
}

Decoded failure(int code, std::string message)
{
    Decoded result;
    result.code = code ? code : LIBRAW_UNSPECIFIED_ERROR;
    result.message = std::move(message);
    return result;
}

/// Copies a decoder-made 8-bit image into a QImage; grey becomes RGB.
QImage toQImage(const libraw_processed_image_t* processed)
{
    if (!processed || processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8 ||
        (processed->colors != 3 && processed->colors != 1) || processed->width < 1 || processed->height < 1)
        return QImage();
    const qint64 needed = qint64(processed->width) * processed->height * processed->colors;
    if (needed > processed->data_size)
        return QImage();
    QImage image(processed->width, processed->height, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    const int rowBytes = processed->width * processed->colors;
    for (int y = 0; y < processed->height; ++y) {
        const unsigned char* src = processed->data + qint64(y) * rowBytes;
        uchar* dst = image.scanLine(y);
        if (processed->colors == 3) {
            std::memcpy(dst, src, rowBytes);
        } else {
            for (int x = 0; x < processed->width; ++x)
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        }
    }
    return image;
}

bool isFlat(const QImage& image)
{
    const uchar first = *image.constBits();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

/// Makes LibRaw brighten the saver's own DNG of a digitally zoomed photo by
/// its baseline exposure instead of measuring it anew. Such a file holds
/// only the zoomed part, with the brightness measured on the whole picture,
/// as the original's render is; measured on the part alone, it would look
/// lighter or darker than the original beside it. Other files keep LibRaw's
/// own measure.
void keepStatedExposure(LibRaw& raw, const QString& path)
{
    const libraw_data_t& d = raw.imgdata;
    const std::string software(d.idata.software, strnlen(d.idata.software, sizeof d.idata.software));
    if (d.idata.dng_version == 0 || d.idata.filters != 0 || !isSaverSoftware(software))
        return;
    // The saver states 0 to 8 stops: its white is at least 1/256 of the range.
    const float stops = d.color.dng_levels.baseline_exposure;
    if (!(stops >= 0.0f && stops <= 8.0f))
        return;
    MetaData metaData;
    std::string error;
    if (!readMetaData(path.toStdString(), kFileFormatNone, false, metaData, error))
        return;
    const auto zoom = metaData.entries.find(Exif::kMetaDataExifDigitalZoomRatioKey);
    if (zoom == metaData.entries.end() || !(zoom->second.real > 1.0))
        return;
    raw.imgdata.params.no_auto_bright = 1;
    raw.imgdata.params.bright = std::exp2(stops);
}

Decoded develop(Session& session, const QString& path, bool halfSize)
{
    LibRaw& raw = *session.raw;
    raw.imgdata.params.half_size = halfSize ? 1 : 0;
    KeepStatedWhiteLevel(raw);
    keepStatedExposure(raw, path);
    int code = LIBRAW_SUCCESS;
    try {
        code = raw.unpack();
        if (code != LIBRAW_SUCCESS)
            return failure(code, "unpack: " + describe(code));
        if (session.dataErrors > 0)
            return failure(LIBRAW_DATA_ERROR, "raw data corrupted");
        code = raw.dcraw_process();
        if (code != LIBRAW_SUCCESS)
            return failure(code, "processing: " + describe(code));
        if (session.dataErrors > 0)
            return failure(LIBRAW_DATA_ERROR, "raw data corrupted");
        libraw_processed_image_t* processed = raw.dcraw_make_mem_image(&code);
        if (!processed)
            return failure(code, "output: " + describe(code));
        Decoded result;
        result.image = toQImage(processed);
        LibRaw::dcraw_clear_mem(processed);
        if (result.image.isNull())
            return failure(LIBRAW_UNSUFFICIENT_MEMORY, "unexpected output layout");
        if (isFlat(result.image))
            return failure(LIBRAW_DATA_ERROR, "decoded image holds no picture");
        return result;
    } catch (const std::bad_alloc&) {
        return failure(LIBRAW_UNSUFFICIENT_MEMORY, describe(LIBRAW_UNSUFFICIENT_MEMORY));
    } catch (...) {
        return failure(LIBRAW_UNSPECIFIED_ERROR, describe(LIBRAW_UNSPECIFIED_ERROR));
    }
}

Info notOpened(int code)
{
    Info info;
    info.code = code;
    info.message = describe(code);
    return info;
}

/// What an opened decoder read from the headers. Reads the flip before the
/// size adjustment, which applies the (disabled) user flip over it.
Info describeOpened(LibRaw& raw, qint64 fileSize)
{
    Info info;
    info.opened = true;
    info.dataPlausible = plausibleData(raw, fileSize, info.message);
    const libraw_data_t& d = raw.imgdata;
    info.linear = d.idata.dng_version != 0 && d.idata.filters == 0 && d.idata.colors >= 3;
    info.make = d.idata.make;
    info.model = d.idata.model;
    info.software = d.idata.software;
    info.iso = d.other.iso_speed;
    info.shutter = d.other.shutter;
    info.aperture = d.other.aperture;
    info.focalLength = d.other.focal_len;
    info.timestamp = d.other.timestamp;
    // So that a thumbnail reading only the headers turns the picture as the
    // full EXIF reading would.
    info.orientation = ExifOrientationFromFlip(d.sizes.flip);
    info.rawWidth = d.sizes.raw_width;
    info.rawHeight = d.sizes.raw_height;
    info.frames = int(d.idata.raw_count);
    if (raw.adjust_sizes_info_only() == LIBRAW_SUCCESS) {
        info.width = raw.imgdata.sizes.iwidth;
        info.height = raw.imgdata.sizes.iheight;
    }
    return info;
}

/// Keeps a header reading in this thread's memo for the next questions
/// about the file.
void remember(FileMemo::Entry* memo, const Info& info)
{
    if (memo) {
        memo->probe = info;
        memo->hasProbe = true;
    }
}

/// Opens `path` from `source` and checks its data is plausible. With `info`
/// the session's header reading, as probe gives it, is handed back as well,
/// also when the file turns out implausible.
std::unique_ptr<Session> openChecked(const QString& path, const CancelTest& cancel, Decoded& error,
                                     Source source = Source::File, Info* info = nullptr)
{
    int code = 0;
    std::unique_ptr<Session> session = open(path, code, nullptr, 0, source);
    if (!session) {
        if (info)
            *info = notOpened(code);
        error = failure(code, describe(code));
        return nullptr;
    }
    const qint64 fileSize = QFileInfo(path).size();
    std::string why;
    bool plausible = false;
    if (info) {
        *info = describeOpened(*session->raw, fileSize);
        plausible = info->dataPlausible;
        why = info->message;
    } else {
        plausible = plausibleData(*session->raw, fileSize, why);
    }
    if (!plausible) {
        error = failure(LIBRAW_DATA_ERROR, why);
        return nullptr;
    }
    session->cancel = cancel;
    return session;
}

} // namespace

bool identifies(const QString& path)
{
    const ClassicLocaleScope classic;
    int code = 0;
    return open(path, code) != nullptr;
}

Info probe(const QString& path)
{
    FileMemo::Entry* memo = FileMemo::entryFor(path.toStdString());
    if (memo && memo->hasProbe)
        return memo->probe;
    Info info = probe(path, nullptr, 0);
    remember(memo, info);
    return info;
}

Info probe(const QString& path, const unsigned char* mapped, std::size_t size)
{
    const ClassicLocaleScope classic;
    int code = 0;
    std::unique_ptr<Session> session = open(path, code, mapped, size);
    return session ? describeOpened(*session->raw, QFileInfo(path).size()) : notOpened(code);
}

Decoded decodePreview(const QString& path, const CancelTest& cancel, int reducedSide, Info* info,
                      QImage::Format jpegFormat)
{
    const ClassicLocaleScope classic;
    // Only the headers and the preview are read, in blocks: the decoder's
    // many small seeks and reads stay in memory.
    Decoded error;
    std::unique_ptr<Session> session = openChecked(path, cancel, error, Source::Blocks, info);
    // The header reading the caller asks for comes from this same session,
    // and answers later questions about the file.
    if (info)
        remember(FileMemo::entryFor(path.toStdString()), *info);
    if (!session)
        return error;
    const qint64 fileSize = QFileInfo(path).size();
    LibRaw& raw = *session->raw;
    {
        int code = LIBRAW_SUCCESS;
        try {
            code = raw.unpack_thumb();
            const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
            if (code == LIBRAW_SUCCESS && thumb.tlength > 0 && qint64(thumb.tlength) < fileSize) {
                Decoded result;
                bool unusable = false;
                if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG && thumb.thumb) {
                    // Straight from the decoder's buffer, at the reduced size
                    // when one is asked. A stream the strict decoder cannot
                    // take takes the path below; a damaged one is no preview,
                    // since that path would show it with grey bands, and nor
                    // is one claiming a size past the limit, which that path
                    // would decode whole (gigabytes, for a few header bytes).
                    std::string why;
                    result.image = JpegDecoder::decode(reinterpret_cast<const unsigned char*>(thumb.thumb),
                                                       thumb.tlength, qMax(reducedSide, 0), cancel, why,
                                                       reducedSide > 0 ? jpegFormat : QImage::Format_RGB888);
                    if (!result.image.isNull())
                        return result;
                    if (cancel && cancel(1.0))
                        return failure(LIBRAW_CANCELLED_BY_CALLBACK, "cancelled");
                    unusable = JpegDecoder::isDamage(why) || JpegDecoder::isTooLarge(why);
                }
                if (!unusable) {
                    libraw_processed_image_t* processed = raw.dcraw_make_mem_thumb(&code);
                    if (processed && processed->type == LIBRAW_IMAGE_JPEG)
                        result.image = QImage::fromData(processed->data, int(processed->data_size), "JPG")
                                           .convertToFormat(QImage::Format_RGB888);
                    else
                        result.image = toQImage(processed);
                    LibRaw::dcraw_clear_mem(processed);
                    if (!result.image.isNull())
                        return result;
                }
            }
        } catch (...) {
        }
        // A preview that fails to decode falls back to the raw data below.
        session = openChecked(path, cancel, error);
        if (!session)
            return error;
    }
    return develop(*session, path, true);
}

QImage toDevelopedAspect(const QImage& preview, int width, int height)
{
    if (preview.isNull() || width <= 0 || height <= 0)
        return preview;
    // Previews round their sides, or crop a little; only a clearly other
    // shape is corrected. A preview stored upright is compared turned.
    constexpr double kTolerance = 0.03;
    const double aspect = double(width) / height;
    const double own = double(preview.width()) / preview.height();
    if (std::abs(own / aspect - 1) <= kTolerance || std::abs(own * aspect - 1) <= kTolerance)
        return preview;
    const bool upright = (own < 1) != (aspect < 1);
    const double target = upright ? 1 / aspect : aspect;
    // Such a preview holds the photo between black bars (a 4:3 frame around
    // a 3:2 photo): they are cut off where they are, else its centre is kept.
    const bool tooWide = own > target;
    const int length = tooWide ? preview.width() : preview.height();
    const int across = tooWide ? preview.height() : preview.width();
    const int wanted = qMax(1, qRound(tooWide ? across * target : across / target));
    const QImage rgb = preview.convertToFormat(QImage::Format_RGB32);
    const auto dark = [&](int line) {
        constexpr int kBarLevel = 24;
        for (int i = 0; i < across; ++i) {
            const QRgb pixel = tooWide ? rgb.pixel(line, i) : rgb.pixel(i, line);
            if (qMax(qMax(qRed(pixel), qGreen(pixel)), qBlue(pixel)) > kBarLevel)
                return false;
        }
        return true;
    };
    const int fewest = qRound(wanted * (1 - kTolerance));
    int first = 0, last = length - 1;
    while (last - first >= fewest && dark(first))
        ++first;
    while (last - first >= fewest && dark(last))
        --last;
    int start = (length - wanted) / 2, kept = wanted;
    if (std::abs(double(last - first + 1) / wanted - 1) <= kTolerance) {
        start = first;
        kept = last - first + 1;
    }
    return tooWide ? preview.copy(start, 0, kept, across) : preview.copy(0, start, across, kept);
}

Decoded decodeFull(const QString& path, const CancelTest& cancel)
{
    const ClassicLocaleScope classic;
    Decoded error;
    std::unique_ptr<Session> session = openChecked(path, cancel, error);
    if (!session)
        return error;
    return develop(*session, path, false);
}

} // namespace RawDecoder
} // namespace Orvo
