#include "OrvoFramework/private/MetaData.h"

#include "OrvoFramework/Exif.h"
#include "OrvoFramework/ExifRational.h"
#include "OrvoFramework/private/FileMemo.h"
#include "OrvoFramework/private/RawDecoder.h"
#include <UtilsDllLumetrav1/Calendar.h>

#include <exiv2/exiv2.hpp>

#include <QDateTime>
#include <QImageReader>
#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace Orvo {
namespace {

void initialiseExiv2Once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The XMP toolkit is not thread-safe until initialised once.
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

using Lookup = Exiv2::ExifData::const_iterator (*)(const Exiv2::ExifData&);

Exiv2::ExifData::const_iterator findKey(const Exiv2::ExifData& exif, const char* key)
{
    try {
        return exif.findKey(Exiv2::ExifKey(key));
    } catch (...) {
        return exif.end();
    }
}

/// Exiv2's look-ups that also search the makers' notes, or the plain
/// standard tag when maker notes are not wanted.
Exiv2::ExifData::const_iterator lookup(const Exiv2::ExifData& exif, bool makerNotes, Lookup easy,
                                       const char* standardKey)
{
    if (makerNotes) {
        try {
            return easy(exif);
        } catch (...) {
        }
    }
    return findKey(exif, standardKey);
}

bool isUsable(const Exiv2::ExifData& exif, Exiv2::ExifData::const_iterator it)
{
    return it != exif.end() && it->count() > 0;
}

void putText(MetaData& out, const char* key, const Exiv2::ExifData& exif, Exiv2::ExifData::const_iterator it)
{
    if (!isUsable(exif, it))
        return;
    std::string text = it->toString();
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    if (!text.empty())
        out.entries[key] = MetaEntry::fromText(text);
}

long integerOf(Exiv2::ExifData::const_iterator it)
{
    // Some makers store a pair (mode, value); the value is the last element.
    const long n = it->count() > 1 && it->typeId() != Exiv2::asciiString ? long(it->count()) - 1 : 0;
    return it->toLong(n);
}

void putInteger(MetaData& out, const char* key, const Exiv2::ExifData& exif,
                Exiv2::ExifData::const_iterator it)
{
    if (isUsable(exif, it))
        out.entries[key] = MetaEntry::fromInteger(integerOf(it));
}

/// The speed in the standard tags when the ISO tag holds none: 0, or 65535,
/// which a camera writes for any speed from there up. The real one is in the
/// tags the sensitivity type names; 0 when none has it.
long speedOfSensitivityType(const Exiv2::ExifData& exif)
{
    static const char* const iso = "Exif.Photo.ISOSpeed";
    static const char* const rei = "Exif.Photo.RecommendedExposureIndex";
    static const char* const sos = "Exif.Photo.StandardOutputSensitivity";
    // By type 1 to 7, the ISO speed first, the output sensitivity last.
    static const std::vector<std::vector<const char*>> keysOfType = {
        {sos}, {rei}, {iso}, {rei, sos}, {iso, sos}, {iso, rei}, {iso, rei, sos}};
    const auto type = findKey(exif, "Exif.Photo.SensitivityType");
    if (!isUsable(exif, type))
        return 0;
    const long index = type->toLong(0);
    if (index < 1 || index > long(keysOfType.size()))
        return 0;
    for (const char* name : keysOfType[std::size_t(index - 1)]) {
        const auto it = findKey(exif, name);
        if (isUsable(exif, it) && it->toLong(0) > 0)
            return it->toLong(0);
    }
    return 0;
}

/// The ISO speed. The makers' notes store it in codes of their own (Canon's
/// 128 is ISO 50), which the metadata library's interpretation turns into
/// the speed; one that is no plain speed ("Auto") is left out.
void putIso(MetaData& out, const char* key, const Exiv2::ExifData& exif, Exiv2::ExifData::const_iterator it)
{
    if (!isUsable(exif, it))
        return;
    const std::string group = it->groupName();
    if (group == "Photo" || group == "Image") {
        long speed = integerOf(it);
        // Left out when unknown, so that the maker's note or the raw
        // decoder can tell it.
        if (speed == 0 || speed == 65535)
            speed = speedOfSensitivityType(exif);
        if (speed != 0)
            out.entries[key] = MetaEntry::fromInteger(speed);
        return;
    }
    std::string text;
    try {
        text = it->print(&exif);
    } catch (...) {
        return;
    }
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return;
    const long speed = std::stol(text);
    if (speed > 0)
        out.entries[key] = MetaEntry::fromInteger(speed);
}

void putReal(MetaData& out, const char* key, const Exiv2::ExifData& exif, Exiv2::ExifData::const_iterator it)
{
    if (!isUsable(exif, it))
        return;
    double value = 0;
    const Exiv2::TypeId type = it->typeId();
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        value = exifRatio(*it).value_or(0.0);
    } else {
        value = it->toFloat(0);
    }
    if (std::isfinite(value))
        out.entries[key] = MetaEntry::fromReal(value);
}

