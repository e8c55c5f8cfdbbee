#pragma once

#include <QImage>

#include <cmath>

namespace LumTest {

/// Pearson correlation of two pictures' brightness on a coarse grid: near 1
/// when they show the same scene the same way up, whatever their colour
/// rendering; low for a turned, mirrored or different picture.
inline double pictureCorrelation(const QImage& a, const QImage& b, int grid = 32)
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

/// Largest difference of any channel between two pictures of one size; 255
/// for pictures of different sizes.
inline int maxChannelDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x) {
            const QRgb pa = ca.pixel(x, y), pb = cb.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                              std::abs(qBlue(pa) - qBlue(pb))});
        }
    return worst;
}

} // namespace LumTest
