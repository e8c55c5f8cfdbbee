#include "JpegImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jpeglib.h>

namespace DiskCache {
namespace {

// Beyond this a slot never held a thumbnail of ours.
constexpr qint64 kMaxPixels = qint64(16384) * 16384;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings about damaged data are not printed; Qt's reader accepts such data too.
void onMessage(j_common_ptr, int) {}

} // namespace

QImage decodeJpegToRgb32(const uchar* bytes, qint64 length)
{
#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (!bytes || length <= 0 || length > std::numeric_limits<long>::max())
        return QImage();
    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    cinfo.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.emit_message = onMessage;
    // Only the image survives a longjmp, and it is assigned once decoded.
    auto* result = new QImage();
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete result;
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(length));
    // Text, EXIF and colour profiles are Qt's reader's to interpret: only
    // their presence is noted (a limit of 0 would skip them unseen).
    jpeg_save_markers(&cinfo, JPEG_COM, 1);
    for (int app = 1; app < 16; ++app)
        jpeg_save_markers(&cinfo, JPEG_APP0 + app, 1);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.marker_list || cinfo.num_components != 3 ||
        cinfo.jpeg_color_space != JCS_YCbCr || cinfo.image_width == 0 || cinfo.image_height == 0 ||
        qint64(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        delete result;
        return QImage();
    }
    // RGB32 is B, G, R, 0xFF in memory on this byte order.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    *result = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (result->isNull() || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        delete result;
        return QImage();
    }
    if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        // Dots per inch or per centimetre, as Qt's reader records them.
        const double inch = cinfo.density_unit == 1 ? 2.54 : 1.0;
        result->setDotsPerMeterX(int(100. * cinfo.X_density / inch));
        result->setDotsPerMeterY(int(100. * cinfo.Y_density / inch));
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result->scanLine(int(cinfo.output_scanline));
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
    }
    const bool complete = cinfo.output_scanline == cinfo.output_height;
    if (complete)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    QImage image = complete ? *result : QImage();
    delete result;
    return image;
#else
    Q_UNUSED(bytes)
    Q_UNUSED(length)
    return QImage();
#endif
}

} // namespace DiskCache