/// APEX values, used when the direct tag is absent or holds no value (a time
/// or f-number of 0/0, 1/0 or 0/1, read as 0).
void putApex(MetaData& out, const char* key, const Exiv2::ExifData& exif, const char* apexKey, bool aperture)
{
    const auto direct = out.entries.find(key);
    const bool unknown = direct != out.entries.end() && !(direct->second.real > 0);
    if (direct != out.entries.end() && !unknown)
        return;
    auto it = findKey(exif, apexKey);
    if (!isUsable(exif, it))
        return;
    const std::optional<double> apex = exifRatio(*it);
    // Firmware that has no reading writes 0 in both tags; the APEX 0 (1 s,
    // f/1.0) is then no value either. The direct tag's 0 stays, so the raw
    // decoder, which reads the same tags, does not turn it into one.
    if (!apex || (unknown && *apex == 0))
        return;
    const double value = aperture ? std::pow(2.0, *apex / 2.0) : std::pow(2.0, -*apex);
    // No more than the direct tag could hold (an unsigned rational lies
    // between 1/(2^32 - 1) and 2^32 - 1): APEX -1000 would show a time of
    // three hundred digits.
    constexpr double kMostRational = 4294967295.0;
    if (value >= 1.0 / kMostRational && value <= kMostRational)
        out.entries[key] = MetaEntry::fromReal(value);
}

