#pragma once

#include <QImage>

namespace LumTest {
/// The mean absolute difference of the red, green and blue values of two
/// pictures of one size, in 8-bit levels; -1 when the sizes differ.
double meanAbsDifference(const QImage& a, const QImage& b);
} // namespace LumTest
