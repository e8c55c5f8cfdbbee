#include "MetadataWriter.h"

#include <OrvoFramework/ExifRational.h>
#include <UtilsDllLumetrav1/Calendar.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifndef LUMETRA_SAVER_VERSION
#define LUMETRA_SAVER_VERSION "0"
#endif

namespace LumetraSaver {
namespace {

const char* const kXmpPrefix = "lumetra";
const char* const kXmpNamespace = "http://ns.orvo.com/lumetra/1.0/";

void registerNamespaceOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            Exiv2::XmpProperties::registerNs(kXmpNamespace, kXmpPrefix);
        } catch (const Exiv2::AnyError& e) {
            ORVO_LOG('E', "Cannot register XMP namespace: " << e.what());
        }
    });
}

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Tags that describe the source's pixel layout or point into its structure:
// they are wrong for the output, which has its own. 0x8290 is the offset of
// Kodak's private directory in the source file; the subject's area (0x9214)
// and location (0xa214) are points in the source's unturned, uncropped picture.
bool isLayoutTag(uint16_t tag)
{
    static const std::set<uint16_t> tags = {
        0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0111, 0x0112, 0x0115, 0x0116, 0x0117,
        0x011a, 0x011b, 0x011c, 0x0128, 0x0131, 0x013d, 0x0142, 0x0143, 0x0144, 0x0145, 0x014a, 0x0153,
        0x0201, 0x0202, 0x0211, 0x0212, 0x0213, 0x0214, 0x02bc, 0x828d, 0x828e, 0x8290, 0x8769, 0x8773,
        0x8825, 0xa005, 0x9214, 0xa001, 0xa002, 0xa003, 0x9211, 0xa302, 0xa214,
    };
    // Everything in the DNG tag range describes the source container.
    return tags.count(tag) > 0 || (tag >= 0xc612 && tag <= 0xcfff);
}

/// `noteDecoded`: Exiv2 decoded the source's maker note, and writes it anew
/// with its offsets fitted to the output. One it could not decode would go
/// as bytes whose offsets count from the source's header and point at other
/// bytes in the output.
bool keepSourceDatum(const Exiv2::Exifdatum& datum, bool withMakerNote, bool noteDecoded)
{
    const std::string group = datum.groupName();
    if (group == "Image" || group == "Photo")
        return !isLayoutTag(datum.tag()) && (datum.tag() != 0x927c || (withMakerNote && noteDecoded));
    if (group == "GPSInfo")
        return true;
    if (group == "Iop" || group == "Thumbnail" || group.rfind("SubImage", 0) == 0 ||
        group.rfind("Image", 0) == 0 || group.rfind("SubThumb", 0) == 0)
        return false;
    // The remaining groups belong to the maker note. Nikon Capture's block
    // (0x0e01) holds that editor's settings for the raw, its rotation among
    // them, which do not describe a developed and already turned output; raw
    // readers turn by that rotation over the Orientation tag.
    if (datum.tag() == 0x0e01 && (group == "Nikon1" || group == "Nikon3"))
        return false;
    return withMakerNote;
}

/// The source's value of a datum, ready for an output, which is written
/// little-endian. A Unicode user comment holds UTF-16 in its file's byte
/// order, which Exiv2 turns through iconv's UCS-2: that refuses characters
/// beyond it (emoji), and the bytes then keep the source's order.
std::unique_ptr<Exiv2::Value> outputValue(const Exiv2::Value& value)
{
    const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&value);
    if (!comment || comment->byteOrder_ != Exiv2::bigEndian ||
        comment->charsetId() != Exiv2::CommentValue::unicode)
        return std::unique_ptr<Exiv2::Value>(value.clone().release());
    Exiv2::DataBuf bytes(comment->size());
    comment->copy(bytes.pData_, Exiv2::bigEndian);
    for (long i = 8; i + 1 < bytes.size_; i += 2)
        std::swap(bytes.pData_[i], bytes.pData_[i + 1]);
    auto turned = std::make_unique<Exiv2::CommentValue>();
    turned->read(bytes.pData_, bytes.size_, Exiv2::littleEndian);
    return turned;
}

