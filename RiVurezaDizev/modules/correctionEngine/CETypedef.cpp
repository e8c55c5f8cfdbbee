/*
 * Implements a reference-counted handle over a record that holds one text in UTF-8 and in Qt form.
 * Constructors build both forms at once and start the count at 1. Copies raise the count; release,
 * used by the destructor and both assignments, lowers it and deletes the record with the last
 * handle.
 */
#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"

#include <atomic>

struct CEString::Record
{
    Record(std::string engine, QString qt) : engineText(std::move(engine)), qtText(std::move(qt)) {}

    std::atomic<int> count{1};
    const std::string engineText;
    const QString qtText;
};

namespace {

const std::string& emptyStdString()
{
    static const std::string empty;
    return empty;
}

const QString& emptyQString()
{
    static const QString empty;
    return empty;
}

} // namespace

CEString::CEString() : m_record(new Record(std::string(), QString())) {}

CEString::CEString(const char* text) : CEString(std::string(text ? text : "")) {}

CEString::CEString(const QString& text) : m_record(new Record(text.toStdString(), text)) {}

CEString::CEString(const std::string& text) : m_record(new Record(text, QString::fromStdString(text))) {}

CEString::CEString(const CEString& other) noexcept : m_record(other.m_record)
{
    // Relaxed order is enough: the source handle already keeps the record alive, so only the
    // number matters.
    if (m_record)
        m_record->count.fetch_add(1, std::memory_order_relaxed);
}

CEString::CEString(CEString&& other) noexcept : m_record(other.m_record)
{
    other.m_record = nullptr;
}

CEString& CEString::operator=(const CEString& other) noexcept
{
    // Take the new record before releasing the old one: safe for self-assignment.
    Record* record = other.m_record;
    // Self-assignment of a sole handle takes the count through 1, 2, 1, so release does not delete
    // the record.
    if (record)
        record->count.fetch_add(1, std::memory_order_relaxed);
    release();
    m_record = record;
    return *this;
}

CEString& CEString::operator=(CEString&& other) noexcept
{
    if (this != &other) {
        release();
        m_record = other.m_record;
        other.m_record = nullptr;
    }
    return *this;
}

CEString::~CEString()
{
    release();
}

void CEString::release() noexcept
{
    // fetch_sub returns the count before the subtraction: of two handles, the first gets 2 and
    // leaves the record, the second gets 1 and deletes it. Acquire-release order makes other
    // threads' use of the record finish before the delete.
    if (m_record && m_record->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_record;
    m_record = nullptr;
}

const std::string& CEString::stdString() const
{
    return m_record ? m_record->engineText : emptyStdString();
}

const QString& CEString::qString() const
{
    return m_record ? m_record->qtText : emptyQString();
}

int CEString::useCount() const
{
    return m_record ? m_record->count.load(std::memory_order_relaxed) : 0;
}

namespace CEParams {
// The low priority number has these strings built before ordinary global objects of the same
// binary, whose initializers may then read them.
[[gnu::init_priority(200)]] const QString selectedDeviceId = QStringLiteral("selectedDeviceId");
[[gnu::init_priority(200)]] const QString kUseCpuOnly = QStringLiteral("Use CPU Only");
[[gnu::init_priority(200)]] const QString kAutoSelection = QStringLiteral("Auto selection");
} // namespace CEParams
