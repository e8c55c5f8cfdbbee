/*
 * Builds the framework's exception and fills in a name from the code when the caller passes none
 * or an empty one; a code without a case of its own, kErrorGeneric among them, is named "Error".
 */
#include "OrvoFramework/Exception.h"

namespace Orvo {

Exception::Exception(int code, std::string description, std::string name)
    : m_code(code), m_description(std::move(description)), m_name(std::move(name))
{
    if (m_name.empty())
        m_name = NameForCode(code);
}

const char* Exception::NameForCode(int code)
{
    switch (code) {
    case kErrorInvalidArgument:
        return "InvalidArgument";
    case kErrorParse:
        return "ParseError";
    case kErrorIO:
        return "IOError";
    case kErrorOutOfMemory:
        return "OutOfMemory";
    case kErrorUnsupported:
        return "Unsupported";
    case kErrorCancelled:
        return "Cancelled";
    case kErrorCorruptData:
        return "CorruptData";
    default:
        return "Error";
    }
}

} // namespace Orvo
