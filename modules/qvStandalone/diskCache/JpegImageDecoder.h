#pragma once

#include <QImage>

namespace DiskCache {

/// Decodes a three-component JPEG held in memory straight into an RGB32
/// image with libjpeg's default (accurate) settings, the pixels Qt's own
/// reader gives, without its device, plugin look-up and per-line conversion.
/// Null for anything else (grey or CMYK data, damage that stops libjpeg):
/// the caller then takes Qt's reader. Also null, before any pixel is
/// allocated, for a picture wider or higher than `maxSide`.
QImage decodeJpegToRgb32(const uchar* bytes, qint64 length, int maxSide);

} // namespace DiskCache
