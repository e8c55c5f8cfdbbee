#pragma once

#include <QString>
#include <QVariantMap>

namespace LumetraSaver {

/// Reads the processing preset, a Lua table constructor optionally assigned
/// to a name ("Dictionary = { ... }"). Only data is understood: strings,
/// numbers, booleans, nil and nested tables; anything else is an error.
/// Tables with keys become QVariantMap, pure sequences QVariantList.
class PresetReader
{
public:
    /// The outer table as a map; `ok` is false on a syntax error. The empty
    /// text is a valid empty preset.
    static QVariantMap read(const QString& text, bool* ok = nullptr);
};

/// Processing modes as the application numbers them.
enum class ProcessingMode { HQ = 0, Stilla = 1, Noctis = 2 };

/// What the saver makes of the preset keys it acts on.
struct ProcessingSettings
{
    ProcessingMode mode = ProcessingMode::HQ;
    /// Crop to the part the camera's digital zoom showed.
    bool digitalZoomCrop = false;
    /// Scale that crop back up to the full pixel size.
    bool scaleCropToFullSize = false;

    static ProcessingSettings fromPreset(const QVariantMap& preset);
};

} // namespace LumetraSaver
