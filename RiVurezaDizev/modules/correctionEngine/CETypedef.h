#pragma once

#include <QString>

#include <string>

/// One text held both as the engine takes it (UTF-8 std::string) and as a
/// QString, so a parameter name or path is converted once, not at every use.
///
/// A CEString is a handle on a shared, immutable record with an atomic
/// reference count: copies share the record, the last handle deletes it, and
/// any thread may read or copy handles without a lock. A moved-from handle
/// holds no record and reads as empty.
class CEString
{
public:
    /// Two empty texts.
    CEString();
    /// Copies the bytes of a zero-terminated text (null reads as empty) and decodes them as UTF-8.
    CEString(const char* text);
    /// Keeps `text` and its UTF-8 encoding.
    CEString(const QString& text);
    /// Copies `text` (UTF-8) and decodes it.
    explicit CEString(const std::string& text);
    CEString(const CEString& other) noexcept;
    CEString(CEString&& other) noexcept;
    CEString& operator=(const CEString& other) noexcept;
    CEString& operator=(CEString&& other) noexcept;
    ~CEString();

    /// The engine text; valid while any handle shares the record.
    const std::string& stdString() const;
    /// The Qt text; valid while any handle shares the record.
    const QString& qString() const;

    /// Handles sharing this record; 0 for a handle without one. For diagnostics.
    int useCount() const;

private:
    struct Record;
    void release() noexcept;

    Record* m_record;
};

#include "RiVurezaDizev/modules/correctionEngine/CEParams.h"

namespace CEParams {
/// Settings key of the chosen processing device.
extern const QString selectedDeviceId;
/// Stored device choice: process on the processor only.
extern const QString kUseCpuOnly;
/// Stored device choice and default: the engine picks the device.
extern const QString kAutoSelection;
} // namespace CEParams