/// What a JPEG's EXIF segment can hold: 65,535 bytes less its length field
/// and the "Exif" header.
constexpr size_t kJpegExifRoom = 65535 - 2 - 6;

/// The largest value Exiv2 keeps in any case when it fits data to a segment.
constexpr long kLargestValueKept = 4096;

/// A tag by its group and number. Exiv2 gives some maker-note tags of one
/// group the same name (Canon's two custom-function tables, Panasonic's two
/// contrasts), and a look-up by name finds only the first of them.
struct TagId
{
    std::string group;
    uint16_t tag = 0;
    bool operator<(const TagId& other) const
    {
        return std::tie(group, tag) < std::tie(other.group, other.tag);
    }
};

Exiv2::ExifData::iterator findTag(Exiv2::ExifData& exif, const TagId& id)
{
    return std::find_if(exif.begin(), exif.end(), [&id](const Exiv2::Exifdatum& datum) {
        return datum.tag() == id.tag && datum.groupName() == id.group;
    });
}

/// Leaves out the largest of the values copied from the source (long
/// captions and comments) until the EXIF fits one JPEG segment, so that
/// the photo keeps its output and the small facts that link it to its
/// source. False when it does not fit once those given are left out.
bool fitJpegSegment(Exiv2::ExifData& exif, std::vector<TagId> copied)
{
    // Of data too large for a segment Exiv2 quietly writes what fits, leaving
    // out every value over 20 KiB (4 KiB for tags it does not know), so the
    // data fits only if what it wrote holds every such value of the photo's
    // own directories. (A maker note's are read back in other ways.)
    const auto fits = [&exif] {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        if (blob.size() > kJpegExifRoom)
            return false;
        Exiv2::ExifData written;
        Exiv2::ExifParser::decode(written, blob.data(), uint32_t(blob.size()));
        return std::all_of(exif.begin(), exif.end(), [&written](const Exiv2::Exifdatum& datum) {
            const std::string group = datum.groupName();
            return datum.size() <= kLargestValueKept ||
                   (group != "Image" && group != "Photo" && group != "GPSInfo") ||
                   findTag(written, {group, datum.tag()}) != written.end();
        });
    };
    if (fits())
        return true;
    std::vector<std::pair<long, TagId>> bySize;
    for (TagId& id : copied) {
        const auto it = findTag(exif, id);
        if (it != exif.end())
            bySize.emplace_back(it->size(), std::move(id));
    }
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [size, id] : bySize) {
        const auto it = findTag(exif, id);
        if (it == exif.end())
            continue;
        ORVO_LOG('W', "Leaving out " << it->key() << " (" << size << " bytes): the EXIF outgrows a JPEG");
        exif.erase(it);
        if (fits())
            return true;
    }
    return false;
}

/// Whether the source can still be opened and its start read. Tells a
/// source whose metadata Exiv2 cannot make sense of (a format it does not
/// know), which is processed without it, from one that has gone or stopped
/// reading (a card pulled) since its picture was read, whose output would
/// quietly lose the shot's facts. Only the start is read: a raw on a share
/// is not fetched again.
bool stillReadable(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray start(64 * 1024, Qt::Uninitialized);
    return file.read(start.data(), start.size()) > 0;
}

/// The source's EXIF, empty when it holds none Exiv2 reads; nothing when
/// the source itself cannot be read.
std::optional<Exiv2::ExifData> readSourceExif(const QString& sourcePath, bool* canonCrw = nullptr)
{
    try {
        auto image = Exiv2::ImageFactory::open(nativePath(sourcePath));
        if (image.get()) {
            image->readMetadata();
            if (canonCrw)
                *canonCrw = image->imageType() == Exiv2::ImageType::crw;
            return image->exifData();
        }
    } catch (const Exiv2::AnyError& e) {
        ORVO_LOG('W', "No readable metadata in " << sourcePath << ": " << e.what());
    } catch (const std::exception& e) {
        ORVO_LOG('W', "No readable metadata in " << sourcePath << ": " << e.what());
    }
    if (!stillReadable(sourcePath))
        return std::nullopt;
    return Exiv2::ExifData();
}

