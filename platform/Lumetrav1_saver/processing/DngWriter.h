#pragma once

#include "LinearImage.h"

#include <QString>

namespace LumetraSaver {

/// Writes a linear DNG: demosaiced 16-bit RGB (PhotometricInterpretation
/// LinearRaw) in sRGB primaries, already white-balanced, with the DNG tags a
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
    };

    /// False on any libtiff error (the file may then be partly written).
    static bool write(const QString& path, const LinearImage& image, const Info& info,
                      QString* error = nullptr);

    /// The pixels of an uncompressed 16-bit RGB TIFF or DNG such as write()
    /// makes; a null image for anything else.
    static LinearImage readPixels(const QString& path);
};

} // namespace LumetraSaver
