/*
 * Compresses a QImage into an in-memory JPEG by handing libjpeg pointers to the image's own lines.
 * The compressor, its error handler, the growing output buffer and the row table sit together in
 * one State that lives as long as the encoder. Each encode() sets the parameters anew, and
 * libjpeg's destination callbacks fill the buffer and record its used length. Callers read data()
 * and size() after encode() returns true and before they call it again.
 */
#include "JpegImageEncoder.h"

#include "JpegErrorManager.h"

#include <QColorSpace>

#include <vector>

#include <jpeglib.h>

namespace DiskCache {

struct JpegImageEncoder::State
{
    State()
    {
        cinfo.err = error.install();
        jpeg_create_compress(&cinfo);
        // The destination callbacks capture nothing, so this pointer is their only way back to the
        // State.
        cinfo.client_data = this;
        destination.init_destination = [](j_compress_ptr c) {
            auto* self = static_cast<State*>(c->client_data);
            c->dest->next_output_byte = self->buffer.data();
            c->dest->free_in_buffer = self->buffer.size();
        };
        // Called only when the whole buffer is full: it doubles, keeping what it holds.
        destination.empty_output_buffer = [](j_compress_ptr c) -> boolean {
            auto* self = static_cast<State*>(c->client_data);
            const size_t full = self->buffer.size();
            // Growing may move the storage, so the write pointer is taken afresh: a full
            // 65536-byte buffer becomes 131072 bytes, and writing resumes at offset 65536 with
            // 65536 free.
            self->buffer.resize(full * 2);
            c->dest->next_output_byte = self->buffer.data() + full;
            c->dest->free_in_buffer = full;
            return TRUE;
        };
        destination.term_destination = [](j_compress_ptr c) {
            auto* self = static_cast<State*>(c->client_data);
            // Runs as compression finishes; with 65536 bytes of buffer and 60000 still free, 5536
            // are used.
            self->used = self->buffer.size() - c->dest->free_in_buffer;
        };
        cinfo.dest = &destination;
    }

    ~State() { jpeg_destroy_compress(&cinfo); }

    jpeg_compress_struct cinfo{};
    JpegErrorManager error;
    jpeg_destination_mgr destination{};
    // Thumbnails at the usual quality take less than this.
    std::vector<JOCTET> buffer = std::vector<JOCTET>(64 * 1024);
    size_t used = 0;
    std::vector<JSAMPROW> rows;
};

JpegImageEncoder::JpegImageEncoder() : d(std::make_unique<State>()) {}

JpegImageEncoder::~JpegImageEncoder() = default;

bool JpegImageEncoder::accepts(const QImage& image)
{
#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const bool lines = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888;
#else
    const bool lines = image.format() == QImage::Format_RGB888;
#endif
    // Qt's writer adds text as comments and a colour profile as markers.
    return lines && !image.isNull() && image.textKeys().isEmpty() && !image.colorSpace().isValid();
}

bool JpegImageEncoder::encode(const QImage& image, int quality)
{
    if (!accepts(image) || quality < 0 || quality > 100)
        return false;
    jpeg_compress_struct& cinfo = d->cinfo;
    // Stays 0 if libjpeg fails, so size() reports no bytes from a broken run.
    d->used = 0;
    // A libjpeg error in any call below lands here; the abort makes the compressor usable for the
    // next image.
    if (setjmp(d->error.jump)) {
        jpeg_abort_compress(&cinfo);
        return false;
    }
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // RGB32 is B, G, R, 0xFF in memory on this byte order.
    const bool rgb32 = image.format() == QImage::Format_RGB32;
    cinfo.input_components = rgb32 ? 4 : 3;
    cinfo.in_color_space = rgb32 ? JCS_EXT_BGRX : JCS_RGB;
#else
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
#endif
    // Needs in_color_space set first, and resets density and quality, so those must follow it.
    jpeg_set_defaults(&cinfo);

    // The density goes in whichever unit, inch or centimetre, holds it with
    // the smaller rounding error, as Qt's writer records it.
    const int xDpm = image.dotsPerMeterX();
    const int yDpm = image.dotsPerMeterY();
    const double xInch = xDpm * 2.54 / 100.;
    const double yInch = yDpm * 2.54 / 100.;
    const double inchError = qAbs(xInch - qRound(xInch)) + qAbs(yInch - qRound(yInch));
    // The factor 2.54 brings this error to the per-inch scale. At 3780 dots per metre, inches give
    // 96.012 (error 0.024 over both axes) and centimetres 37.8 (error 1.016), so 96 per inch is
    // stored.
    const double cmError =
        (qAbs(xDpm / 100. - qRound(xDpm / 100.)) + qAbs(yDpm / 100. - qRound(yDpm / 100.))) * 2.54;
    if (inchError < cmError) {
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(qRound(xInch));
        cinfo.Y_density = UINT16(qRound(yInch));
    } else {
        cinfo.density_unit = 2;
        cinfo.X_density = UINT16((xDpm + 50) / 100);
        cinfo.Y_density = UINT16((yDpm + 50) / 100);
    }
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = FALSE;

    d->rows.resize(size_t(image.height()));
    // The rows point into the image without copying; libjpeg's row type is not const, but
    // compression only reads them.
    for (int y = 0; y < image.height(); ++y)
        d->rows[size_t(y)] = const_cast<JSAMPROW>(image.constScanLine(y));
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION done = cinfo.next_scanline;
        // libjpeg may take fewer lines than offered, so the loop resumes at next_scanline;
        // stopping on 0 keeps it from spinning forever.
        if (jpeg_write_scanlines(&cinfo, d->rows.data() + done, cinfo.image_height - done) == 0) {
            jpeg_abort_compress(&cinfo);
            return false;
        }
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

const char* JpegImageEncoder::data() const
{
    return reinterpret_cast<const char*>(d->buffer.data());
}

qint64 JpegImageEncoder::size() const
{
    return qint64(d->used);
}

} // namespace DiskCache
