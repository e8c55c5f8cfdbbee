#pragma once

#include "LinearImage.h"

#include <array>
#include <optional>

namespace LumetraSaver {

/// Row-major 3x3 colour matrix.
using Matrix3 = std::array<double, 9>;

/// How the linear sRGB picture developed from a raw relates to the camera's
/// own colours. A DNG output holds the camera's colours, as a raw does, so
/// that an editor that brings its own profile for the camera named in the
/// file renders it correctly; an editor that reads the file's matrix gets
/// the developed picture back.
struct CameraColors
{
    /// Developed sRGB to the camera's values before white balance.
    Matrix3 cameraFromSrgb;
    /// XYZ (D65) to the camera's values: the DNG colour matrix.
    Matrix3 xyzToCamera;
    /// The camera's values of a white surface as shot, greatest 1.
    std::array<double, 3> neutral;

    /// The picture left in sRGB, already balanced: for sensors whose own
    /// colours are unknown.
    static CameraColors srgb();

    /// From the decoder's camera-to-sRGB matrix and the multipliers it
    /// balanced with (as shot) and would balance daylight with; nothing when
    /// they describe no usable camera.
    static std::optional<CameraColors> fromDecoder(const float rgbFromCamera[3][4], const float asShot[3],
                                                   const float daylight[3]);

    /// The camera-to-sRGB matrix, white balance included, that a DNG's colour
    /// matrix and neutral imply; nothing when they are unusable.
    static std::optional<Matrix3> srgbFromCamera(const Matrix3& xyzToCamera,
                                                 const std::array<double, 3>& neutral);
};

/// Applies `matrix` to every pixel, clamped to the 16-bit range.
void transformColors(LinearImage& image, const Matrix3& matrix);

} // namespace LumetraSaver
