#pragma once

#include "OrvoFramework/private/RawDecoder.h"

#include <string>

namespace Orvo {

class Dictionary;
class Progress;

namespace LoadSupport {

/// True when the boolean option `key` is set in `options`.
bool option(const Dictionary& options, const char* key);
/// The integer option `key`; 0 when absent or not a number.
int intOption(const Dictionary& options, const char* key);
/// A cancel test that polls `progress` and reports the fraction done; empty
/// without a progress object.
RawDecoder::CancelTest cancelTest(Progress* progress);
/// Throws the framework's exception for a failure of the library itself.
[[noreturn]] void raise(int code, const std::string& description);

} // namespace LoadSupport
} // namespace Orvo
