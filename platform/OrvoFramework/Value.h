#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Orvo {

class Dictionary;
class ValueArray;

/// One engine parameter value: nothing, a boolean, an integer, a real number,
/// a UTF-8 text, an array or a dictionary. Values are immutable and copied by
/// value; nested arrays and dictionaries are shared between copies, so a copy
/// is cheap and may be read from any thread.
///
/// The As... readers never fail: a value of another kind converts where it
/// sensibly can (numbers and booleans into each other) and otherwise gives
/// 0, false, an empty text or an empty array/dictionary. A missing dictionary
/// entry is a null value and so reads as 0, false or "".
class Value
{
public:
    enum Type
    {
        kNull = 0,
        kBool,
        kInt,
        kDouble,
        kString,
        kArray,
        kDictionary,
    };

    Value();
    Value(bool value);
    Value(int value);
    Value(unsigned value);
    Value(long value);
    Value(unsigned long value);
    Value(long long value);
    /// Above the largest signed 64-bit integer the value is kept as a double.
    Value(unsigned long long value);
    Value(float value);
    Value(double value);
    /// Without this overload a C text would silently become a boolean. Null is an empty text.
    Value(const char* text);
    Value(const std::string& text);
    Value(std::string&& text);
    Value(const ValueArray& array);
    Value(const Dictionary& dictionary);

    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value();

    Type GetType() const { return m_type; }
    bool IsNull() const { return m_type == kNull; }
    bool IsNumber() const { return m_type == kInt || m_type == kDouble; }

    /// Numbers: non-zero; texts, arrays and dictionaries: false.
    bool AsBool() const;
    /// Doubles are truncated toward zero and clamped to the target range; NaN gives 0.
    int AsInt() const;
    unsigned AsUInt() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    /// The text of a string value; empty for every other kind.
    const std::string& AsString() const;
    const char* AsCStr() const { return AsString().c_str(); }
    /// The array of an array value; an empty array for every other kind.
    const ValueArray& AsArray() const;
    /// The dictionary of a dictionary value; an empty dictionary for every other kind.
    const Dictionary& AsDictionary() const;

    /// Compact, single-line text form for logs, e.g. {CropAuto = true, OutputSize = 1024}.
    std::string StringRepr() const;

    /// Same kind and same contents; an integer never equals a double.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    Type m_type = kNull;
    union {
        bool m_bool;
        int64_t m_int;
        double m_double;
    };
    // Texts and containers are held in shared, never-modified storage.
    std::shared_ptr<const void> m_shared;
};

} // namespace Orvo
