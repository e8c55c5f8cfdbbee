/*
 * Makes reference pictures and measures how far two pictures differ. A reference comes either from
 * an external raw developer run on a copy of the file, or from an exact area average of a larger
 * image. The measures work on 8-bit channel values or on grey levels and keep no state between
 * calls. They treat null images and unequal sizes differently, so check each one's rule before
 * swapping one for another.
 */
#include "support/ImageCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace LumTest {

QImage dcrawReference(const QString& path, const QString& folder)
{
    // The developer writes its result beside its input, so it works on a copy and the source's
    // folder stays as it was.
    const QString copy = QDir(folder).filePath(QFileInfo(path).fileName());
    // If `folder` already holds the source, the copy would be the source itself, and the removal
    // below would delete it.
    if (!QDir().mkpath(folder) || QFileInfo(copy) == QFileInfo(path))
        return QImage();
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return QImage();
    QProcess process;
    process.start(QStringLiteral("dcraw_emu"), {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("0"),
                                                QStringLiteral("-g"), QStringLiteral("2.4"),
                                                QStringLiteral("12.92"), copy});
    // This also fails when the program could not be started, so a machine without it gets a null
    // image after no long wait.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QImage();
    // The output name is the whole input name with ".ppm" added: "a.raf" gives "a.raf.ppm".
    return QImage(copy + QStringLiteral(".ppm"));
}

QImage areaAverage(const QImage& image, const QSize& size)
{
    QImage out(size, QImage::Format_RGB32);
    // Old pixels per new pixel on each axis, not rounded: 6 columns reduced to 4 give 1.5.
    const double across = double(image.width()) / size.width(), down = double(image.height()) / size.height();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            double sums[3] = {0, 0, 0};
            const double top = y * down, bottom = (y + 1) * down, left = x * across, right = (x + 1) * across;
            // The checks against the image size stop a `bottom` or `right` that rounding puts just
            // past the edge from reading outside it.
            for (int oy = int(top); oy < bottom && oy < image.height(); ++oy)
                for (int ox = int(left); ox < right && ox < image.width(); ++ox) {
                    // The overlap of the old pixel with the new one, height times width. At 1.5
                    // across, new column 1 spans 1.5 to 3: old column 1 counts 0.5 and old column
                    // 2 counts 1.
                    const double share = (std::min(bottom, oy + 1.0) - std::max(top, double(oy))) *
                                         (std::min(right, ox + 1.0) - std::max(left, double(ox)));
                    const QRgb pixel = image.pixel(ox, oy);
                    sums[0] += share * qRed(pixel);
                    sums[1] += share * qGreen(pixel);
                    sums[2] += share * qBlue(pixel);
                }
            const double area = across * down;
            out.setPixel(x, y,
                         qRgb(int(std::lround(sums[0] / area)), int(std::lround(sums[1] / area)),
                              int(std::lround(sums[2] / area))));
        }
    return out;
}

// Walks the size of `a` without comparing sizes, so `b` must be at least as large. A null `a`
// gives 0.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

double meanAbsDifference(const QImage& a, const QImage& b)
{
    // Equal sizes with `a` not null mean neither is empty, so the division at the end is never by
    // zero.
    if (a.size() != b.size() || a.isNull())
        return -1;
    // Three bytes a pixel let the loop run over channels as plain bytes. Rows may end in padding,
    // hence a fresh scan line for each.
    const QImage left = a.convertToFormat(QImage::Format_RGB888);
    const QImage right = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* l = left.constScanLine(y);
        const uchar* r = right.constScanLine(y);
        for (int x = 0; x < left.width() * 3; ++x)
            sum += std::abs(int(l[x]) - int(r[x]));
    }
    return sum / (double(left.width()) * left.height() * 3);
}

double pictureCorrelation(const QImage& a, const QImage& b, int grid)
{
    if (a.isNull() || b.isNull())
        return 0;
    // Both are squeezed to the same square whatever their shape, so pictures of different sizes
    // can be compared.
    const QImage sa = a.convertToFormat(QImage::Format_RGB32)
                          .scaled(grid, grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage sb = b.convertToFormat(QImage::Format_RGB32)
                          .scaled(grid, grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double meanA = 0, meanB = 0;
    const int n = grid * grid;
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) {
            meanA += qGray(sa.pixel(x, y));
            meanB += qGray(sb.pixel(x, y));
        }
    meanA /= n;
    meanB /= n;
    double cov = 0, varA = 0, varB = 0;
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) {
            // Taking the mean away, and dividing by the spread at the end, cancels overall
            // brightness and contrast and leaves the pattern.
            const double da = qGray(sa.pixel(x, y)) - meanA;
            const double db = qGray(sb.pixel(x, y)) - meanB;
            cov += da * db;
            varA += da * da;
            varB += db * db;
        }
    // A flat picture has no spread to divide by. Two flat ones count as alike, even at different
    // levels; one flat and one not count as unrelated.
    if (varA <= 0 || varB <= 0)
        return varA == varB ? 1.0 : 0.0;
    return cov / std::sqrt(varA * varB);
}

// A null image gives 0, the same as a black one.
double meanLevel(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width() * 3; ++x)
            sum += line[x];
    }
    return sum / (double(rgb.width()) * rgb.height() * 3);
}

} // namespace LumTest
