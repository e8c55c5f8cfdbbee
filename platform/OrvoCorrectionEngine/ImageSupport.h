#pragma once

#include <OrvoCorrectionEngine/Engine.h>

#include <string>

namespace Orvo {

class Exif;

/// Why the engine refuses an image (0: it does not).
enum ImageSupportCode : int
{
    kImageSupported = 0,
    kImageTooSmall = 1, ///< under 16 by 16 pixels
    kImageUnsupportedPhotometric = 2,
    kImageLuminanceAlpha = 3,
    kImageUnsupportedSampleSize = 4,
    kImageExifError = 5,  ///< the metadata cannot be read
    kImageDngNotRaw = 6,  ///< a DNG without raw data the decoder reads
    kImageLoadFailed = 7, ///< unreadable, damaged, truncated or unknown content
    kImageEngineNotInitialized = 8,
    kImageBlacklisted = 9,
};

namespace Engine {

/// Smallest width and height the engine works with.
constexpr int kMinimumImageSide = 16;

/// Checks, from the file's headers and metadata only, whether the engine can
/// work with the image at `path` (UTF-8). Never throws.
int IsImageSupported(const std::string& path);
/// Non-zero when the engine has a calibration for the camera body that made
/// an image of `format` with this EXIF record (a body it can identify).
int IsBodyCalibrated(const Exif& exif, int format);
/// The engine's identifier of a camera body, from the EXIF maker and model
/// texts (case and surrounding blanks ignored); 0 when both are empty.
BodyType BodyTypeForCamera(const std::string& make, const std::string& model);

} // namespace Engine
} // namespace Orvo
