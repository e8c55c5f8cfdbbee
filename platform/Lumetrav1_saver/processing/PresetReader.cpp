/*
 * Turns preset text into a dictionary, then a dictionary into the few settings the saver acts on.
 * Malformed text gives the same empty dictionary as blank text, so only `ok` tells the two apart.
 */
#include "PresetReader.h"

#include <OrvoFramework/Exception.h>
#include <OrvoFramework/LuaSerializer.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/Log.h>

namespace LumetraSaver {

Orvo::Dictionary PresetReader::read(const QString& text, bool* ok)
{
    if (ok)
        *ok = true;
    if (text.trimmed().isEmpty())
        return Orvo::Dictionary();
    try {
        const std::unique_ptr<Orvo::Value> value =
            Orvo::LuaSerializer(Orvo::LuaSerializer::kSyntaxIndented).Read("Dictionary", text.toStdString());
        // A null value or another type falls through to the failure exit below, which parse
        // exceptions also reach.
        if (value && value->GetType() == Orvo::Value::kDictionary)
            return value->AsDictionary();
        ORVO_LOG('W', "Preset text assigns no Dictionary table");
    } catch (const std::exception& e) {
        ORVO_LOG('W', "Preset text is malformed: " << e.what());
    }
    if (ok)
        *ok = false;
    return Orvo::Dictionary();
}

ProcessingSettings ProcessingSettings::fromPreset(const Orvo::Dictionary& preset)
{
    ProcessingSettings settings;
    if (preset.GetValueForKey("NoiseActive").AsBool()) {
        const std::string method = preset.GetValueForKey("NoiseRemovalMethod").AsString();
        // Any other method string, even an empty one, selects Stilla; HQ stays only while
        // NoiseActive is false.
        settings.mode = method == "DeepRaw2RGB" ? ProcessingMode::Noctis : ProcessingMode::Stilla;
    }
    settings.digitalZoomCrop =
        preset.GetValueForKey("CropAuto").AsBool() && preset.GetValueForKey("CropActive").AsBool();
    // Depends on the crop set above: with CropActive false, "px" alone scales nothing.
    settings.scaleCropToFullSize =
        settings.digitalZoomCrop && preset.GetValueForKey("OutputSizeUnit").AsString() == "px";
    return settings;
}

} // namespace LumetraSaver
