#pragma once

// Text forms shared by the value types, the Lua writer and the logs.

#include <string>

namespace Orvo {

class Value;

/// `text` as a double-quoted Lua string literal: quotes, backslashes and
/// control bytes are escaped, other bytes (UTF-8 included) stay as they are.
std::string QuotedString(const std::string& text);

/// True when `key` can be written bare as a Lua table key (an identifier that
/// is not a reserved word).
bool IsPlainKey(const std::string& key);

/// A real number in the shortest text that reads back to the same double;
/// always shows it is real ("2.0", "1e+300"). Non-finite values give "nan",
/// "inf" or "-inf", which are for logs only.
std::string RealNumberText(double value);

/// The compact single-line form of any value (same as Value::StringRepr).
std::string StringRepr(const Value& value);

} // namespace Orvo
