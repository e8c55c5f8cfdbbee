#pragma once

#include <QImage>

#include <memory>

namespace DiskCache {

/// Encodes RGB32 and RGB888 images as the baseline JPEG, byte for byte, that
/// Qt's writer makes of them, straight from the image's lines: no device, no
/// plugin look-up, no per-line conversion. libjpeg's state and the output
/// buffer are kept from one image to the next. One encoder per thread.
class JpegImageEncoder
{
public:
    JpegImageEncoder();
    ~JpegImageEncoder();
    JpegImageEncoder(const JpegImageEncoder&) = delete;
    JpegImageEncoder& operator=(const JpegImageEncoder&) = delete;

    /// Whether encode() takes `image`; others (other formats, text, a colour
    /// profile) are Qt's writer's to encode.
    static bool accepts(const QImage& image);

    /// Encodes `image` at `quality` (0 to 100); false when it is not accepted
    /// or libjpeg fails. The bytes stay valid until the next call.
    bool encode(const QImage& image, int quality);
    const char* data() const;
    qint64 size() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace DiskCache
