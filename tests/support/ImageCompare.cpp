#include "support/ImageCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <cstdlib>

namespace LumTest {

QImage dcrawReference(const QString& path, const QString& folder)
{
    const QString copy = QDir(folder).filePath(QFileInfo(path).fileName());
    if (!QDir().mkpath(folder) || QFileInfo(copy) == QFileInfo(path))
        return QImage();
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return QImage();
    QProcess process;
    process.start(QStringLiteral("dcraw_emu"), {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("0"),
                                                QStringLiteral("-g"), QStringLiteral("2.4"),
                                                QStringLiteral("12.92"), copy});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QImage();
    return QImage(copy + QStringLiteral(".ppm"));
}

double meanAbsDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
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
            const double da = qGray(sa.pixel(x, y)) - meanA;
            const double db = qGray(sb.pixel(x, y)) - meanB;
            cov += da * db;
            varA += da * da;
            varB += db * db;
        }
    if (varA <= 0 || varB <= 0)
        return varA == varB ? 1.0 : 0.0;
    return cov / std::sqrt(varA * varB);
}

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
