#include "OrvoFramework/private/JpegDecoder.h"

#include "OrvoFramework/private/Limits.h"

#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <limits>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace Orvo {
namespace JpegDecoder {
namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool damaged = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void onError(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Level -1 is a warning about damaged data; padding before a marker is
    // common in camera files and harmless. A damaged picture is refused, so
    // the decode stops at the first damage rather than running on to the
    // end: a header claiming a huge size over a few bytes of data would
    // otherwise have every missing line decoded, for seconds.
    if (level == -1 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) {
        (*cinfo->err->format_message)(cinfo, manager->message);
        manager->damaged = true;
        std::longjmp(manager->jump, 1);
    }
}

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};

/// The formats decoded: 24-bit lines unless opaque 32-bit ones are asked for.
QImage::Format layoutOf(QImage::Format asked)
{
    return asked == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_RGB888;
}

const std::string kDamagePrefix = "damaged JPEG data: ";
const std::string kTooLarge = "image size out of range";

/// libjpeg's output colour space that gives `format`'s bytes: RGB32 is
/// B, G, R, 0xFF in memory on a little-endian machine.
J_COLOR_SPACE colorSpaceFor(QImage::Format format)
{
    if (format != QImage::Format_RGB32)
        return JCS_RGB;
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
}

/// The decode itself; `setSource` hands libjpeg its input.
template <typename SetSource>
QImage decodeFrom(SetSource setSource, int maxSide, QImage::Format format, const RawDecoder::CancelTest& cancel,
                  std::string& error)
{
    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    cinfo.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.emit_message = onMessage;
    // Everything that must survive a longjmp lives outside this frame's
    // registers: the image is assigned only after the decode completed.
    QImage* result = new QImage();
    std::unique_ptr<QImage> owner(result);
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = manager.damaged ? kDamagePrefix + manager.message : std::string(manager.message);
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    setSource(&cinfo);
    jpeg_read_header(&cinfo, TRUE);
    if (qint64(cinfo.image_width) * cinfo.image_height > kMaxImagePixels || cinfo.image_width == 0 ||
        cinfo.image_height == 0) {
        jpeg_destroy_decompress(&cinfo);
        error = kTooLarge;
        return QImage();
    }
    cinfo.out_color_space = colorSpaceFor(format);
    if (maxSide > 0) {
        const unsigned longer = std::max(cinfo.image_width, cinfo.image_height);
        unsigned denom = 1;
        while (denom < 8 && longer / (denom * 2) >= unsigned(maxSide))
            denom *= 2;
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != (format == QImage::Format_RGB32 ? 4 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        error = "unsupported colour layout";
        return QImage();
    }
    *result = QImage(int(cinfo.output_width), int(cinfo.output_height), format);
    if (result->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        error = "out of memory";
        return QImage();
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result->scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cancel && cinfo.output_scanline % 64 == 0 &&
            cancel(double(cinfo.output_scanline) / cinfo.output_height)) {
            jpeg_destroy_decompress(&cinfo);
            error = "cancelled";
            return QImage();
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return *result;
}

} // namespace

QImage decode(const QString& path, int maxSide, const RawDecoder::CancelTest& cancel, std::string& error,
              QImage::Format format)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.toUtf8().constData(), "rb"));
    if (!file) {
        error = "cannot open file";
        return QImage();
    }
    return decodeFrom([&file](j_decompress_ptr cinfo) { jpeg_stdio_src(cinfo, file.get()); }, maxSide,
                      layoutOf(format), cancel, error);
}

QImage decode(const unsigned char* data, std::size_t size, int maxSide, const RawDecoder::CancelTest& cancel,
              std::string& error, QImage::Format format)
{
    if (!data || size == 0 || size > std::size_t(std::numeric_limits<unsigned long>::max())) {
        error = "no JPEG data";
        return QImage();
    }
    return decodeFrom(
        [data, size](j_decompress_ptr cinfo) { jpeg_mem_src(cinfo, data, (unsigned long)size); }, maxSide,
        layoutOf(format), cancel, error);
}

bool isDamage(const std::string& error)
{
    return error.compare(0, kDamagePrefix.size(), kDamagePrefix) == 0;
}

bool isTooLarge(const std::string& error)
{
    return error == kTooLarge;
}

} // namespace JpegDecoder
} // namespace Orvo