void collect(const Exiv2::ExifData& exif, bool makerNotes, MetaData& out)
{
    using E = Exif;
    putText(out, E::kMetaDataMakerKey, exif, lookup(exif, makerNotes, Exiv2::make, "Exif.Image.Make"));
    putText(out, E::kMetaDataModelKey, exif, lookup(exif, makerNotes, Exiv2::model, "Exif.Image.Model"));
    putText(out, E::kMetaDataSoftwareKey, exif, findKey(exif, "Exif.Image.Software"));
    putText(out, E::kMetaDataDateTimeKey, exif, findKey(exif, "Exif.Image.DateTime"));
    putText(out, E::kMetaDataDateTimeOriginalKey, exif,
            lookup(exif, makerNotes, Exiv2::dateTimeOriginal, "Exif.Photo.DateTimeOriginal"));
    // Some cameras put the capture time in the first directory. Read here, it
    // comes before the raw decoder's time, which may be another tag's, so a
    // photo and its outputs (which copy the tag) read the same time.
    if (!out.entries.count(E::kMetaDataDateTimeOriginalKey))
        putText(out, E::kMetaDataDateTimeOriginalKey, exif, findKey(exif, "Exif.Image.DateTimeOriginal"));
    putText(out, E::kMetaDataDateTimeDigitalizedKey, exif, findKey(exif, "Exif.Photo.DateTimeDigitized"));
    putText(out, E::kMetaDataLensModelKey, exif, findKey(exif, "Exif.Photo.LensModel"));
    putInteger(out, E::kMetaDataOrientationKey, exif,
               lookup(exif, makerNotes, Exiv2::orientation, "Exif.Image.Orientation"));
    putIso(out, E::kMetaDataIsoSpeedRatingKey, exif,
           lookup(exif, makerNotes, Exiv2::isoSpeed, "Exif.Photo.ISOSpeedRatings"));
    putInteger(out, E::kMetaDataMeteringModeKey, exif,
               lookup(exif, makerNotes, Exiv2::meteringMode, "Exif.Photo.MeteringMode"));
    putInteger(out, E::kMetaDataExposureProgramKey, exif, findKey(exif, "Exif.Photo.ExposureProgram"));
    putInteger(out, E::kMetaDataExifSceneCaptureTypeKey, exif, findKey(exif, "Exif.Photo.SceneCaptureType"));
    putInteger(out, E::kMetaDataExifImageWidthKey, exif, findKey(exif, "Exif.Photo.PixelXDimension"));
    putInteger(out, E::kMetaDataExifImageHeightKey, exif, findKey(exif, "Exif.Photo.PixelYDimension"));
    putReal(out, E::kMetaDataExposureTimeKey, exif,
            lookup(exif, makerNotes, Exiv2::exposureTime, "Exif.Photo.ExposureTime"));
    putApex(out, E::kMetaDataExposureTimeKey, exif, "Exif.Photo.ShutterSpeedValue", false);
    putReal(out, E::kMetaDataApertureKey, exif,
            lookup(exif, makerNotes, Exiv2::fNumber, "Exif.Photo.FNumber"));
    putApex(out, E::kMetaDataApertureKey, exif, "Exif.Photo.ApertureValue", true);
    putReal(out, E::kMetaDataExposureBiasKey, exif,
            lookup(exif, makerNotes, Exiv2::exposureBiasValue, "Exif.Photo.ExposureBiasValue"));
    putReal(out, E::kMetaDataExifDigitalZoomRatioKey, exif, findKey(exif, "Exif.Photo.DigitalZoomRatio"));
    putReal(out, E::kMetaDataFocalLengthKey, exif,
            lookup(exif, makerNotes, Exiv2::focalLength, "Exif.Photo.FocalLength"));
}

/// Reads the standard EXIF tags into `out` and, when wanted, what the
/// makers' notes add into `notes`. Exiv2's exceptions stop here.
bool readExiv2(const std::string& path, const MappedFile& mapped, bool makerNotes, MetaData& out,
               MetaData& notes, std::string& error)
{
    initialiseExiv2Once();
    try {
        // From memory Exiv2 neither opens nor maps the file again.
        auto image = mapped.isMapped() && mapped.size() <= std::size_t(std::numeric_limits<long>::max())
                         ? Exiv2::ImageFactory::open(mapped.data(), long(mapped.size()))
                         : Exiv2::ImageFactory::open(path);
        if (!image.get()) {
            error = "unknown metadata format";
            return false;
        }
        if (image->imageType() == Exiv2::ImageType::crw) {
            // Exiv2 turns a CRW file's time stamp into its date through
            // localtime(), whose result buffer the whole process shares.
            static std::mutex crwReads;
            auto* crw = dynamic_cast<Exiv2::CrwImage*>(image.get());
            const bool fromMapping = crw && mapped.isMapped() &&
                                     mapped.size() <= std::numeric_limits<std::uint32_t>::max();
            std::lock_guard<std::mutex> lock(crwReads);
            // readMetadata() first copies the whole file into a zeroed buffer
            // it never parses; the mapping is parsed directly instead.
            if (fromMapping)
                Exiv2::CrwParser::decode(crw, mapped.data(), std::uint32_t(mapped.size()));
            else
                image->readMetadata();
        } else {
            image->readMetadata();
        }
        const Exiv2::ExifData& exif = image->exifData();
        collect(exif, false, out);
        if (makerNotes)
            collect(exif, true, notes);
        return true;
    } catch (const Exiv2::AnyError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown metadata error";
    }
    return false;
}

