#pragma once

#include "LinearImage.h"

#include <QImage>

#include <atomic>

namespace LumetraSaver {

/// Pixel operations of the saver that LibRaw does not do for us.
namespace ImageOps {

/// Applies a raw orientation code (bit 4: transpose, bit 2: flip rows,
/// bit 1: flip columns, as LibRaw's sizes.flip) and returns the upright image.
LinearImage orient(LinearImage image, int flip);

/// The centre 1/ratio part of the image (ratio > 1), as a camera's digital
/// zoom shows it. A ratio of 1 or less returns the image unchanged.
LinearImage cropDigitalZoom(const LinearImage& image, double ratio);

/// Bilinear resampling to width x height.
LinearImage resizeBilinear(const LinearImage& image, int width, int height);

/// Edge-preserving noise reduction on luminance and colour, stronger on
/// colour. `strength` 0 does nothing; 1 is a mild, 3 a strong pass. Returns
/// false when cancelled (the image is then left partly filtered).
bool reduceNoise(LinearImage& image, int strength, const std::atomic_bool& cancel);

/// Linear value that maps to white for display: the highest of the three
/// colours' levels below which 99 % of the pixels lie (never below 1/256
/// of full scale).
int whiteLevelForDisplay(const LinearImage& image);

/// 8-bit sRGB rendering for JPEG output, scaled so that `white` is white.
QImage toDisplayImage(const LinearImage& image, int white);

} // namespace ImageOps
} // namespace LumetraSaver
