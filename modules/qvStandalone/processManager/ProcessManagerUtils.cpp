/*
 * Turns a photo item and the batch's settings into the request the saver works from.
 * prepareProcessingRequest first has buildProcessingPreset load the item's preset file and adjust
 * it, then stores the mode on the item and fills in the remaining fields. Failures to get a preset
 * are logged and thrown as std::runtime_error, so a caller gets either a complete request or an
 * exception. A caller that passes the same PresetFiles for a whole batch saves repeated reads.
 */
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"

#include "RiVurezaDizev/modules/correctionEngine/CEParams.h"
#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"

#include <OrvoFramework/LuaSerializer.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/OutputPath.h>

#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QTextStream>

#include <exception>
#include <stdexcept>

// The default preset lives in this static library; register it from a file
// that every builder of a request links.
static void registerProcessManagerResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside the
    // unnamed one below.
    Q_INIT_RESOURCE(processManager);
}

namespace {

// Its initializer makes the call during static initialization; the value itself carries no
// information.
const bool g_resourcesRegistered = (registerProcessManagerResources(), true);

void setKey(Orvo::Dictionary& preset, const CEString& key, const Orvo::Value& value)
{
    preset.SetValueForKey(key.stdString(), value);
}

// The log text can name the file, while the exception carries only the short message.
[[noreturn]] void fail(const std::string& logText, const char* error)
{
    ORVO_LOG('E', logText);
    throw std::runtime_error(error);
}

Orvo::Dictionary readPresetFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QString("Cannot open default preset file " + path).toStdString(),
             "Cannot open default preset file");
    QTextStream stream(&file);
    // Must come before the read: a Qt 5 text stream otherwise decodes with the locale's codec.
    // toStdString() then gives the parser UTF-8 again.
    stream.setCodec("UTF-8");
    const std::string text = stream.readAll().toStdString();

    std::unique_ptr<Orvo::Value> value;
    try {
        value = Orvo::LuaSerializer(Orvo::LuaSerializer::kSyntaxIndented).Read("Settings", text);
    } catch (const std::exception& e) {
        // Only logged here; `value` stays null and the check below throws, so a malformed file
        // leaves two log entries.
        ORVO_LOG('E', "Preset file " << path << " is malformed: " << e.what());
    }
    // A "Settings" that is not a table would read as an empty preset.
    if (!value || value->GetType() != Orvo::Value::kDictionary)
        fail(QString("Cannot read the preset file " + path).toStdString(), "Cannot read the preset file");
    return value->AsDictionary();
}

} // namespace

Orvo::Dictionary buildProcessingPreset(const CAbstractFileItemPtr& item, int processingType, int outputFormat,
                                       PresetFiles* presetFiles)
{
    const QString path = item ? item->attribute(faPresetPath).toString() : QString();
    // A null item also ends here, which is why `item` can be used without a check further down.
    if (path.isEmpty())
        fail("Cannot find default preset file info", "Cannot find default preset file info");

    Orvo::Dictionary preset;
    if (presetFiles && presetFiles->contains(path)) {
        preset = presetFiles->value(path);
    } else {
        // Stored as read, before the per-photo keys are set. Sharing works only while changes to
        // `preset` do not reach the stored table.
        preset = readPresetFile(path);
        if (presetFiles)
            presetFiles->insert(path, preset);
    }

    // The mode's keys replace what the preset file says; HQ and unknown modes keep the file's own
    // noise settings.
    switch (processingType) {
    case Stilla:
        setKey(preset, CEParams::kNoiseActive, true);
        setKey(preset, CEParams::kNoiseRemovalMethod, CEParams::kultra.stdString());
        break;
    case Noctis:
        setKey(preset, CEParams::kNoiseActive, true);
        setKey(preset, CEParams::kNoiseRemovalMethod, CEParams::kDeepRaw2RGB.stdString());
        setKey(preset, CEParams::kBlurIntensity, 1);
        break;
    default:
        break;
    }

    if (item->attribute(faDigitalZoomCrop).toBool()) {
        setKey(preset, CEParams::kCropAuto, true);
        setKey(preset, CEParams::kCropActive, true);
        setKey(preset, CEParams::kKeystoningKeepOriginalSize, false);
        const QVariant exifWidth = item->attribute(faExifImageWidth);
        bool isNumber = false;
        exifWidth.toUInt(&isNumber);
        // The width only decides whether these two keys are set; its value is not written to the
        // preset. Text such as "4000" passes, "abc" does not.
        if (exifWidth.isValid() && isNumber) {
            setKey(preset, CEParams::kOutputSizeUnit, "px");
            setKey(preset, CEParams::kOutputInterpolation, "Bilinear");
        }
    }

    // Applied last, so format 0 overrides the preset file's lighting keys; other formats, the
    // default -1 included, leave them alone.
    if (outputFormat == 0) {
        setKey(preset, CEParams::kLightingActive, true);
        setKey(preset, CEParams::kLightingMode, CEParams::kV3Slight.stdString());
    }
    return preset;
}

double itemMegapixels(const CAbstractFileItemPtr& item)
{
    if (!item)
        return 0.0;
    const QSize size = item->attribute(faImageSize).toSize();
    // Dividing as double before multiplying avoids integer overflow: 6000 x 4000 gives 0.006 *
    // 4000 = 24.
    return double(size.width()) / 1000000.0 * double(size.height());
}

ProcessingRequest prepareProcessingRequest(const CAbstractFileItemPtr& item, int processingType,
                                           int jpegQuality, int outputFormat, const QString& outputFolder,
                                           PresetFiles* presetFiles)
{
    ProcessingRequest request;
    request.inputFile =
        item && item->kind == SourceItem ? item->attribute(faSourcePath).toString() : QString();
    // Throws for a null item or an unusable preset before anything is written to the item, so a
    // failed item keeps its earlier key and mark.
    request.preset = buildProcessingPreset(item, processingType, outputFormat, presetFiles);
    request.outputFolder =
        !outputFolder.isEmpty()
            ? outputFolder
            : QFileInfo(OutputPath::defaultProcessedDirFromInput(QFileInfo(request.inputFile)))
                  .absoluteFilePath();
    // Stored before makerNoteProcessingSettings is given the item below; otherwise that call would
    // get an item still holding the earlier mode.
    item->makerNoteProcessingKey = processingType;
    item->knownInCameraDatabase = false;
    // An item without a module file gives an empty string.
    request.moduleFile = item->cafModuleFile.value_or(QString());
    request.megapixels = itemMegapixels(item);
    request.customExif = CFileItemAttributesProvider::makerNoteProcessingSettings(item);
    request.jpegQuality = jpegQuality;
    request.tiffQuality = kTiffQuality;
    request.outputFormat = outputFormat;
    return request;
}
