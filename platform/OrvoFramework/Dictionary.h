#pragma once

#include "OrvoFramework/Value.h"

#include <map>
#include <string>
#include <vector>

namespace Orvo {

/// Read access to a set of named values (engine parameters, options, presets).
/// Keys are case-sensitive UTF-8 texts.
class IDictionary
{
public:
    virtual ~IDictionary() = default;

    virtual int GetCount() const = 0;
    bool Empty() const { return GetCount() <= 0; }
    virtual bool HasKey(const std::string& key) const = 0;
    /// The value stored under `key`; a null value (reading as 0, false or "") when absent.
    virtual Value GetValueForKey(const std::string& key) const = 0;
    /// All keys, in ascending byte order.
    virtual std::vector<std::string> GetKeys() const = 0;
    /// Compact, single-line text form for logs: {Key = value, ...} in key order.
    virtual std::string StringRepr() const = 0;
};

/// A dictionary that may also be changed.
class IWritableDictionary : public IDictionary
{
public:
    /// Stores `value` under `key`, replacing what was there.
    virtual void SetValueForKey(const std::string& key, const Value& value) = 0;
    /// Removes `key`; false when it was not there.
    virtual bool RemoveValueForKey(const std::string& key) = 0;
    virtual void Clear() = 0;
};

/// The framework's dictionary: a value type, copied by value, iterated in key
/// order. Not synchronised: share copies between threads, not one object.
class Dictionary final : public IWritableDictionary
{
public:
    using const_iterator = std::map<std::string, Value>::const_iterator;

    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<const std::string, Value>> entries) : m_entries(entries) {}

    int GetCount() const override { return int(m_entries.size()); }
    bool HasKey(const std::string& key) const override { return m_entries.count(key) != 0; }
    Value GetValueForKey(const std::string& key) const override;
    std::vector<std::string> GetKeys() const override;
    std::string StringRepr() const override;

    void SetValueForKey(const std::string& key, const Value& value) override { m_entries[key] = value; }
    bool RemoveValueForKey(const std::string& key) override { return m_entries.erase(key) != 0; }
    void Clear() override { m_entries.clear(); }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    bool operator==(const Dictionary& other) const { return m_entries == other.m_entries; }
    bool operator!=(const Dictionary& other) const { return !(*this == other); }

private:
    std::map<std::string, Value> m_entries;
};

} // namespace Orvo
