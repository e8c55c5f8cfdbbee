#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace LumetraSaver {

/// The sensor's photosites in place, for a colour filter pattern that repeats
/// every two rows and two columns. Site k of a 2x2 cell sits at row k / 2 and
/// column k % 2 of the cell.
struct MosaicView
{
    uint16_t* data = nullptr;
    /// Elements from one row to the next.
    size_t stride = 0;
    /// Photosites of the area to work on (made even by the caller).
    int width = 0;
    int height = 0;
    /// Black level of each site of the cell.
    float black[4] = {0, 0, 0, 0};
    /// Saturation level.
    float white = 65535;
    /// Two sites of the cell under the same filter colour (the two greens).
    int twinA = -1;
    int twinB = -1;
};

/// Noise reduction on the raw mosaic, before demosaicing, where the noise of
/// each photosite is still independent and follows the sensor's
/// photon-plus-read-noise law. The law is measured on the picture itself
/// (the two greens of a cell see nearly the same light, so their difference
/// is mostly noise), the data is made to have even noise everywhere, split
/// into a brightness and three colour-difference planes per cell, and
/// filtered with non-local means: each cell becomes a weighted mean of the
/// cells whose surroundings look alike, colour harder than brightness. A
/// second pass, guided by the first, stacks blocks that look alike and
/// Wiener-filters each stack (of the even-noise values) in a
/// three-dimensional transform; it puts back the fine texture the first pass
/// cannot tell from noise.
namespace MosaicDenoiser {

enum class Strength
{
    /// Keeps fine detail; removes most colour noise and much grain.
    Light,
    /// Searches wider for alike cells and blocks, stacks more of them, and
    /// runs the second pass twice: with small blocks, then with large ones.
    Strong
};

/// Noise variance of a site `x` above black: floor + gain * (x - level) for
/// x above `level`, floor below it (in the mosaic's units).
struct NoiseModel
{
    double gain = 0;
    double floor = 0;
    double level = 0;
    bool valid = false;
};

enum class Result
{
    Done,
    /// The mosaic cannot be measured (no twin sites, too small, flat).
    NotApplicable,
    Cancelled
};

NoiseModel estimateNoise(const MosaicView& mosaic);

/// Filters the mosaic in place. Uses every processor core. `progress`
/// receives the share of the work done (0..1) in rising whole percents, one
/// call at a time but from any of the threads; it may be empty.
Result denoise(MosaicView& mosaic, Strength strength, const std::atomic_bool& cancel,
               const std::function<void(double)>& progress = {});

} // namespace MosaicDenoiser
} // namespace LumetraSaver