/// `utc`: the decoder read the camera's clock as a count of seconds, as if
/// that clock ran on UTC (CRW). Otherwise it turned the EXIF date into a
/// time through the local time zone, and the same zone turns it back.
std::string exifDateText(std::time_t time, bool utc)
{
    if (time <= 0)
        return std::string();
    ORVO_Lumetrav1::ensureCalendar();
    // In the C locale: Qt 5 formats dates with the user's digits (Arabic
    // ones, say), which no EXIF reader takes.
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(qint64(time), utc ? Qt::UTC : Qt::LocalTime),
                  QStringLiteral("yyyy:MM:dd hh:mm:ss"))
        .toStdString();
}

void fillGap(MetaData& out, const char* key, MetaEntry entry, bool present)
{
    if (present && !out.entries.count(key))
        out.entries[key] = std::move(entry);
}

/// Fills what the EXIF reading left open from the raw decoder's header
/// reading `info`.
void fillFromRawInfo(const RawDecoder::Info& info, MetaData& out)
{
    if (!info.opened)
        return;
    using E = Exif;
    out.rawOpened = true;
    out.rawDataPlausible = info.dataPlausible;
    out.linearDng = info.linear;
    // A DNG carries its own camera tags; the decoder's names for one without
    // them are placeholders ("DNG"), not the file's.
    const bool dng = out.fileFormat == kFileFormatDNG || out.fileFormat == kFileFormatLinearDNG ||
                     out.fileFormat == kFileFormatORVO;
    fillGap(out, E::kMetaDataMakerKey, MetaEntry::fromText(info.make), !dng && !info.make.empty());
    fillGap(out, E::kMetaDataModelKey, MetaEntry::fromText(info.model), !dng && !info.model.empty());
    fillGap(out, E::kMetaDataSoftwareKey, MetaEntry::fromText(info.software), !info.software.empty());
    // The decoder's time is its own loose reading of the date tags through
    // the local time zone: where the EXIF has any of them, the capture date
    // comes from those (an invalid one skipped, a skipped hour kept), not
    // from a second-hand copy of them. The older Canon container is the
    // exception: its EXIF date was dropped above.
    const bool crw = out.fileFormat == kFileFormatCRW;
    const bool exifDated = out.entries.count(E::kMetaDataDateTimeOriginalKey) ||
                           out.entries.count(E::kMetaDataDateTimeDigitalizedKey) ||
                           out.entries.count(E::kMetaDataDateTimeKey);
    const std::string date = exifDateText(info.timestamp, crw);
    fillGap(out, E::kMetaDataDateTimeOriginalKey, MetaEntry::fromText(date),
            !date.empty() && (crw || !exifDated));
    fillGap(out, E::kMetaDataOrientationKey, MetaEntry::fromInteger(info.orientation), info.orientation > 0);
    // A header value that is no finite number is unknown, as in the EXIF.
    const auto known = [](double value) { return std::isfinite(value) && value > 0; };
    fillGap(out, E::kMetaDataIsoSpeedRatingKey,
            MetaEntry::fromInteger(known(info.iso) ? std::lround(info.iso) : 0), known(info.iso));
    fillGap(out, E::kMetaDataExposureTimeKey, MetaEntry::fromReal(info.shutter), known(info.shutter));
    fillGap(out, E::kMetaDataApertureKey, MetaEntry::fromReal(info.aperture), known(info.aperture));
    fillGap(out, E::kMetaDataFocalLengthKey, MetaEntry::fromReal(info.focalLength), known(info.focalLength));
    fillGap(out, E::kMetaDataHasExtraFramesKey, MetaEntry::fromBool(true), info.frames > 1);
    if (info.width > 0 && info.height > 0) {
        out.entries[E::kMetaDataOrvoImageWidthKey] = MetaEntry::fromInteger(info.width);
        out.entries[E::kMetaDataOrvoImageHeightKey] = MetaEntry::fromInteger(info.height);
    }
}

