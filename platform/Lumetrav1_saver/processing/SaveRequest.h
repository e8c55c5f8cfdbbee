#pragma once

#include <QString>
#include <QVariantMap>

namespace LumetraSaver {

/// Per-file result codes, numbered as the application's ImageSaveResult;
/// this library stays below the protocol and does not include it.
namespace SaveCode {
enum : int
{
    Success = 0,
    InputNotFound = 1,
    OutputFileExists = 2,
    NoSpaceLeft = 3,
    DestinationWriteProtected = 4,
    DestinationNotFound = 5,
    ProcessingError = 6,
    Canceled = 7,
    DestinationNotCreated = 10,
};
} // namespace SaveCode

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
    /// Optical-module file to correct the lens with; empty for none.
    QString moduleFile;
};

/// What became of one file.
struct SaveOutcome
{
    /// A SaveCode value.
    int code = SaveCode::ProcessingError;
    QString outputFile;
    /// Decoded size in megapixels, 0 when the file was not decoded.
    double decodedMpx = 0.0;
};

} // namespace LumetraSaver