/// The first value of `key` as a number; 0 when absent, empty or n/0.
double rationalValue(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return 0.0;
    return Orvo::exifRatio(*it).value_or(0.0);
}

// Further apart than a third of a stop; `stopsPerDoubling` is 1 for times,
// 2 for f-numbers.
bool disagrees(double stored, double read, double stopsPerDoubling)
{
    return stored <= 0 || std::abs(std::log2(stored / read)) * stopsPerDoubling > 1.0 / 3.0 + 1e-3;
}

// Unsigned, as the standard types the tag: readers such as libtiff drop a signed one.
Exiv2::URational exposureRational(double seconds)
{
    if (seconds < 0.25)
        return {1, uint32_t(std::lround(1.0 / seconds))};
    return {uint32_t(std::lround(seconds * 10)), 10};
}

// Exiv2's translation of a CRW file into EXIF garbles long exposures (the
// D30's 5 s becomes 1 s) and shifts the date by this machine's time zone;
// the raw decoder reads them from the file.
void mendCanonCrw(Exiv2::ExifData& exif, const MetadataWriter::ShotFacts& shot)
{
    if (shot.timestamp > 0) {
        ORVO_Lumetrav1::ensureCalendar();
        // In the C locale: Qt 5 formats dates with the user's digits.
        exif["Exif.Photo.DateTimeOriginal"] =
            QLocale::c()
                .toString(QDateTime::fromSecsSinceEpoch(shot.timestamp, Qt::UTC),
                          QStringLiteral("yyyy:MM:dd hh:mm:ss"))
                .toStdString();
    }
    // Times under 1/100000 s are no camera's; they would not fit the rational.
    if (shot.exposureTime >= 1e-5 &&
        disagrees(rationalValue(exif, "Exif.Photo.ExposureTime"), shot.exposureTime, 1))
        exif["Exif.Photo.ExposureTime"] = exposureRational(shot.exposureTime);
    if (shot.fNumber > 0 && disagrees(rationalValue(exif, "Exif.Photo.FNumber"), shot.fNumber, 2))
        exif["Exif.Photo.FNumber"] = Exiv2::URational(uint32_t(std::lround(shot.fNumber * 10)), 10);
}

// Many cameras record the ISO only in their maker note, which most editors
// do not read; the standard tag gets the maker note's value.
void addStandardIso(Exiv2::ExifData& exif, const Exiv2::ExifData& source)
{
    if (exif.findKey(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings")) != exif.end())
        return;
    const auto it = Exiv2::isoSpeed(source);
    if (it == source.end() || it->count() == 0)
        return;
    // The makers' stored values are coded (Canon's 160 is ISO 100); Exiv2's
    // printed form is the ISO, or a word such as "Auto" when there is none.
    bool ok = false;
    const int iso = QString::fromStdString(it->print(&source)).trimmed().toInt(&ok);
    if (ok && iso > 0 && iso <= 65535)
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(iso);
}

// A converted DNG can keep the body's serial number and the lens's range in
// its own tags only, which are left out with the rest of the DNG range; the
// standard tags take them where the source has none.
void addStandardBodyAndLens(Exiv2::ExifData& exif, const Exiv2::ExifData& source)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"Exif.Image.CameraSerialNumber", "Exif.Photo.BodySerialNumber"},
        {"Exif.Image.LensInfo", "Exif.Photo.LensSpecification"},
    };
    for (const auto& [dngKey, standardKey] : pairs) {
        const auto it = source.findKey(Exiv2::ExifKey(dngKey));
        if (it == source.end() || it->count() == 0 || exif.findKey(Exiv2::ExifKey(standardKey)) != exif.end())
            continue;
        exif[standardKey].setValue(&it->value());
    }
}

