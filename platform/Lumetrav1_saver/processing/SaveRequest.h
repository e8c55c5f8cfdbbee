#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"

#include <QString>
#include <QVariantMap>

namespace LumetraSaver {

/// Output container values as the application sends them.
namespace OutputFormat {
enum : int
{
    Jpeg = 0,
    Dng = 3
};
}

/// Everything the saver is asked to do with one file.
struct SaveRequest
{
    QString inputFile;
    QString outputDir;
    int outputFormat = OutputFormat::Jpeg;
    int jpegQuality = 90;
    /// The processing preset as Lua text (may be empty).
    QString presetText;
    /// Metadata values to write into the output, by key.
    QVariantMap customExif;
    double fileMpx = 0.0;
};

/// What became of one file.
struct SaveOutcome
{
    /// An ImageSaveResult value.
    int code = int(ImageSaveResult::ProcessingError);
    QString outputFile;
    /// Decoded size in megapixels, 0 when the file was not decoded.
    double decodedMpx = 0.0;
};

} // namespace LumetraSaver
