#pragma once

#include "CameraColors.h"
#include "LinearImage.h"

#include <QString>

#include <vector>

namespace LumetraSaver {

/// Writes a linear DNG: demosaiced 16-bit RGB (PhotometricInterpretation
/// LinearRaw) in the colours `Info::colors` describes, with the DNG tags a
/// raw reader needs to render it.
class DngWriter
{
public:
    struct Info
    {
        QString make;
        QString model;
        QString software;
        /// Exposure a reader should add to show it as intended, in stops.
        double baselineExposure = 0.0;
        /// The colour matrix and neutral of the pixels given.
        CameraColors colors = CameraColors::srgb();
    };

    /// The whole DNG of `image` in `bytes`, which it replaces. False on any
    /// libtiff error, including memory that runs out.
    static bool encode(const LinearImage& image, const Info& info, std::vector<unsigned char>* bytes,
                       QString* error = nullptr);

    /// The pixels of an uncompressed 16-bit RGB TIFF or DNG such as encode()
    /// makes, in linear sRGB as a raw reader develops them from the DNG's
    /// colour matrix and neutral; a null image for anything else.
    static LinearImage readPixels(const QString& path);
};

} // namespace LumetraSaver
