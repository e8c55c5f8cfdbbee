/*
 * Turns a developed picture into an uncompressed linear DNG in memory, and reads such a file back
 * into linear sRGB. While encoding, libtiff does its reading and writing through callbacks over a
 * MemoryFile, which pairs the caller's byte vector with a position. The order is fixed: open, set
 * the tags, write the rows from top to bottom, write the directory, flush, close. What libtiff
 * reports lands in a string kept per thread, which the encoder appends to its own messages.
 * Reading back takes the colour matrix and neutral stored with the pixels and undoes the camera's
 * colours with them.
 */
#include "DngWriter.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace LumetraSaver {
namespace {

// Goes with xyzToCamera, which starts from XYZ at D65; a matrix made for another light would need
// another code here.
constexpr uint16_t kIlluminantD65 = 21;

// libtiff's handlers are set for the whole process, so the text is kept per thread: photos encoded
// at the same time do not mix their messages.
thread_local QString g_lastTiffError;

void onTiffError(const char* module, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    g_lastTiffError = QString::fromUtf8(text);
}

// A file in memory for libtiff: it grows as libtiff writes past its end.
struct MemoryFile
{
    // Not owned: the caller's vector, which must outlive the TIFF handle.
    std::vector<unsigned char>* bytes = nullptr;
    // May lie past the end after a seek: a read there gives nothing, and a write fills the gap
    // with zeros.
    uint64_t position = 0;
};

// Gives what is left when less than asked for remains: with 10 bytes held and the position at 8, a
// request for 4 copies 2 and moves to 10.
tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    if (size <= 0 || file.position >= file.bytes->size())
        return 0;
    const size_t count = size_t(std::min<uint64_t>(uint64_t(size), file.bytes->size() - file.position));
    std::memcpy(buffer, file.bytes->data() + file.position, count);
    file.position += count;
    return tmsize_t(count);
}

// Overwrites in place and grows the vector just by what reaches past its end: with 100 bytes held,
// 20 written at 90 make it 110. When memory runs out, bytes and position stay as they were.
tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    if (size <= 0)
        return 0;
    const uint64_t end = file.position + uint64_t(size);
    try {
        if (end > file.bytes->size())
            file.bytes->resize(size_t(end));
    } catch (const std::exception&) {
        // No exception may cross libtiff; a short write is its error.
        return 0;
    }
    std::memcpy(file.bytes->data() + file.position, buffer, size_t(size));
    file.position = end;
    return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    const int64_t base = whence == SEEK_CUR   ? int64_t(file.position)
                         : whence == SEEK_END ? int64_t(file.bytes->size())
                                              : 0;
    // toff_t is unsigned, so a step backwards arrives wrapped round; the signed cast restores it.
    // A target before the start is refused and the position kept.
    const int64_t position = base + int64_t(offset);
    if (position < 0)
        return toff_t(-1);
    file.position = uint64_t(position);
    return file.position;
}

// Nothing to release: the bytes belong to encode()'s caller and the MemoryFile to encode() itself.
int closeMemory(thandle_t)
{
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->bytes->size();
}

// Zero tells libtiff that mapping is unavailable, so it falls back on the read callback.
int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

} // namespace

