#pragma once

#include <OrvoFramework/Dictionary.h>

#include <QString>

namespace LumetraSaver {

/// Processing modes as the application numbers them.
enum class ProcessingMode
{
    HQ = 0,
    Stilla = 1,
    Noctis = 2
};

/// What the saver makes of the preset keys it acts on.
struct ProcessingSettings
{
    ProcessingMode mode = ProcessingMode::HQ;
    /// Crop to the part the camera's digital zoom showed.
    bool digitalZoomCrop = false;
    /// Scale that crop back up to the full pixel size.
    bool scaleCropToFullSize = false;

    static ProcessingSettings fromPreset(const Orvo::Dictionary& preset);
};

/// The preset the application sends: Lua text assigning the table
/// "Dictionary", written by the framework's serializer and read back by it.
namespace PresetReader {
/// The preset's dictionary; empty text is an empty preset. On malformed
/// text `ok` is false and the dictionary empty.
Orvo::Dictionary read(const QString& text, bool* ok = nullptr);
} // namespace PresetReader

} // namespace LumetraSaver
