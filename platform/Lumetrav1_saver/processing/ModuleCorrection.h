#pragma once

#include "LinearImage.h"

#include <QString>

#include <atomic>

namespace LumetraSaver {

/// Lens correction with an optical-module file: distortion, lateral
/// chromatic aberration and vignetting at the photo's focal length and
/// aperture, computed by lensfun from the calibration the module holds.
class ModuleCorrection
{
public:
    struct Shot
    {
        QString make;
        QString model;
        float focalLength = 0;
        float aperture = 0;
        /// The focal length the camera gives as its 35 mm equivalent; 0 when unknown.
        float focalLength35 = 0;
        /// The EXIF digital zoom ratio; 0 when absent.
        double digitalZoom = 0;
    };

    enum class Status
    {
        Applied,
        /// The module has nothing to correct at this focal length.
        NothingToCorrect,
        /// The module file is missing, too large or not a module.
        BadModule,
        Cancelled,
    };

    /// Body and exposure of a raw file as LibRaw reads them, with the EXIF
    /// digital zoom ratio where it may matter; false when it cannot.
    static bool readShot(const QString& rawPath, Shot* shot);
    /// The crop factor the correction with `moduleFile` uses for `shot`'s
    /// body: the body's own when the module or the installed lens database
    /// knows it, else the one the lens was calibrated on; a larger one when
    /// the shot's 35 mm equivalent shows that the photo covers only the
    /// middle of the sensor (a crop mode); 0 when the module cannot be read.
    static float cropFactor(const QString& moduleFile, const Shot& shot);
    /// Corrects `image` (as stored by the camera, before any rotation) in place.
    static Status apply(LinearImage& image, const QString& moduleFile, const Shot& shot,
                        const std::atomic_bool& cancel);
};

} // namespace LumetraSaver
