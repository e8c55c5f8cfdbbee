/*
 * Implements the tagged value, the array and dictionary that hold such values, and the text forms
 * they share. Constructors set the tag and store either a scalar in the union or a pointer to a
 * heap copy of the text or container. Readers check the tag before touching either, and fall back
 * to a neutral result. Text output and comparison pass from a container to its elements and back,
 * so nested values are handled by recursion.
 */
#include "OrvoFramework/Value.h"

#include "OrvoFramework/Dictionary.h"
#include "OrvoFramework/StringRepr.h"
#include "OrvoFramework/ValueArray.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Orvo {
namespace {

// AsString returns a reference, so its fallback has to outlive the call.
const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

template <typename Int> Int clampedFromDouble(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    // The max of a 64-bit type is not exactly representable: compare with >=.
    if (value >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return Int(value);
}

template <typename Int> Int clampedFromInt64(int64_t value)
{
    if (value < int64_t(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    // Compared as unsigned so that the test also holds for an Int whose maximum exceeds int64_t. A
    // negative value would turn into a huge unsigned one, hence the second condition: for int, -5
    // stays -5.
    if (uint64_t(value) > uint64_t(std::numeric_limits<Int>::max()) && value > 0)
        return std::numeric_limits<Int>::max();
    return Int(value);
}

bool isReservedWord(const std::string& word)
{
    static const char* const kReserved[] = {
        "and", "break", "do",  "else", "elseif", "end",    "false",  "for",  "function", "goto",  "if",
        "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};
    for (const char* reserved : kReserved)
        if (word == reserved)
            return true;
    return false;
}

} // namespace

// The tag keeps its default, kNull; the union is set only so that it is never left uninitialised.
Value::Value() : m_int(0) {}
Value::Value(bool value) : m_type(kBool), m_int(0)
{
    m_bool = value;
}
Value::Value(int value) : m_type(kInt), m_int(value) {}
Value::Value(unsigned value) : m_type(kInt), m_int(value) {}
Value::Value(long value) : m_type(kInt), m_int(value) {}
Value::Value(long long value) : m_type(kInt), m_int(value) {}
// Delegates so that the range check below applies where long has 64 bits.
Value::Value(unsigned long value) : Value(static_cast<unsigned long long>(value)) {}
Value::Value(unsigned long long value) : m_type(kInt), m_int(0)
{
    // 18446744073709551615 does not fit int64_t and becomes the nearest double,
    // 18446744073709551616.0; AsInt64 then clamps it to the largest int64_t.
    if (value > uint64_t(std::numeric_limits<int64_t>::max())) {
        m_type = kDouble;
        m_double = double(value);
    } else {
        m_int = int64_t(value);
    }
}
Value::Value(float value) : m_type(kDouble), m_double(value) {}
Value::Value(double value) : m_type(kDouble), m_double(value) {}
Value::Value(const char* text) : Value(std::string(text ? text : "")) {}
// The pointer is kept as const void, but its control block remembers the real type and destroys it
// properly. Only m_type tells the readers what to cast back to, so tag and storage must be set
// together.
Value::Value(const std::string& text)
    : m_type(kString), m_int(0), m_shared(std::make_shared<const std::string>(text))
{
}
Value::Value(std::string&& text)
    : m_type(kString), m_int(0), m_shared(std::make_shared<const std::string>(std::move(text)))
{
}
Value::Value(const ValueArray& array)
    : m_type(kArray), m_int(0), m_shared(std::make_shared<const ValueArray>(array))
{
}
Value::Value(const Dictionary& dictionary)
    : m_type(kDictionary), m_int(0), m_shared(std::make_shared<const Dictionary>(dictionary))
{
}

Value::~Value() = default;

bool Value::AsBool() const
{
    switch (m_type) {
    case kBool:
        return m_bool;
    case kInt:
        return m_int != 0;
    case kDouble:
        // NaN differs from zero and so reads as true, although the integer readers give 0 for it.
        return m_double != 0.0;
    default:
        return false;
    }
}

int64_t Value::AsInt64() const
{
    switch (m_type) {
    case kBool:
        return m_bool ? 1 : 0;
    case kInt:
        return m_int;
    case kDouble:
        return clampedFromDouble<int64_t>(m_double);
    default:
        return 0;
    }
}

int Value::AsInt() const
{
    if (m_type == kDouble)
        return clampedFromDouble<int>(m_double);
    return clampedFromInt64<int>(AsInt64());
}

unsigned Value::AsUInt() const
{
    if (m_type == kDouble)
        return clampedFromDouble<unsigned>(m_double);
    return clampedFromInt64<unsigned>(AsInt64());
}

double Value::AsDouble() const
{
    switch (m_type) {
    case kBool:
        return m_bool ? 1.0 : 0.0;
    case kInt:
        // Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 reads as
        // 9007199254740992.
        return double(m_int);
    case kDouble:
        return m_double;
    default:
        return 0.0;
    }
}

const std::string& Value::AsString() const
{
    if (m_type != kString)
        return emptyString();
    // The cast pointer is a temporary, but m_shared still owns the text. The reference stays valid
    // as long as some value shares that storage.
    return *std::static_pointer_cast<const std::string>(m_shared);
}

const ValueArray& Value::AsArray() const
{
    static const ValueArray empty;
    if (m_type != kArray)
        return empty;
    return *std::static_pointer_cast<const ValueArray>(m_shared);
}

const Dictionary& Value::AsDictionary() const
{
    static const Dictionary empty;
    if (m_type != kDictionary)
        return empty;
    return *std::static_pointer_cast<const Dictionary>(m_shared);
}

std::string Value::StringRepr() const
{
    switch (m_type) {
    case kNull:
        return "nil";
    case kBool:
        return m_bool ? "true" : "false";
    case kInt:
        return std::to_string(m_int);
    case kDouble:
        return RealNumberText(m_double);
    case kString:
        return QuotedString(AsString());
    case kArray:
        return AsArray().StringRepr();
    case kDictionary:
        return AsDictionary().StringRepr();
    }
    // Reached only if the tag holds something outside the enumeration.
    return std::string();
}

bool Value::operator==(const Value& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case kNull:
        return true;
    case kBool:
        return m_bool == other.m_bool;
    case kInt:
        return m_int == other.m_int;
    case kDouble:
        // Plain floating-point comparison: NaN is unequal even to itself, and 0.0 equals -0.0.
        return m_double == other.m_double;
    case kString:
        return AsString() == other.AsString();
    case kArray:
        // Copies share storage, so equal pointers settle the matter without walking the contents.
        return m_shared == other.m_shared || AsArray() == other.AsArray();
    case kDictionary:
        return m_shared == other.m_shared || AsDictionary() == other.AsDictionary();
    }
    return false;
}

Value ValueArray::GetValueAtIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_values.size())
        return Value();
    return m_values[size_t(index)];
}

std::string ValueArray::StringRepr() const
{
    std::string text = "{";
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i)
            text += ", ";
        text += m_values[i].StringRepr();
    }
    return text + "}";
}

