#pragma once

#include "OrvoFramework/Value.h"

#include <memory>
#include <string>

namespace Orvo {

/// Reads and writes presets and settings as Lua table literals. Only data is
/// understood: assignments `name = value` at the top level, whose values are
/// nil, booleans, numbers, strings and tables (nested up to kMaxDepth). Nothing
/// is ever executed; any other Lua construct is a syntax error.
///
/// Tables map to values as follows: a table with only list items is a
/// ValueArray, a table with only named entries (`Key = v`, `["any key"] = v`)
/// is a Dictionary, an empty table is an empty Dictionary; a table mixing the
/// two is refused. A named entry set to nil is absent. Integers that do not
/// fit in 64 bits read as doubles, like Lua does.
class LuaSerializer
{
public:
    /// Deepest table nesting read or written; deeper input is refused.
    static constexpr int kMaxDepth = 64;

    enum SyntaxMode
    {
        kSyntaxIndented = 0, ///< one entry per line, four-space indentation
        kSyntaxCompact = 1,  ///< everything on one line
    };

    /// Throws Orvo::Exception (kErrorInvalidArgument) for an unknown mode.
    explicit LuaSerializer(int syntaxMode = kSyntaxIndented);

    /// Parses the whole of `text` and gives the value last assigned to `name`,
    /// or null when the text is well-formed but never assigns a value to it.
    /// Malformed text throws Orvo::Exception (kErrorParse) whose description
    /// gives the line and column; nothing is returned from such a text.
    std::unique_ptr<Value> Read(const std::string& name, const std::string& text) const;

    /// `name = <value>` followed by a newline. The text reads back through
    /// Read() as an equal value, except that a null entry of a dictionary is
    /// left out. Throws Orvo::Exception (kErrorInvalidArgument) when that
    /// cannot hold: `name` is not an identifier, a number is not finite, an
    /// array holds a null, or the nesting is deeper than kMaxDepth.
    std::string Write(const std::string& name, const Value& value) const;

private:
    int m_syntaxMode;
};

} // namespace Orvo
