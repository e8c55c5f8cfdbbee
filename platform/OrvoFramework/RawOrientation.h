#pragma once

namespace Orvo {

/// LibRaw's orientation code (its `sizes.flip`: bit 0 mirrors left to right,
/// bit 1 top to bottom, bit 2 transposes) and the EXIF orientation (1 to 8)
/// it stands for. Shared by image loading and the saver, so that both turn a
/// photo alike.
int ExifOrientationFromFlip(int flip);

/// The code for an EXIF orientation; 0 (as stored) for values outside 1 to 8,
/// which LibRaw would read modulo 8.
int FlipFromExifOrientation(unsigned orientation);

} // namespace Orvo
