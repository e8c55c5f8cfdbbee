#pragma once

namespace Orvo {

/// Decoded images above this many pixels are refused rather than allocated.
constexpr long long kMaxImagePixels = 400LL * 1000 * 1000;

} // namespace Orvo
