/*
 * Generates small DNG files with libtiff whose pixels follow from their position, and checks
 * whether a developed picture still shows such a pattern. openDng() creates the file with the
 * shared tags; each writer then replaces the tags that differ in its layout and has to do so
 * before it writes any pixel data. The write loops stop at the first failing row or tile, and the
 * handle is closed on that path too. The mosaic rows come from one helper, which fills whichever
 * directory is current. The check at the end compares averages at opposite edges instead of exact
 * colours.
 */
#include "support/DngFixture.h"

#include <QBuffer>
#include <QFloat16>
#include <QImage>

#include <tiffio.h>

#include <vector>

namespace LumTest {

namespace {

/// Tags both kinds share; the caller adds the layout of the samples.
TIFF* openDng(const QString& path, int width, int height, int samples, int photometric, const char* make,
              const char* model, bool bigEndian = false)
{
    // In libtiff the letter after "w" sets the byte order: "b" means big-endian here, not binary
    // mode as in fopen().
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), bigEndian ? "wb" : "wl");
    if (!tiff)
        return nullptr;
    static const unsigned char dngVersion[] = {1, 4, 0, 0};
    static const unsigned char backwardVersion[] = {1, 1, 0, 0};
    static const float colorMatrix[] = {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
    static const float neutral[] = {1.f, 1.f, 1.f};
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // One strip holds the whole picture unless a caller sets this tag again.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tiff, TIFFTAG_MAKE, make);
    TIFFSetField(tiff, TIFFTAG_MODEL, model);
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Orvo Lumetra");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, backwardVersion);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, model);
    // The matrix and neutral tags have a variable length, so their count goes before the array;
    // the version tags above have a fixed length and take the array alone.
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    return tiff;
}

} // namespace

bool writeLinearDng(const QString& path, int width, int height, const char* make, const char* model,
                    bool bigEndian, quint16 brightest)
{
    TIFF* tiff = openDng(path, width, height, 3, 34892 /* LinearRaw */, make, model, bigEndian);
    if (!tiff)
        return false;
    // Holds one scanline of interleaved red, green and blue; each pass of the loop overwrites it.
    std::vector<quint16> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            // The product is formed in 64 bits, since 65535 * x leaves the int range from x =
            // 32769. Dividing by width - 1 makes the last column reach `brightest` exactly: with
            // width 5 and 65535, columns 0, 1 and 4 get 0, 16383 and 65535. qMax() avoids dividing
            // by zero when the picture is one pixel wide.
            row[size_t(x) * 3] = quint16(qint64(brightest) * x / qMax(1, width - 1));
            row[size_t(x) * 3 + 1] = quint16(qint64(brightest) * y / qMax(1, height - 1));
            // Scales the middle value with `brightest`: 65535 gives 32768, 1000 gives 500.
            row[size_t(x) * 3 + 2] = quint16(32768 * qint64(brightest) / 65535);
        }
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

bool writeFloatDng(const QString& path, int width, int height)
{
    TIFF* tiff = openDng(path, width, height, 3, 34892 /* LinearRaw */, "Orvo", "Test Body");
    if (!tiff)
        return false;
    // Without this tag readers take the 16 bits as unsigned integers, which is the TIFF default.
    // The sample width set by openDng() already fits a half float.
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    std::vector<qfloat16> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = qfloat16(float(x) / float(qMax(1, width - 1)));
            row[size_t(x) * 3 + 1] = qfloat16(float(y) / float(qMax(1, height - 1)));
            row[size_t(x) * 3 + 2] = qfloat16(0.5f);
        }
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

// Uses the same photometric value as the RGB writers; the single sample per pixel is what makes it
// monochrome. The grey depends on x alone, so the rows are identical.
bool writeMonochromeDng(const QString& path, int width, int height)
{
    TIFF* tiff = openDng(path, width, height, 1, 34892 /* LinearRaw */, "Orvo", "Test Body");
    if (!tiff)
        return false;
    // The cast has to be a static_cast: row(size_t(width)) would declare a function instead of a
    // vector.
    std::vector<quint16> row(static_cast<size_t>(width));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = quint16(65535 * x / qMax(1, width - 1));
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

namespace {

/// Fills the current directory with a mosaic (RGGB) of `width` x `height`
/// and writes it.
bool writeMosaicData(TIFF* tiff, int width, int height, int rowsPerStrip)
{
    // At 0 the strip height the caller has set stays in force. With 100 rows and 16 per strip the
    // file gets seven strips, the last one holding 4 rows.
    if (rowsPerStrip > 0)
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    static const uint16_t patternSize[] = {2, 2};
    // Read row by row: red and green on even rows, green and blue on odd ones.
    static const uint8_t pattern[] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, patternSize);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    std::vector<quint16> row(static_cast<size_t>(width));
    bool ok = true;
    // The values form diagonal stripes in 17 steps, from 4096 at step 0 over 7625 at step 1 to
    // 60566 at step 16, so they fit 16 bits. As 17 is odd, the stripes do not line up with the 2 x
    // 2 colour pattern.
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = quint16(4096 + 60000 * ((x + y) % 17) / 17);
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    return ok;
}

} // namespace

bool writeMosaicDng(const QString& path, int width, int height, const char* make, const char* model,
                    int rowsPerStrip, bool bigEndian)
{
    TIFF* tiff = openDng(path, width, height, 1, PHOTOMETRIC_CFA, make, model, bigEndian);
    if (!tiff)
        return false;
    const bool ok = writeMosaicData(tiff, width, height, rowsPerStrip);
    TIFFClose(tiff);
    return ok;
}