/// The raw decoder reads formats Exiv2 does not (KDC, QuickTake, ...), and
/// knows the developed size; it fills what the EXIF reading left open.
void readRaw(const std::string& path, MetaData& out)
{
    const RawDecoder::Info info = RawDecoder::probe(QString::fromStdString(path));
    // Exiv2's translation of the older Canon container loses exposure
    // values, and shifts the date by the viewer's time zone; the decoder,
    // when it can read the file, has them from the file directly.
    if (out.fileFormat == kFileFormatCRW && info.opened) {
        for (const char* key : {Exif::kMetaDataIsoSpeedRatingKey, Exif::kMetaDataExposureTimeKey,
                                Exif::kMetaDataApertureKey, Exif::kMetaDataDateTimeOriginalKey})
            out.entries.erase(key);
    }
    fillFromRawInfo(info, out);
}

/// The facts derived last, from what was read.
void deriveRawFacts(bool rawFormat, MetaData& out)
{
    out.compressedRaw = out.rawOpened && out.fileFormat == kFileFormatCR3;
    const bool isRaw = rawFormat && out.rawOpened && !out.linearDng;
    out.entries[Exif::kMetaDataOrvoIsRawKey] = MetaEntry::fromBool(isRaw);
}

} // namespace

bool readMetaData(const std::string& path, FileFormat format, bool makerNotes, MetaData& out,
                  std::string& error)
{
    out = MetaData();
    out.fileFormat = format == kFileFormatNone ? GetFileFormatFromPath(path) : format;
    if (out.fileFormat == kFileFormatNone) {
        error = "unrecognised file format";
        return false;
    }
    std::string exivError;
    MetaData notes;
    bool exivRead = false;
    const bool raw = ORVOImage_IsRawFormat(ImageFormatForFileFormat(out.fileFormat));
    FileMemo::Entry* memo = FileMemo::entryFor(path);
    if (memo && memo->hasExif && memo->exif.fileFormat == out.fileFormat) {
        exivRead = memo->exifRead;
        exivError = memo->exifError;
        out.entries = memo->exif.entries;
        notes = memo->notes;
    } else {
        // One mapping of the file serves Exiv2 and the raw decoder's header
        // reading; both are remembered for the next questions about it.
        const MappedFile mapped(path, MappedFile::ReadSmall);
        exivRead = readExiv2(path, mapped, true, out, notes, exivError);
        RawDecoder::Info probe;
        const bool probed = memo && raw && !memo->hasProbe && mapped.isMapped();
        if (probed)
            probe = RawDecoder::probe(QString::fromStdString(path), mapped.data(), mapped.size());
        if (mapped.readFailed()) {
            // Read in part as zeros: nothing of it is the file's.
            const FileFormat format = out.fileFormat;
            out = MetaData();
            out.fileFormat = format;
            error = "the file could not be read";
            return false;
        }
        if (memo) {
            memo->exifRead = exivRead;
            memo->exifError = exivError;
            memo->exif = out;
            memo->notes = notes;
            memo->hasExif = true;
            if (probed) {
                memo->probe = probe;
                memo->hasProbe = true;
            }
        }
    }
    if (!makerNotes)
        notes = MetaData();
    if (raw) {
        readRaw(path, out);
    } else {
        QImageReader reader(QString::fromStdString(path));
        const QSize size = reader.size();
        if (size.isValid()) {
            out.entries[Exif::kMetaDataOrvoImageWidthKey] = MetaEntry::fromInteger(size.width());
            out.entries[Exif::kMetaDataOrvoImageHeightKey] = MetaEntry::fromInteger(size.height());
        }
    }
    for (auto& entry : notes.entries)
        out.entries.insert(entry);
    if (!exivRead && !out.rawOpened) {
        error = exivError;
        return false;
    }
    deriveRawFacts(raw, out);
    return true;
}

bool metaDataFromRawInfo(const RawDecoder::Info& info, FileFormat format, MetaData& out)
{
    out = MetaData();
    out.fileFormat = format;
    fillFromRawInfo(info, out);
    if (!out.rawOpened)
        return false;
    deriveRawFacts(ORVOImage_IsRawFormat(ImageFormatForFileFormat(format)), out);
    return true;
}

} // namespace Orvo
