#pragma once

#include "OrvoFramework/FileFormat.h"
#include "OrvoFramework/private/RawDecoder.h"

#include <map>
#include <string>

namespace Orvo {

/// One metadata entry as read from a file, before it becomes a Value.
struct MetaEntry
{
    enum Type
    {
        Text,
        Integer,
        Real,
        Boolean
    };
    Type type = Text;
    std::string text;
    long long integer = 0;
    double real = 0;

    static MetaEntry fromText(std::string value)
    {
        MetaEntry entry;
        entry.text = std::move(value);
        return entry;
    }
    static MetaEntry fromInteger(long long value)
    {
        MetaEntry entry;
        entry.type = Integer;
        entry.integer = value;
        return entry;
    }
    static MetaEntry fromReal(double value)
    {
        MetaEntry entry;
        entry.type = Real;
        entry.real = value;
        return entry;
    }
    static MetaEntry fromBool(bool value)
    {
        MetaEntry entry;
        entry.type = Boolean;
        entry.integer = value ? 1 : 0;
        return entry;
    }
};

/// Everything the framework read about one file's metadata.
struct MetaData
{
    std::map<std::string, MetaEntry> entries; ///< by metadata key
    FileFormat fileFormat = kFileFormatNone;
    bool rawOpened = false; ///< the raw decoder reads this file
    bool rawDataPlausible = false;
    bool linearDng = false;
    bool smallRaw = false; ///< reduced-resolution raw; not told apart by this decoder
    bool compressedRaw = false;
};

/// Reads the metadata of `path` (EXIF through Exiv2, completed for raw files
/// by the raw decoder's own reading). `makerNotes` allows values taken from
/// the makers' private notes. Never throws; false when nothing could be read.
bool readMetaData(const std::string& path, FileFormat format, bool makerNotes, MetaData& out,
                  std::string& error);

/// The metadata the raw decoder's header reading `info` gives alone, without
/// the EXIF reading: orientation, camera, date, exposure and size, as
/// readMetaData takes them from the decoder. False when the decoder did not
/// open the file.
bool metaDataFromRawInfo(const RawDecoder::Info& info, FileFormat format, MetaData& out);

} // namespace Orvo
