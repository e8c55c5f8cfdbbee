/*
 * Turns single EXIF entries into the small codes, flags and texts that the rest of the program
 * works with. The functions are stateless and independent of each other; the overloads taking an
 * image fetch its record and forward to the record version. A missing image becomes an empty
 * record, which each record function answers with false or 0, except that the calibration check
 * consults the record just for JPEG and TIFF.
 */
#include "RiVurezaDizev/modules/correctionEngine/CEExifUtils.h"

#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"

#include <OrvoCorrectionEngine/ImageSupport.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/Assert.h>

#include <QtGlobal>

#include <cmath>

namespace CeUtils {
namespace {

constexpr const char* kSource = "CEutils";
constexpr int kOrientationAssertLine = 160;

ExifPtr exifOf(const Orvo::Image* image)
{
    return image ? image->GetExif() : ExifPtr();
}

} // namespace

const QString kMakerName = QStringLiteral("Orvo");

const std::vector<std::string>& exifDateKeys()
{
    // Built once on the first call; callers share the same vector by reference.
    static const std::vector<std::string> keys{Orvo::Exif::kMetaDataDateTimeOriginalKey,
                                               Orvo::Exif::kMetaDataDateTimeDigitalizedKey,
                                               Orvo::Exif::kMetaDataDateTimeKey};
    return keys;
}

const QString& exifDateFormat()
{
    static const QString format = QStringLiteral("yyyy:MM:dd hh:mm:ss");
    return format;
}

// Only JPEG and TIFF are put to the engine, and without a record they count as not calibrated.
// Other formats pass even when the record is empty; -1 never does.
bool isBodyCalibratedForFormat(int fileFormat, const ExifPtr& exif)
{
    if (fileFormat == -1)
        return false;
    if (fileFormat == Orvo::kFileFormatJPEG || fileFormat == Orvo::kFileFormatTIFF)
        return exif && Orvo::Engine::IsBodyCalibrated(*exif, fileFormat) != 0;
    return true;
}

bool hasDigitalZoom(const ExifPtr& exif)
{
    if (!exif)
        return false;
    const double ratio = exif->GetValue(Orvo::Exif::kMetaDataExifDigitalZoomRatioKey).AsDouble();
    // A ratio of 0 counts as no zoom. The rest is a relative comparison with 1, so rounding noise
    // is not taken for zoom: 1.5 gives 5e11 > 1 and is zoom, while 1 + 1e-13 gives about 0.1 and
    // is not.
    return ratio != 0.0 && std::abs(ratio - 1.0) * 1e12 > qMin(std::abs(ratio), 1.0);
}

bool hasDigitalZoom(const Orvo::Image* image)
{
    return hasDigitalZoom(exifOf(image));
}

int exifOrientationToQuarterTurns(const ExifPtr& exif)
{
    if (!exif)
        return 0;
    switch (exif->GetValue(Orvo::Exif::kMetaDataOrientationKey).AsUInt()) {
    case 0:
    case 1:
    case 5:
        return 0;
    case 2:
    case 6:
        return 1;
    case 3:
    case 7:
        return 2;
    case 4:
    case 8:
        return 3;
    default:
        // Reached for values above 8; zero turns are returned if execution continues past the
        // assertion.
        ORVO_ASSERT(false, kSource, kOrientationAssertLine, "Invalid case label");
        return 0;
    }
}

int exifOrientationToQuarterTurns(const Orvo::Image* image)
{
    return exifOrientationToQuarterTurns(exifOf(image));
}

int exposureProgramFlags(const ExifPtr& exif)
{
    if (!exif)
        return 0;
    // Only the low 16 bits count. Program 1 gives 1 << 12 (0x1000) and program 8 gives 1 << 19
    // (0x80000); 0 and anything above 8 set no bit.
    const unsigned program = exif->GetValue(Orvo::Exif::kMetaDataExposureProgramKey).AsUInt() & 0xFFFF;
    return program >= 1 && program <= 8 ? 1 << (11 + program) : 0;
}

int sceneCaptureTypeFlags(const ExifPtr& exif)
{
    if (!exif)
        return 0;
    const qint16 type = qint16(exif->GetValue(Orvo::Exif::kMetaDataExifSceneCaptureTypeKey).AsInt());
    // Type 1 gives 0x200 and type 3 gives 0x800. These bits, 9 to 11, lie below the exposure
    // program bits, 12 to 19, so both results fit in one mask without clashing.
    return type >= 1 && type <= 3 ? 0x100 << type : 0;
}

int rawMakerKind(const ExifPtr& exif)
{
    if (!exif)
        return 0;
    const ORVOExif* record = exif->GetInternalExif();
    // Any of the three raw variants is enough; a record without internal data counts as not raw.
    if (!record || !(ORVOExif_IsRaw(record) || ORVOExif_IsSRaw(record) || ORVOExif_IsCRaw(record)))
        return 0;
    const Orvo::Value maker = exif->GetValue(Orvo::Exif::kMetaDataMakerKey);
    // Spaces around the maker and its letter case are ignored, so " ORVO " still matches. A raw
    // file with no maker entry stays kind 1.
    if (maker.IsNull() ||
        QString::fromStdString(maker.AsString()).trimmed().compare(kMakerName, Qt::CaseInsensitive) != 0)
        return 1;
    return exif->GetValue(Orvo::Exif::kMetaDataHasExtraFramesKey).AsBool() ? 3 : 2;
}

int rawMakerKind(const Orvo::Image* image)
{
    return rawMakerKind(exifOf(image));
}

QString shootingModeText(int mode)
{
    // Indexed directly by mode, so the order is fixed: 0 is "Auto", 11 is "Night", and 12 or a
    // negative mode falls to "Unknown". New texts go at the end.
    static const char* const texts[] = {"Auto",    "Portrait", "Landscape", "Sport", "HDR",         "Program",
                                        "Shutter", "Aperture", "Manual",    "Video", "Slow Motion", "Night"};
    if (mode < 0 || mode >= int(sizeof(texts) / sizeof(texts[0])))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(texts[mode]);
}

QString meteringModeText(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("Average");
    case 2:
        return QStringLiteral("Center Weighted Average");
    case 3:
        return QStringLiteral("Spot");
    case 4:
        return QStringLiteral("Multi Spot");
    case 5:
        return QStringLiteral("Pattern");
    case 6:
        return QStringLiteral("Partial");
    case 255:
        return QStringLiteral("Other");
    default:
        // Unlisted codes such as 7 give an empty string, which callers can tell apart from the
        // "Unknown" of code 0.
        return QString();
    }
}

// Writes the three keys without looking at what they hold, so a caller wanting other values has to
// set them afterwards.
void applyCropDefaults(Orvo::IWritableDictionary& parameters)
{
    parameters.SetValueForKey(CEParams::kCropAuto.stdString(), true);
    parameters.SetValueForKey(CEParams::kCropActive.stdString(), true);
    parameters.SetValueForKey(CEParams::kKeystoningKeepOriginalSize.stdString(), false);
}

} // namespace CeUtils