// TIFF-EP cameras (Kodak's DC50 and DC120) record the shot in the first
// directory, under the numbers EXIF gives these tags in its own, where
// readers look for them; the EXIF directory gets the values it lacks, in
// the types EXIF gives them. The first directory's copy then goes: readers
// flag it as misplaced, and once an editor changes one of the two, which
// one a reader shows depends on the reader.
void addStandardShotFromFirstIfd(Exiv2::ExifData& exif, const Exiv2::ExifData& source)
{
    // Exposure time, f-number, program, ISO, capture time, bias, subject
    // distance, metering, flash, focal length.
    static const uint16_t tags[] = {0x829a, 0x829d, 0x8822, 0x8827, 0x9003,
                                    0x9204, 0x9206, 0x9207, 0x9209, 0x920a};
    for (const uint16_t tag : tags) {
        const Exiv2::ExifKey standardKey(tag, "Photo");
        const Exiv2::ExifKey firstKey(tag, "Image");
        const auto it = source.findKey(firstKey);
        if (it == source.end())
            continue;
        if (it->count() > 0 && exif.findKey(standardKey) == exif.end()) {
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(standardKey.defaultTypeId());
            if (value->read(it->value().toString()) == 0 && value->count() > 0)
                exif.add(standardKey, value.get());
        }
        if (exif.findKey(standardKey) != exif.end()) {
            for (auto copy = exif.findKey(firstKey); copy != exif.end(); copy = exif.findKey(firstKey))
                exif.erase(copy);
        }
    }
}

// Sources Exiv2 cannot read (QuickTake, some Kodak raws) give no EXIF; the
// decoder still names the camera, as the DNG output does.
void addCameraName(Exiv2::ExifData& exif, const MetadataWriter::ShotFacts& shot)
{
    if (!shot.make.trimmed().isEmpty() && exif.findKey(Exiv2::ExifKey("Exif.Image.Make")) == exif.end())
        exif["Exif.Image.Make"] = shot.make.trimmed().toStdString();
    if (!shot.model.trimmed().isEmpty() && exif.findKey(Exiv2::ExifKey("Exif.Image.Model")) == exif.end())
        exif["Exif.Image.Model"] = shot.model.trimmed().toStdString();
}

