#pragma once

#include <QMetaType>

#include <string>

namespace Orvo {

/// File formats the framework tells apart. The numbers are stable: the
/// application stores and compares them.
enum FileFormat : int
{
    kFileFormatNone = -1,
    kFileFormatJPEG = 0,
    kFileFormatTIFF = 1,
    kFileFormatBigTIFF = 2,
    kFileFormatDNG = 3,
    kFileFormatLinearDNG = 4,
    kFileFormatCR2 = 5,
    kFileFormatCR3 = 6,
    kFileFormatCRW = 7,
    kFileFormatNEF = 8,
    kFileFormatMRW = 9,
    kFileFormatARW = 10,
    kFileFormatRAF = 11,
    kFileFormatPEF = 12,
    kFileFormatORF = 13,
    kFileFormatRW2 = 14,
    kFileFormatNRW = 15,
    kFileFormatSRW = 16,
    kFileFormatUnused = 17,
    kFileFormatBMP = 18,
    kFileFormatCFA = 19,
    kFileFormatPNG = 20,
    kFileFormatTHM = 21,
    kFileFormatORVO = 22,
    kFileFormatRWL = 23,
    kFileFormat3FR = 24,
    /// A camera raw the decoder opens that has no number of its own (Kodak
    /// KDC, QuickTake, ...).
    kFileFormatOtherRaw = 25,
};

/// How the pixels of a file are stored, as far as decoding goes.
enum ImageFormat : int
{
    kImageFormatNone = -1,
    kImageFormatJPEG = 0,
    kImageFormatTIFF = 1,
    kImageFormatBitmap = 2, ///< PNG, BMP and other formats Qt decodes
    kImageFormatRaw = 3,    ///< camera raw data (including DNG)
};

/// Detects the format of the file at `path` (UTF-8) from its first bytes;
/// the extension only tells TIFF-based raw formats apart that share one
/// header. Unreadable, empty and unrecognised files give kFileFormatNone.
FileFormat GetFileFormatFromPath(const std::string& path);
/// Same as GetFileFormatFromPath.
FileFormat GetFileFormat(const std::string& path);

ImageFormat ImageFormatForFileFormat(int format);

} // namespace Orvo

Q_DECLARE_METATYPE(Orvo::FileFormat)

/// True for image formats whose pixels are camera raw data.
bool ORVOImage_IsRawFormat(int imageFormat);
