#pragma once

#include "CameraColors.h"
#include "LinearImage.h"
#include "PresetReader.h"

#include <QString>

#include <atomic>
#include <functional>

namespace LumetraSaver {

/// Decodes a camera raw file with LibRaw into a linear sRGB image: AHD
/// demosaicing with LibRaw's own noise filters off; the quieter modes filter
/// the raw mosaic themselves first (see `mosaicDenoised`). The picture is
/// returned as stored (orientation not applied; see `flip`).
class RawDecoder
{
public:
    enum class Status
    {
        Ok,
        Unreadable,
        NotRaw,
        Corrupt,
        Cancelled,
        OutOfMemory
    };

    struct Result
    {
        Status status = Status::Corrupt;
        LinearImage image;
        /// The file's orientation as a LibRaw orientation code.
        int flip = 0;
        QString make;
        QString model;
        /// The shot as LibRaw reads it from the file: exposure, and the
        /// capture time in seconds since 1970; 0 when unknown.
        float iso = 0;
        float shutter = 0;
        float aperture = 0;
        /// Millimetres.
        float focalLength = 0;
        qint64 timestamp = 0;
        QString message;
        /// The mode's noise reduction was done on the raw mosaic; false for
        /// HQ and for sensors the mosaic filter does not handle.
        bool mosaicDenoised = false;
        /// How the picture's colours relate to the camera's own.
        CameraColors colors = CameraColors::srgb();
    };

    /// `progress` receives 0..100 for the decoding part; it may be empty.
    /// `maxRawMemoryMb` bounds LibRaw's raw buffer.
    static Result decode(const QString& path, ProcessingMode mode, const std::atomic_bool& cancel,
                         const std::function<void(double)>& progress = {}, unsigned maxRawMemoryMb = 2048);
};

} // namespace LumetraSaver
