#pragma once

#include <QString>

namespace Orvo {

/// The orientation tag of a TIFF-based file's first directory as stored,
/// 0 included, or -1 when the file is no classic TIFF or has no such tag.
/// The raw decoder keeps only the tag's lowest three bits, so that it reads
/// a stored 0 (no orientation) as 8 (turned a quarter left).
int storedTiffOrientation(const QString& path);

} // namespace Orvo