// The bytes are a complete file only when this returns true. An empty image leaves them untouched;
// a later failure may leave a partly written file in them.
bool DngWriter::encode(const LinearImage& image, const Info& info, std::vector<unsigned char>* bytes,
                       QString* error)
{
    auto setError = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // The exact size also keeps the row reads below inside the pixel buffer.
    if (image.isNull() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 3)
        return setError(QStringLiteral("empty image"));

    bytes->clear();
    // The pixels and room for the tags: the buffer need not grow as it fills.
    bytes->reserve(image.pixels.size() * sizeof(uint16_t) + 64 * 1024);
    // Declared before the handle so that it is destroyed after it: on an early return the handle's
    // closing may still write through these callbacks.
    MemoryFile file{bytes, 0};

    TIFFSetErrorHandler(&onTiffError);
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFClientOpen("output.dng", "w", &file, &readMemory,
                                                               &writeMemory, &seekMemory, &closeMemory,
                                                               &memorySize, &mapNothing, &unmapNothing),
                                                [](TIFF* t) {
                                                    if (t)
                                                        TIFFClose(t);
                                                });
    if (!tiff)
        return setError(QStringLiteral("cannot start the file: ") + g_lastTiffError);
    TIFF* t = tiff.get();

    // Make and Model only when known; the unique model the format requires always.
    const QByteArray make = info.make.toUtf8();
    const QByteArray model = info.model.toUtf8();
    // Trimming covers a missing half: a model alone gives " X", which becomes "X", and with
    // neither known the lone space becomes empty.
    const QByteArray named = QByteArray(make + ' ' + model).trimmed();
    const QByteArray uniqueModel = named.isEmpty() ? QByteArray("Unknown camera") : named;
    const QByteArray software = info.software.toUtf8();
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint8_t dngBackward[4] = {1, 1, 0, 0};
    float matrix[9], neutral[3];
    for (size_t i = 0; i < 9; ++i)
        matrix[i] = float(info.colors.xyzToCamera[i]);
    for (size_t c = 0; c < 3; ++c)
        neutral[c] = float(info.colors.neutral[c]);
    const uint32_t white[3] = {65535, 65535, 65535};
    const float black[3] = {0.0f, 0.0f, 0.0f};
    // Strips of about 256 KiB, at 6 bytes a pixel: a width of 6000 gives 262144 / 36000, so 7
    // rows. From a width of 43691 the division gives 0, hence the minimum of one row.
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, uint32_t((256 * 1024) / (image.width * 6)));

    // The chain stops at the first tag refused. The layout tags must be set before the first row,
    // as libtiff fixes the layout once writing begins.
    bool ok = TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0) &&
              TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image.width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image.height)) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 34892 /* LinearRaw */) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              (make.isEmpty() || TIFFSetField(t, TIFFTAG_MAKE, make.constData())) &&
              (model.isEmpty() || TIFFSetField(t, TIFFTAG_MODEL, model.constData())) &&
              TIFFSetField(t, TIFFTAG_SOFTWARE, software.constData()) &&
              TIFFSetField(t, TIFFTAG_DNGVERSION, dngVersion) &&
              TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, dngBackward) &&
              TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, uniqueModel.constData()) &&
              TIFFSetField(t, TIFFTAG_COLORMATRIX1, uint16_t(9), matrix) &&
              TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, kIlluminantD65) &&
              TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, uint16_t(3), neutral) &&
              TIFFSetField(t, TIFFTAG_BLACKLEVEL, uint16_t(3), black) &&
              TIFFSetField(t, TIFFTAG_WHITELEVEL, uint16_t(3), white) &&
              TIFFSetField(t, TIFFTAG_BASELINEEXPOSURE, info.baselineExposure);
    if (!ok)
        return setError(QStringLiteral("cannot set tags: ") + g_lastTiffError);

    for (int y = 0; y < image.height; ++y) {
        if (TIFFWriteScanline(t, const_cast<uint16_t*>(image.row(y)), uint32_t(y), 0) < 0)
            return setError(QStringLiteral("write failed: ") + g_lastTiffError);
    }
    if (!TIFFWriteDirectory(t))
        return setError(QStringLiteral("write failed: ") + g_lastTiffError);
    // TIFFClose returns no result, so what is still buffered is written out here, where a failure
    // can be reported.
    if (TIFFFlush(t) != 1)
        return setError(QStringLiteral("flush failed: ") + g_lastTiffError);
    // Released first, or the deleter would close the handle a second time.
    TIFF* closing = tiff.release();
    TIFFClose(closing);
    return true;
}

LinearImage DngWriter::readPixels(const QString& path)
{
    // Sizes beyond any sensor are taken as damage.
    constexpr uint32_t kMaxSide = 65535;
    LinearImage image;
    TIFFSetErrorHandler(&onTiffError);
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r"),
                                                [](TIFF* t) {
                                                    if (t)
                                                        TIFFClose(t);
                                                });
    if (!tiff)
        return image;
    uint32_t width = 0, height = 0;
    // TIFFGetField leaves its variable alone when a tag is absent, so a missing width or height
    // stays 0 and is refused below.
    uint16_t bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    // A scanline of exactly width * 6 bytes is what one image row holds, so libtiff cannot write
    // past a row when reading.
    if (bits != 16 || samples != 3 || planar != PLANARCONFIG_CONTIG || compression != COMPRESSION_NONE ||
        width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        TIFFScanlineSize64(tiff.get()) != uint64_t(width) * 6)
        return image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        // One unreadable row discards the whole picture, so a damaged file does not pass for a
        // complete one.
        if (TIFFReadScanline(tiff.get(), image.row(int(y)), y, 0) < 0)
            return LinearImage();
    }
    // A TIFF without the DNG's colour tags holds sRGB already.
    uint16_t count = 0;
    // Both will point into libtiff's own memory, valid while the handle is open, so the values are
    // copied out.
    const float* matrix = nullptr;
    const float* neutral = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_COLORMATRIX1, &count, &matrix) && count == 9 && matrix &&
        TIFFGetField(tiff.get(), TIFFTAG_ASSHOTNEUTRAL, &count, &neutral) && count == 3 && neutral) {
        Matrix3 xyzToCamera;
        std::copy(matrix, matrix + 9, xyzToCamera.begin());
        const auto toSrgb = CameraColors::srgbFromCamera(xyzToCamera, {neutral[0], neutral[1], neutral[2]});
        // Colour tags that are there but unusable give a null image, not camera colours passed off
        // as sRGB.
        if (!toSrgb)
            return LinearImage();
        // The stored baseline exposure is not applied, so the brightness stays that of the pixels
        // encoded.
        transformColors(image, *toSrgb);
    }
    return image;
}

} // namespace LumetraSaver
