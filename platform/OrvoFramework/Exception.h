#pragma once

#include <exception>
#include <string>

namespace Orvo {

/// Kinds of framework failure carried by Orvo::Exception.
enum ExceptionCode : int
{
    kErrorGeneric = 1,
    kErrorInvalidArgument = 2,
    kErrorParse = 3, ///< malformed input text (Lua, metadata)
    kErrorIO = 4,    ///< a file could not be opened, read or written
    kErrorOutOfMemory = 5,
    kErrorUnsupported = 6, ///< a format, camera or operation the framework does not handle
    kErrorCancelled = 7,   ///< the caller's Progress asked to stop
    kErrorCorruptData = 8, ///< a file's contents contradict themselves (bad sizes, offsets)
};

/// The one exception type the framework and the engine throw. Loads and
/// processing throw it; tasks and jobs catch it at their boundaries.
class Exception : public std::exception
{
public:
    /// `description` says what went wrong, for logs; `name` is a short
    /// identifier of the failure kind.
    Exception(int code, std::string description, std::string name = std::string());

    int GetCode() const noexcept { return m_code; }
    /// Short identifier; when none was given, derived from the code ("ParseError", ...).
    const std::string& GetName() const noexcept { return m_name; }
    const std::string& GetDescription() const noexcept { return m_description; }
    /// The description.
    const char* what() const noexcept override { return m_description.c_str(); }

    /// The default name of a code.
    static const char* NameForCode(int code);

private:
    int m_code;
    std::string m_description;
    std::string m_name;
};

} // namespace Orvo
