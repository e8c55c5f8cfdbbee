#pragma once

#include "OrvoFramework/private/RawDecoder.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <string>

namespace Orvo {
namespace JpegDecoder {

/// Decodes a JPEG strictly: a stream libjpeg has to patch up (cut short,
/// damaged entropy data) is refused instead of shown with grey bands.
/// `maxSide` > 0 asks for a reduced decode whose longer side is at least
/// that (libjpeg's 1/2, 1/4 and 1/8 scaling); 0 decodes the full size.
/// The image is 8-bit RGB in stored orientation, in 24-bit lines, or as
/// opaque 32-bit pixels when `format` is QImage::Format_RGB32 (libjpeg
/// writes those itself, with no widening pass after); on failure it is null
/// and `error` says why.
QImage decode(const QString& path, int maxSide, const RawDecoder::CancelTest& cancel, std::string& error,
              QImage::Format format = QImage::Format_RGB888);
/// The same for a JPEG stream held in memory (`size` bytes at `data`).
QImage decode(const unsigned char* data, std::size_t size, int maxSide, const RawDecoder::CancelTest& cancel,
              std::string& error, QImage::Format format = QImage::Format_RGB888);

/// Whether `error` from a decode above says the data itself is damaged (cut
/// short, corrupt), rather than laid out in a way this decoder does not take
/// (colour spaces it cannot turn into RGB). Readers that patch damage up
/// would show such data with grey bands.
bool isDamage(const std::string& error);
/// Whether `error` from a decode above says the picture is larger than any
/// decode here takes (see kMaxImagePixels).
bool isTooLarge(const std::string& error);

} // namespace JpegDecoder
} // namespace Orvo
