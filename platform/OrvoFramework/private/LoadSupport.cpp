/*
 * Helpers for load code: they read options from a Dictionary, adapt a Progress to the decoders'
 * cancel callback, and throw failures.
 */
#include "OrvoFramework/private/LoadSupport.h"

#include "OrvoFramework/Dictionary.h"
#include "OrvoFramework/Exception.h"
#include "OrvoFramework/Progress.h"

namespace Orvo {
namespace LoadSupport {

bool option(const Dictionary& options, const char* key)
{
    return options.GetValueForKey(key).AsBool();
}

int intOption(const Dictionary& options, const char* key)
{
    const Value value = options.GetValueForKey(key);
    return value.IsNumber() ? value.AsInt() : 0;
}

RawDecoder::CancelTest cancelTest(Progress* progress)
{
    // An empty function tests false, so the JPEG decoder skips polling.
    if (!progress)
        return {};
    // Captures the bare pointer, so `progress` must outlive the returned test.
    return [progress](double fraction) {
        progress->SetFraction(fraction);
        return progress->IsCancelled();
    };
}

void raise(int code, const std::string& description)
{
    throw Exception(code, description);
}

} // namespace LoadSupport
} // namespace Orvo
