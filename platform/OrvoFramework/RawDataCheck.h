#pragma once

#include <QtGlobal>

#include <string>

class LibRaw;

namespace Orvo {

/// Whether the pixel data of a raw opened by LibRaw can lie in a file of
/// `fileSize` bytes. LibRaw reports success on containers stripped of their
/// pixels or cut short and leaves the missing pixels as whatever memory held;
/// this catches, before unpacking, data placed beyond the file's end (the
/// pixels, their strip or tile tables, the mosaic's pattern, levels and
/// colours) and, for data stored uncompressed, a file too short for its
/// photosites. Compressed data has no such floor; what it lost shows when it
/// is decoded (decoder errors, a picture of one flat colour). On false, `why`
/// says what is wrong.
/// Shared by image loading and the saver, so both refuse the same files.
bool RawDataFitsFile(LibRaw& raw, qint64 fileSize, std::string& why);

} // namespace Orvo
