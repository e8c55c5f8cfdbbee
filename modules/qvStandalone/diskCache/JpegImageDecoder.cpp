#include "JpegImageDecoder.h"

#include "JpegErrorManager.h"

#include <limits>

namespace DiskCache {
namespace {

#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// One libjpeg decompressor per thread, kept from one image to the next: a
// thumbnail decodes in little more time than setting one up takes.
struct Decompressor
{
    Decompressor()
    {
        cinfo.err = error.install();
        jpeg_create_decompress(&cinfo);
        // Text, EXIF and colour profiles are Qt's reader's to interpret: only
        // their presence is noted (a limit of 0 would skip them unseen).
        jpeg_save_markers(&cinfo, JPEG_COM, 1);
        for (int app = 1; app < 16; ++app)
            jpeg_save_markers(&cinfo, JPEG_APP0 + app, 1);
    }

    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }

    /// Leaves the decompressor ready for the next image; null.
    QImage fail()
    {
        jpeg_abort_decompress(&cinfo);
        image = QImage();
        return QImage();
    }

    jpeg_decompress_struct cinfo{};
    JpegErrorManager error;
    // Held here, not on the stack, so that an error's longjmp leaks nothing.
    QImage image;
};
#endif

} // namespace

QImage decodeJpegToRgb32(const uchar* bytes, qint64 length, int maxSide)
{
#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (!bytes || length <= 0 || length > std::numeric_limits<long>::max())
        return QImage();
    thread_local Decompressor decompressor;
    jpeg_decompress_struct& cinfo = decompressor.cinfo;
    if (setjmp(decompressor.error.jump))
        return decompressor.fail();
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.marker_list || cinfo.num_components != 3 ||
        cinfo.jpeg_color_space != JCS_YCbCr || cinfo.image_width == 0 || cinfo.image_height == 0 ||
        qint64(cinfo.image_width) > maxSide || qint64(cinfo.image_height) > maxSide)
        return decompressor.fail();
    // RGB32 is B, G, R, 0xFF in memory on this byte order.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    QImage& result = decompressor.image;
    result = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (result.isNull() || cinfo.output_components != 4)
        return decompressor.fail();
    if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        // Dots per inch or per centimetre, as Qt's reader records them.
        const double inch = cinfo.density_unit == 1 ? 2.54 : 1.0;
        result.setDotsPerMeterX(int(100. * cinfo.X_density / inch));
        result.setDotsPerMeterY(int(100. * cinfo.Y_density / inch));
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.scanLine(int(cinfo.output_scanline));
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            return decompressor.fail();
    }
    jpeg_finish_decompress(&cinfo);
    QImage image = std::move(result);
    result = QImage();
    return image;
#else
    Q_UNUSED(bytes)
    Q_UNUSED(length)
    Q_UNUSED(maxSide)
    return QImage();
#endif
}

} // namespace DiskCache
