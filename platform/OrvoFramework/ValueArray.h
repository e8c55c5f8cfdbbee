#pragma once

#include "OrvoFramework/Value.h"

#include <string>
#include <vector>

namespace Orvo {

/// An ordered list of values (a Lua sequence). Copied by value.
class ValueArray
{
public:
    ValueArray() = default;
    ValueArray(std::initializer_list<Value> values) : m_values(values) {}
    explicit ValueArray(std::vector<Value> values) : m_values(std::move(values)) {}

    int GetCount() const { return int(m_values.size()); }
    bool Empty() const { return m_values.empty(); }
    /// The value at `index` (0-based); a null value outside the array.
    Value GetValueAtIndex(int index) const;
    const Value& operator[](int index) const { return m_values.at(size_t(index)); }

    void Append(const Value& value) { m_values.push_back(value); }
    void Clear() { m_values.clear(); }

    std::vector<Value>::const_iterator begin() const { return m_values.begin(); }
    std::vector<Value>::const_iterator end() const { return m_values.end(); }

    std::string StringRepr() const;

    bool operator==(const ValueArray& other) const { return m_values == other.m_values; }
    bool operator!=(const ValueArray& other) const { return !(*this == other); }

private:
    std::vector<Value> m_values;
};

} // namespace Orvo