// An absent key and a stored null give the same result; a caller who must tell them apart needs
// another way.
Value Dictionary::GetValueForKey(const std::string& key) const
{
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? Value() : found->second;
}

// Keys come in the iteration order of m_entries, the same order StringRepr writes them in.
std::vector<std::string> Dictionary::GetKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        keys.push_back(entry.first);
    return keys;
}

std::string Dictionary::StringRepr() const
{
    std::string text = "{";
    bool first = true;
    for (const auto& entry : m_entries) {
        if (!first)
            text += ", ";
        first = false;
        // A key that cannot stand bare is bracketed and quoted: the key end is written as ["end"]
        // = 1.
        text += IsPlainKey(entry.first) ? entry.first : "[" + QuotedString(entry.first) + "]";
        text += " = ";
        text += entry.second.StringRepr();
    }
    return text + "}";
}

std::string QuotedString(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char c : text) {
        // Plain char may be signed. Without the conversion, UTF-8 bytes from 0x80 up would be
        // negative, pass the test for control bytes below and be escaped.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                // Three digits always, so a following digit cannot extend the escape.
                char escape[5];
                // Byte 7 becomes \007: a backslash, three digits and the terminator exactly fill
                // the five chars.
                std::snprintf(escape, sizeof escape, "\\%03u", unsigned(byte));
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

bool IsPlainKey(const std::string& key)
{
    if (key.empty())
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        // Explicit ASCII ranges keep the answer independent of the locale; a key with an accented
        // letter is therefore quoted.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return !isReservedWord(key);
}

std::string RealNumberText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // to_chars ignores the C locale (which Qt sets from the environment) and
    // gives the shortest text that reads back exactly.
    char buffer[64];
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and the terminator fits.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    std::string text = buffer;
    // 2.0 comes out of to_chars as "2", which Lua would read back as an integer, so ".0" is added;
    // 1e+300 already has its exponent and is left alone.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

std::string StringRepr(const Value& value)
{
    return value.StringRepr();
}

} // namespace Orvo
