#pragma once

#include "OrvoFramework/FileFormat.h"

#include <atomic>
#include <memory>
#include <string>

#include <QImage>

namespace Orvo {

class Dictionary;
class Exif;
class Progress;

// Load options (boolean entries of the options dictionary).
extern const char* const kImageLoadOptionEXIFData;      ///< read the EXIF record
extern const char* const kImageLoadOptionEXIFMakerNote; ///< let the makers' notes complete it
extern const char* const kImageLoadOptionXMPSidecar;    ///< accepted; sidecars are not read
extern const char* const kImageLoadOptionConvertYToRGB; ///< grey images come out as RGB (always so here)
/// Small loads only (an integer entry): the longer side a reduced decode must
/// still reach. A camera raw's embedded JPEG preview is then decoded with the
/// JPEG decoder's own 1/2, 1/4 or 1/8 scaling instead of at full size;
/// absent or 0 decodes the whole preview.
extern const char* const kImageLoadOptionReducedPreviewSide;
/// Small loads only (an integer entry): the picture comes out as a thumbnail
/// of at most this side, reduced by an area average when larger, in opaque
/// 32-bit pixels (QImage::Format_RGB32, which a JPEG is decoded into
/// directly), still in stored orientation: turning the small picture costs
/// less than turning the large one. Absent or 0 keeps the decoded size and
/// 24-bit lines.
extern const char* const kImageLoadOptionFitSide;
/// With kImageLoadOptionEXIFData, on a small load of a camera raw: the EXIF
/// record holds only what the raw decoder reads with the file's headers
/// (orientation, camera, date, exposure, size), from the same decoder
/// session as the preview, instead of a full EXIF reading; the maker is the
/// decoder's short name ("Nikon"). Enough for a thumbnail; other files and
/// loads read the full record.
extern const char* const kImageLoadOptionEXIFFromRawHeaders;

/// Outcome of a load: code 0 and an empty message on success.
struct LoadStatus
{
    enum Code
    {
        kOk = 0,
        kUnreadable = 1,  ///< missing, empty or unknown content
        kUnsupported = 2, ///< a format the framework does not decode
        kDamaged = 3,     ///< the file is cut short or its data is broken
        kCancelled = 4,
        kTooLarge = 5,
    };
    int code = kOk;
    std::string message;
};

/// Reference-counted base of the framework's objects. Created with one
/// reference; Release drops one and deletes the object with the last.
class Object
{
public:
    void Retain() const;
    void Release() const;
    int GetRetainCount() const;

protected:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    mutable std::atomic<int> m_references{1};
};

/// A loaded image: its metadata, its developed size and, for small and full
/// loads, its pixels (8-bit RGB, stored orientation; 24-bit lines, or opaque
/// 32-bit pixels from a small load with kImageLoadOptionFitSide).
class Image : public Object
{
public:
    enum Level
    {
        kInfo,
        kSmall,
        kFull
    };

    /// The EXIF record read with the image; empty when not asked for or
    /// when it could not be read (the image loads without it, and says so
    /// in the log).
    std::shared_ptr<const Exif> GetExif() const { return m_exif; }
    /// The developed size of the picture (not of a reduced preview), in
    /// stored orientation. Always true: an image over null pixels gives
    /// 0 by 0, which callers must check themselves.
    bool GetSize(int& width, int& height) const;
    FileFormat GetFileFormat() const { return m_format; }
    Level GetLevel() const { return m_level; }
    /// The pixels; null for info loads.
    const QImage& GetPixels() const { return m_pixels; }

private:
    friend Image* makeImage(FileFormat, Level, int, int, QImage, std::shared_ptr<const Exif>);
    friend Image* CreateImageFromPixels(const QImage&, int);
    Image() = default;

    FileFormat m_format = kFileFormatNone;
    Level m_level = kInfo;
    int m_width = 0;
    int m_height = 0;
    QImage m_pixels;
    std::shared_ptr<const Exif> m_exif;
};

/// Loads only what describes the image (size, EXIF). One reference for the
/// caller, or null with `status` saying why. `format` -1 detects it.
Image* LoadInfoImage(const std::string& path, int format, const Dictionary& options, LoadStatus& status);
/// Loads a reduced image: a raw file's embedded preview (or a half-size
/// decode without one), a reduced decode of other formats.
Image* LoadSmallImage(const std::string& path, int format, const Dictionary& options, LoadStatus& status,
                      Progress* progress);
/// Decodes the full image.
Image* LoadFullImage(const std::string& path, int format, const Dictionary& options, LoadStatus& status,
                     Progress* progress);
/// An image over pixels made elsewhere (a render, a test picture); its size
/// is the pixels' size, 0 by 0 for a null image.
Image* CreateImageFromPixels(const QImage& pixels, int format = kFileFormatNone);
/// The scale at which a target renders `image` at its full developed size.
double FullScaleForImage(const Image* image);

} // namespace Orvo