// A CRW's focal length reaches Exiv2's EXIF in the maker note only, which
// most editors and lens profiles do not read; the standard tag gets the
// raw decoder's value where the source has none of its own.
void addStandardFocalLength(Exiv2::ExifData& exif, const MetadataWriter::ShotFacts& shot)
{
    if (!(shot.focalLength > 0 && shot.focalLength < 100000) ||
        exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalLength")) != exif.end())
        return;
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(uint32_t(std::lround(shot.focalLength * 10)), 10);
}

/// A JPEG's pixel density as EXIF gives it (resolution unit 2 inches, 3
/// centimetres); 72 per inch, EXIF's default, when its JFIF header gives
/// only an aspect ratio or is missing.
struct Density
{
    uint16_t x = 72;
    uint16_t y = 72;
    uint16_t unit = 2;
};

Density jfifDensity(const unsigned char* jpeg, size_t size)
{
    // SOI, APP0 marker and length, "JFIF\0", version, units, X and Y density.
    if (size < 18 || std::memcmp(jpeg, "\xff\xd8\xff\xe0", 4) != 0 || std::memcmp(jpeg + 6, "JFIF", 5) != 0)
        return {};
    const unsigned char units = jpeg[13];
    const uint16_t x = uint16_t(jpeg[14] << 8 | jpeg[15]);
    const uint16_t y = uint16_t(jpeg[16] << 8 | jpeg[17]);
    if ((units != 1 && units != 2) || x == 0 || y == 0)
        return {};
    return {x, y, uint16_t(units + 1)};
}

// The tags EXIF requires of a compressed picture. Those that describe the
// output's encoding are its own; its resolution is the one its JFIF header
// gives, so that readers of either agree. The versions stay the source's
// where it has them.
void addJpegTags(Exiv2::ExifData& exif, const Density& density)
{
    const auto setBytes = [&exif](const char* key, const char* data) {
        const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(data), 4);
        exif[key].setValue(&value);
    };
    for (const auto& [key, version] : {std::pair<const char*, const char*>{"Exif.Photo.ExifVersion", "0230"},
                                       {"Exif.Photo.FlashpixVersion", "0100"}}) {
        if (exif.findKey(Exiv2::ExifKey(key)) == exif.end())
            setBytes(key, version);
    }
    // Y, Cb, Cr, as every JPEG the program writes is encoded.
    setBytes("Exif.Photo.ComponentsConfiguration", "\1\2\3\0");
    exif["Exif.Image.XResolution"] = Exiv2::URational(density.x, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(density.y, 1);
    exif["Exif.Image.ResolutionUnit"] = density.unit;
    // Chroma centred, as JFIF has it.
    exif["Exif.Image.YCbCrPositioning"] = uint16_t(1);
}

void setCustomValues(Exiv2::ExifData& exif, Exiv2::XmpData& xmp, Exiv2::IptcData& iptc,
                     const QVariantMap& custom)
{
    for (auto it = custom.constBegin(); it != custom.constEnd(); ++it) {
        const std::string value = it.value().toString().toStdString();
        const QString& key = it.key();
        try {
            if (key.startsWith(QLatin1String("Exif.")))
                exif[key.toStdString()] = value;
            else if (key.startsWith(QLatin1String("Xmp.")))
                xmp[key.toStdString()] = value;
            else if (key.startsWith(QLatin1String("Iptc.")))
                iptc[key.toStdString()] = value;
            else
                xmp[MetadataWriter::customXmpKey(key).toStdString()] = value;
        } catch (const Exiv2::AnyError& e) {
            ORVO_LOG('W', "Cannot set metadata value " << key << ": " << e.what());
        }
    }
}

} // namespace

QString MetadataWriter::softwareText()
{
    return QStringLiteral("Orvo Lumetra ") + QStringLiteral(LUMETRA_SAVER_VERSION);
}

QString MetadataWriter::customXmpKey(const QString& key)
{
    QString name = key;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    if (name.isEmpty() || name.at(0).isDigit())
        name.prepend(QLatin1Char('_'));
    return QStringLiteral("Xmp.") + QLatin1String(kXmpPrefix) + QLatin1Char('.') + name;
}

std::optional<double> MetadataWriter::digitalZoomRatio(const QString& sourcePath)
{
    const std::optional<Exiv2::ExifData> exif = readSourceExif(sourcePath);
    if (!exif)
        return std::nullopt;
    return rationalValue(*exif, "Exif.Photo.DigitalZoomRatio");
}

MetadataWriter::Tagged::Tagged() = default;

MetadataWriter::Tagged::~Tagged() = default;

const unsigned char* MetadataWriter::Tagged::data() const
{
    // The image reads from memory, whose mmap() only hands out its buffer.
    return m_image ? m_image->io().mmap() : nullptr;
}

size_t MetadataWriter::Tagged::size() const
{
    return m_image ? m_image->io().size() : 0;
}