bool writeMosaicDngWithPreview(const QString& path, int width, int height, const QImage& preview, int cutTo)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The preview is encoded in memory before the file is opened, so a null or unencodable image
    // returns false without creating a file.
    if (!buffer.open(QIODevice::WriteOnly) || !preview.save(&buffer, "JPEG", 90))
        return false;
    // A `cutTo` beyond the length of the JPEG data changes nothing.
    if (cutTo > 0)
        jpeg.truncate(cutTo);
    TIFF* tiff = openDng(path, preview.width(), preview.height(), 3, PHOTOMETRIC_YCBCR, "Orvo", "Test Body");
    if (!tiff)
        return false;
    uint64_t subDirectory = 0;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    // Announces one sub-directory. The zero is a placeholder: libtiff stores the next directory
    // written as that sub-directory and fills in its offset.
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &subDirectory);
    // The raw call stores the encoded bytes as they are, without passing them through a codec.
    // TIFFWriteDirectory() then completes the preview's directory; the mosaic's tags must come
    // after it, or they would overwrite those of the preview.
    bool ok = TIFFWriteRawStrip(tiff, 0, jpeg.data(), tmsize_t(jpeg.size())) == tmsize_t(jpeg.size()) &&
              TIFFWriteDirectory(tiff) == 1;
    if (ok) {
        // libtiff starts the new directory with default values, so the layout has to be given
        // again in full. Make, model and the DNG tags stay in the first directory.
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        ok = writeMosaicData(tiff, width, height, 0);
    }
    TIFFClose(tiff);
    return ok;
}

bool writeLossyDng(const QString& path, int width, int height, const char* make, const char* model)
{
    constexpr int kTile = 256;
    TIFF* tiff = openDng(path, width, height, 3, 34892 /* LinearRaw */, make, model);
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, 34892 /* lossy JPEG */);
    // The data is stored in tiles, so the strip height left by openDng() must go.
    TIFFUnsetField(tiff, TIFFTAG_ROWSPERSTRIP);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    bool ok = true;
    uint32_t tile = 0;
    // Tiles are visited from left to right, then downwards, which is the order in which TIFF
    // numbers them; `tile` relies on this. A picture of 300 x 200 takes two tiles in one row.
    for (int top = 0; top < height && ok; top += kTile) {
        for (int left = 0; left < width && ok; left += kTile) {
            QImage picture(kTile, kTile, QImage::Format_RGB888);
            // Edge tiles are stored at full size too, so positions outside the picture repeat its
            // last column or row. With width 300, x = 100 in the second tile is column 356,
            // clamped to 299, and gets red 199.
            for (int y = 0; y < kTile; ++y) {
                for (int x = 0; x < kTile; ++x)
                    picture.setPixel(x, y,
                                     qRgb(40 + 160 * qMin(left + x, width - 1) / width,
                                          40 + 160 * qMin(top + y, height - 1) / height, 128));
            }
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            // Each tile is a complete JPEG stream of its own. The chain stops at the first
            // failure, which also ends both outer loops.
            ok = buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG", 80) &&
                 TIFFWriteRawTile(tiff, tile++, jpeg.data(), tmsize_t(jpeg.size())) == tmsize_t(jpeg.size());
        }
    }
    TIFFClose(tiff);
    return ok;
}

bool setDngOrientation(const QString& path, int orientation)
{
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "r+");
    if (!tiff)
        return false;
    // libtiff refuses an orientation outside 1 to 8, and the file is then not rewritten. Opening
    // reads the first directory, so that is the one changed; its new copy goes to the end of the
    // file and the pixel data stays in place.
    const bool ok = TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation)) == 1 &&
                    TIFFRewriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return ok;
}

namespace {
/// The mean of one channel over a rectangle given in fractions of the picture.
double channelMean(const QImage& picture, int channel, double left, double top, double right, double bottom)
{
    // This format stores red, green and blue as consecutive bytes, which is what makes `channel` a
    // plain byte offset of 0, 1 or 2.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // Bounds are rounded down and the right and bottom ones are exclusive: at width 10 the left
    // quarter covers columns 0 and 1, the right one 7 to 9.
    const int x0 = int(left * rgb.width()), x1 = int(right * rgb.width());
    const int y0 = int(top * rgb.height()), y1 = int(bottom * rgb.height());
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = x0; x < x1; ++x)
            sum += line[3 * x + channel];
    }
    // An empty rectangle yields 0 instead of a division by zero.
    return sum / qMax(1, (x1 - x0) * (y1 - y0));
}
} // namespace

QString lossyDngPatternMismatch(const QImage& picture)
{
    if (picture.isNull())
        return QStringLiteral("no picture");
    // Compares the outer quarters. In the source their red averages roughly 60 and 180, so a step
    // of 120 may shrink to a third before the check fails.
    const double leftRed = channelMean(picture, 0, 0, 0, 0.25, 1),
                 rightRed = channelMean(picture, 0, 0.75, 0, 1, 1);
    const double topGreen = channelMean(picture, 1, 0, 0, 1, 0.25);
    const double bottomGreen = channelMean(picture, 1, 0, 0.75, 1, 1);
    // A quarter of the picture's range at least: the source spans 160 levels.
    constexpr double kMinStep = 40;
    // The difference is signed, so a mirrored picture fails as well as a flat one. Red is tested
    // first, and only the first mismatch is reported.
    if (rightRed - leftRed < kMinStep)
        return QStringLiteral("red does not grow to the right: %1 -> %2").arg(leftRed).arg(rightRed);
    if (bottomGreen - topGreen < kMinStep)
        return QStringLiteral("green does not grow downwards: %1 -> %2").arg(topGreen).arg(bottomGreen);
    return QString();
}

} // namespace LumTest
