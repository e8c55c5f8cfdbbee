#pragma once

#include "OrvoFramework/private/Limits.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

namespace Orvo {
namespace RawDecoder {

/// What the raw decoder reads from a file's headers without decoding pixels.
struct Info
{
    bool opened = false;        ///< the decoder recognised the file as a raw it reads
    int code = 0;               ///< the decoder's code when not opened
    std::string message;        ///< why it was not opened, or why its data is unusable
    bool dataPlausible = false; ///< the file holds enough bytes for its pixel data
    bool linear = false;        ///< demosaiced data (a linear DNG), not a colour filter array
    std::string make, model, software;
    float iso = 0, shutter = 0, aperture = 0, focalLength = 0;
    std::time_t timestamp = 0;
    int orientation = 0;       ///< EXIF orientation from the decoder's flip, 0 when unknown
    int width = 0, height = 0; ///< developed size in stored orientation
    int rawWidth = 0, rawHeight = 0;
    int frames = 0; ///< raw frames in the file (more than one: extra frames)
};

/// Result of a pixel decode: an image, or an error with its reason.
struct Decoded
{
    QImage image;
    int code = 0; ///< 0, or the decoder's (negative) code; LIBRAW_CANCELLED_BY_CALLBACK when cancelled
    std::string message;
};

/// Called now and then during a decode with a fraction done; true stops it.
using CancelTest = std::function<bool(double fraction)>;

/// True when the raw decoder opens the file (its headers only).
bool identifies(const QString& path);
/// Remembered for the file while it is unchanged (see FileMemo).
Info probe(const QString& path);
/// The same, reading the bytes of `path` from `mapped` (the whole file).
Info probe(const QString& path, const unsigned char* mapped, std::size_t size);
/// The embedded preview, or a half-size decode for files that have none.
/// With `reducedSide` > 0 a JPEG preview is decoded reduced (1/2, 1/4 or 1/8)
/// as far as its longer side still reaches `reducedSide`. With `info` the
/// header reading of the same decoder session is handed back as well (as
/// probe gives it): the file is opened once for both. `jpegFormat`
/// QImage::Format_RGB32 has a JPEG preview decoded straight into opaque
/// 32-bit pixels; other previews come in 24-bit lines.
Decoded decodePreview(const QString& path, const CancelTest& cancel, int reducedSide = 0,
                      Info* info = nullptr, QImage::Format jpegFormat = QImage::Format_RGB888);
/// `preview` cut to the aspect of the developed `width` x `height` (stored
/// orientation, or turned a quarter) when its own differs clearly: some
/// cameras embed a 4:3 preview holding a 3:2 photo between black bars, which
/// are cut off (the centre is kept where none are found). Unchanged otherwise.
QImage toDevelopedAspect(const QImage& preview, int width, int height);
/// The full developed image (8-bit RGB, stored orientation).
Decoded decodeFull(const QString& path, const CancelTest& cancel);

/// The memory bound given to every decoder instance: room for a picture of
/// kMaxImagePixels held as LibRaw holds a linear DNG (the program's own
/// outputs among them), four 16-bit samples a pixel; the pixel bound is the
/// guard. At 1 GiB the outputs of photos above 134 megapixels could not be
/// shown.
constexpr unsigned kMaxRawMemoryMb = unsigned(kMaxImagePixels * 8 / (1024 * 1024)) + 64;

} // namespace RawDecoder
} // namespace Orvo
