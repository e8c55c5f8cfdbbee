#pragma once

#include <QString>

namespace Orvo {

/// The orientation tag (SHORT or LONG) of a TIFF-based file's first
/// directory as stored, 0 included, or -1 when the file is no classic TIFF
/// (Olympus raws included) or has no such tag. The EXIF reading takes this
/// tag; the raw decoder may take another directory's, keeps only the lowest
/// three bits (a stored 0, no orientation, is 8 to it) and reads the high
/// half of a big-endian LONG.
int storedTiffOrientation(const QString& path);

} // namespace Orvo