bool MetadataWriter::write(const QString& sourcePath, unsigned char* encoded, size_t size,
                           const QSize& outputSize, const QVariantMap& custom, const ShotFacts& shot,
                           Tagged* tagged, QString* error)
{
    tagged->m_image.reset();
    if (size > size_t(std::numeric_limits<long>::max())) {
        if (error)
            *error = QStringLiteral("output too large");
        return false;
    }
    registerNamespaceOnce();
    bool canonCrw = false;
    const std::optional<Exiv2::ExifData> sourceExif = readSourceExif(sourcePath, &canonCrw);
    if (!sourceExif) {
        if (error)
            *error = QStringLiteral("the source cannot be read");
        return false;
    }
    const Exiv2::ExifData& source = *sourceExif;
    const bool hasMakerNote = source.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")) != source.end();
    const bool makerNoteDecoded = source.findKey(Exiv2::ExifKey("Exif.MakerNote.Offset")) != source.end();
    if (hasMakerNote && !makerNoteDecoded)
        ORVO_LOG('D', "Leaving out the maker note of " << sourcePath << ": Exiv2 does not decode it");

    // Read before Exiv2 may change the bytes.
    const Density density = jfifDensity(encoded, size);

    // A maker note Exiv2 cannot re-serialise must not cost the whole output:
    // the second attempt leaves it out.
    for (const bool withMakerNote : {true, false}) {
        try {
            // Read and written in memory: Exiv2 does not report every
            // failed write of a file, so the caller stores the result itself.
            auto image = Exiv2::ImageFactory::open(encoded, long(size));
            if (!image.get())
                throw Exiv2::Error(Exiv2::kerMemoryContainsUnknownImageType);
            image->readMetadata();
            Exiv2::ExifData exif = image->exifData();
            // A tag the source holds twice keeps its first value, the one
            // readers (the program included) take.
            std::vector<TagId> copied;
            std::set<TagId> seen;
            for (const Exiv2::Exifdatum& datum : source) {
                const TagId id{datum.groupName(), datum.tag()};
                if (!keepSourceDatum(datum, withMakerNote, makerNoteDecoded) || !seen.insert(id).second)
                    continue;
                const auto value = outputValue(datum.value());
                const auto existing = findTag(exif, id);
                if (existing == exif.end())
                    exif.add(Exiv2::ExifKey(id.tag, id.group), value.get());
                else
                    existing->setValue(value.get());
                copied.push_back(id);
            }
            addStandardShotFromFirstIfd(exif, source);
            if (canonCrw)
                mendCanonCrw(exif, shot);
            addStandardIso(exif, source);
            addStandardFocalLength(exif, shot);
            addStandardBodyAndLens(exif, source);
            addCameraName(exif, shot);
            exif["Exif.Image.Software"] = softwareText().toStdString();
            exif["Exif.Image.Orientation"] = uint16_t(1);
            exif["Exif.Photo.PixelXDimension"] = uint32_t(outputSize.width());
            exif["Exif.Photo.PixelYDimension"] = uint32_t(outputSize.height());
            exif["Exif.Photo.ColorSpace"] = uint16_t(1);
            if (image->imageType() == Exiv2::ImageType::jpeg)
                addJpegTags(exif, density);
            Exiv2::XmpData xmp = image->xmpData();
            Exiv2::IptcData iptc = image->iptcData();
            setCustomValues(exif, xmp, iptc, custom);
            // The maker note goes before any caption: the attempt that keeps
            // it leaves nothing out, the next one the largest values.
            if (image->imageType() == Exiv2::ImageType::jpeg &&
                !fitJpegSegment(exif, withMakerNote ? std::vector<TagId>() : copied)) {
                ORVO_LOG('W', "The EXIF of " << sourcePath << " outgrows a JPEG"
                                             << (withMakerNote ? " with its maker note" : ""));
                if (error)
                    *error = QStringLiteral("metadata too large for a JPEG");
                continue;
            }
            image->setExifData(exif);
            image->setXmpData(xmp);
            image->setIptcData(iptc);
            image->writeMetadata();
            tagged->m_image.reset(image.release());
            return true;
        } catch (const Exiv2::AnyError& e) {
            ORVO_LOG('W', "Writing metadata of " << sourcePath << (withMakerNote ? " with" : " without")
                                                 << " maker note failed: " << e.what());
            if (error)
                *error = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            if (error)
                *error = QString::fromUtf8(e.what());
            return false;
        }
    }
    return false;
}

} // namespace LumetraSaver
