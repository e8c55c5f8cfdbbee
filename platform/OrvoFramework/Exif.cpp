/*
 * Keeps one file's metadata in an ORVOExif record and answers lookups by key. The record comes
 * either from Load, through readMetaData, or from makeExif with data already read. Until then
 * m_internal is null, and lookups give an invalid Value, a count of 0 or kFileFormatNone.
 */
#include "OrvoFramework/Exif.h"

#include "OrvoFramework/Dictionary.h"
#include "OrvoFramework/Image.h"
#include "OrvoFramework/Value.h"
#include "OrvoFramework/private/MetaData.h"

#include <cstring>

/// The framework's own record of one file's metadata.
struct ORVOExif
{
    Orvo::MetaData data;
};

namespace Orvo {
namespace {

// Derived facts share the entries map with the values read from the file, so GetValue and HasValue
// find them too; only GetCount leaves them out.
bool isDerivedKey(const std::string& key)
{
    return key == Exif::kMetaDataOrvoIsRawKey || key == Exif::kMetaDataOrvoImageWidthKey ||
           key == Exif::kMetaDataOrvoImageHeightKey;
}

Value toValue(const MetaEntry& entry)
{
    switch (entry.type) {
    case MetaEntry::Text:
        return Value(entry.text);
    case MetaEntry::Integer:
        return Value(entry.integer);
    case MetaEntry::Real:
        return Value(entry.real);
    case MetaEntry::Boolean:
        // Truth is kept in the integer field, where anything but 0 reads as true.
        return Value(entry.integer != 0);
    }
    return Value();
}

} // namespace

// Defined here because the unique_ptr member can only delete ORVOExif where that type is complete.
Exif::Exif() = default;
Exif::~Exif() = default;

bool Exif::Load(const std::string& path, int format, const Dictionary& options, LoadStatus& status, Progress*)
{
    status = LoadStatus();
    // Filled aside and moved in only on success, so a failed load leaves an earlier record as it
    // was.
    auto record = std::make_unique<ORVOExif>();
    std::string error;
    // readMetaData never throws: Exiv2 and decoder failures come back as text.
    if (!readMetaData(path, FileFormat(format),
                      options.GetValueForKey(kImageLoadOptionEXIFMakerNote).AsBool(), record->data, error)) {
        status.code = LoadStatus::kUnreadable;
        status.message = error;
        return false;
    }
    m_internal = std::move(record);
    return true;
}

Value Exif::GetValue(const std::string& key) const
{
    if (!m_internal)
        return Value();
    const auto it = m_internal->data.entries.find(key);
    return it == m_internal->data.entries.end() ? Value() : toValue(it->second);
}

bool Exif::HasValue(const std::string& key) const
{
    return m_internal && m_internal->data.entries.count(key) != 0;
}

std::size_t Exif::GetCount() const
{
    if (!m_internal)
        return 0;
    std::size_t count = 0;
    for (const auto& entry : m_internal->data.entries)
        if (!isDerivedKey(entry.first))
            ++count;
    return count;
}

FileFormat Exif::GetFileFormat() const
{
    return m_internal ? m_internal->data.fileFormat : kFileFormatNone;
}

std::shared_ptr<const Exif> makeExif(MetaData data)
{
    auto exif = std::make_shared<Exif>();
    exif->m_internal = std::make_unique<ORVOExif>();
    exif->m_internal->data = std::move(data);
    return exif;
}

const ORVOExif* Exif::GetInternalExif() const
{
    return m_internal.get();
}

bool IsLinearDngImage(const ORVOExif* exif)
{
    return exif && exif->data.linearDng;
}

bool isSaverSoftware(const std::string& software)
{
    // Matches anywhere in the tag, so a version after the name does no harm, but the case must
    // agree.
    return software.find("Orvo Lumetra") != std::string::npos;
}

} // namespace Orvo

bool ORVOExif_IsRaw(const ORVOExif* exif)
{
    // A linear DNG is opened by the raw decoder as well, but it is already demosaiced and so does
    // not count as raw.
    return exif && exif->data.rawOpened && !exif->data.linearDng;
}

bool ORVOExif_IsSRaw(const ORVOExif* exif)
{
    return exif && exif->data.smallRaw;
}

bool ORVOExif_IsCRaw(const ORVOExif* exif)
{
    return exif && exif->data.compressedRaw;
}
