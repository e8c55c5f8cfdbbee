#pragma once

class LibRaw;

namespace Orvo {

/// Makes LibRaw develop a demosaiced DNG at the white level the file states.
/// Such data is developed already: LibRaw's guess of a sensor's white from
/// the brightest value would brighten a picture that merely has no white in
/// it. Call after opening and before developing; other files are left to
/// LibRaw. Shared by image loading and the saver, so that both show and
/// process an output as it was made.
void KeepStatedWhiteLevel(LibRaw& raw);

} // namespace Orvo
