#pragma once

#include <QImage>
#include <QString>

namespace LumTest {
/// LibRaw's own developer (`dcraw_emu`, camera white balance, not turned)
/// run on a copy of the raw at `path` placed in `folder`, with the sRGB curve
/// that the program's renders and JPEG outputs use: the reference picture of
/// a raw. A null image when the developer fails.
QImage dcrawReference(const QString& path, const QString& folder);

/// `image` reduced to `size` by the definition of an area average, in double
/// precision: each new pixel is the mean of the old ones under it, each
/// weighed by how much of it lies there. 32-bit opaque pixels.
QImage areaAverage(const QImage& image, const QSize& size);
/// The mean absolute difference of the red, green and blue values of two
/// pictures of one size, in 8-bit levels; -1 when the sizes differ.
double meanAbsDifference(const QImage& a, const QImage& b);
/// The largest difference of a red, green or blue value of two pictures of
/// one size, in 8-bit levels.
int largestDifference(const QImage& a, const QImage& b);
/// Pearson correlation of two pictures' brightness on a coarse grid: near 1
/// when they show the same scene the same way up, whatever their colour
/// rendering; low for a turned, mirrored or different picture.
double pictureCorrelation(const QImage& a, const QImage& b, int grid = 32);
/// The mean of the red, green and blue values of a picture, in 8-bit levels:
/// its overall brightness.
double meanLevel(const QImage& image);
} // namespace LumTest
