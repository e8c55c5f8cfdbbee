/*
 * Recognises a file's format from its first 64 bytes, then, for classic TIFF headers, by walking
 * the directories to find DNGs, then by extension, and last by asking the raw decoder.
 * GetFileFormatFromPath keeps the result in the file's FileMemo entry when there is one.
 * storedTiffOrientation uses the same directory walker to read a single tag, and
 * ImageFormatForFileFormat groups the formats by how their pixels are decoded.
 */
#include "OrvoFramework/FileFormat.h"

#include "OrvoFramework/private/FileMemo.h"
#include "OrvoFramework/private/RawDecoder.h"
#include "OrvoFramework/private/StoredOrientation.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstring>
#include <vector>

namespace Orvo {
namespace {

constexpr quint16 kTagNewSubFileType = 254;
constexpr quint16 kTagPhotometric = 262;
constexpr quint16 kTagOrientation = 274;
constexpr quint16 kTagSubIFDs = 330;
constexpr quint16 kTagDNGVersion = 50706;
constexpr quint16 kPhotometricLinearRaw = 34892;
// Bounds for walking a file we do not trust.
constexpr int kMaxIfdEntries = 4096;
// A longer list is refused as a whole, not cut short; classifyTiff then judges by the first
// directory alone.
constexpr int kMaxSubIfds = 16;

// One 12-byte directory entry: tag at byte 0, type at 2, count at 4, value at 8. The type matters
// for the value: a big-endian SHORT 6 is stored as 00 06 00 00 and would read as 393216 if taken
// as 32 bits.
struct IfdEntry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    quint32 value = 0; // the value itself when it fits, else its offset
};

/// Reads classic (32-bit offset) TIFF directories with every offset checked
/// against the file size.
class TiffWalker
{
public:
    TiffWalker(QFile& file, bool bigEndian) : m_file(file), m_bigEndian(bigEndian) {}

    // Reads the entry count and then all entries in one go. Ten entries at offset 8 end at 8 + 2 +
    // 120 = 130, so the file must have at least 130 bytes. On failure `entries` is left empty.
    bool readIfd(quint32 offset, std::vector<IfdEntry>& entries)
    {
        entries.clear();
        quint16 count = 0;
        if (!read16(offset, count) || count == 0 || count > kMaxIfdEntries)
            return false;
        // Summed in 64 bits, since an offset near 2^32 would wrap round and pass the size check.
        const qint64 end = qint64(offset) + 2 + qint64(count) * 12;
        if (end > m_file.size())
            return false;
        QByteArray raw;
        if (!readAt(offset + 2, count * 12, raw))
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
        for (int i = 0; i < count; ++i, p += 12) {
            IfdEntry entry;
            entry.tag = u16(p);
            entry.type = u16(p + 2);
            entry.count = u32(p + 4);
            // SHORT values sit in the first half of the value field.
            entry.value = (entry.type == 3 && entry.count == 1) ? u16(p + 8) : u32(p + 8);
            entries.push_back(entry);
        }
        return true;
    }

    bool read32Array(quint32 offset, quint32 count, std::vector<quint32>& out)
    {
        out.clear();
        QByteArray raw;
        // The count is checked before it is multiplied, which keeps the size at 64 bytes or less.
        if (count == 0 || count > kMaxSubIfds || !readAt(offset, int(count) * 4, raw))
            return false;
        for (quint32 i = 0; i < count; ++i)
            out.push_back(u32(reinterpret_cast<const unsigned char*>(raw.constData()) + i * 4));
        return true;
    }

private:
    // Succeeds only when all `size` bytes arrive; a short read counts as failure, so callers may
    // index the buffer without checking again. It moves the file position.
    bool readAt(qint64 offset, int size, QByteArray& out)
    {
        if (offset < 0 || size < 0 || offset + size > m_file.size() || !m_file.seek(offset))
            return false;
        out = m_file.read(size);
        return out.size() == size;
    }
    bool read16(quint32 offset, quint16& value)
    {
        QByteArray raw;
        if (!readAt(offset, 2, raw))
            return false;
        value = u16(reinterpret_cast<const unsigned char*>(raw.constData()));
        return true;
    }
    quint16 u16(const unsigned char* p) const
    {
        return m_bigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
    }
    quint32 u32(const unsigned char* p) const
    {
        return m_bigEndian ? (quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3])
                           : (quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]);
    }

    QFile& m_file;
    bool m_bigEndian;
};

// Gives the first match, as a pointer into `entries` that is valid only until the vector is
// changed or refilled.
const IfdEntry* findTag(const std::vector<IfdEntry>& entries, quint16 tag)
{
    for (const IfdEntry& entry : entries)
        if (entry.tag == tag)
            return &entry;
    return nullptr;
}

enum class TiffKind
{
    NotDng,
    MosaicDng,
    LinearDng
};

/// A DNG is linear when its full-resolution image (NewSubFileType 0) is
/// stored as LinearRaw rather than as a colour filter array.
TiffKind classifyTiff(QFile& file, bool bigEndian, quint32 ifd0Offset)
{
    TiffWalker walker(file, bigEndian);
    std::vector<IfdEntry> ifd0;
    if (!walker.readIfd(ifd0Offset, ifd0) || !findTag(ifd0, kTagDNGVersion))
        return TiffKind::NotDng;

    // A directory without the tag counts as full resolution, as 0 is the tag's default.
    auto isMainImage = [](const std::vector<IfdEntry>& ifd) {
        const IfdEntry* sub = findTag(ifd, kTagNewSubFileType);
        return !sub || sub->value == 0;
    };
    auto kindOf = [](const std::vector<IfdEntry>& ifd) {
        const IfdEntry* photometric = findTag(ifd, kTagPhotometric);
        return photometric && photometric->value == kPhotometricLinearRaw ? TiffKind::LinearDng
                                                                          : TiffKind::MosaicDng;
    };

    if (const IfdEntry* subIfds = findTag(ifd0, kTagSubIFDs)) {
        std::vector<quint32> offsets;
        // A single offset fits in the value field itself; with more, the field says where the list
        // starts.
        if (subIfds->count == 1)
            offsets.push_back(subIfds->value);
        else
            walker.read32Array(subIfds->value, subIfds->count, offsets);
        // Kept apart from ifd0, because subIfds still points into that vector.
        std::vector<IfdEntry> sub;
        // The first readable full-resolution directory decides; unreadable ones and previews are
        // passed over.
        for (quint32 offset : offsets)
            if (walker.readIfd(offset, sub) && isMainImage(sub))
                return kindOf(sub);
    }
    // Without such a sub-image the first directory is judged itself. If that is only a preview,
    // the DNG is taken as mosaic.
    return isMainImage(ifd0) ? kindOf(ifd0) : TiffKind::MosaicDng;
}

/// The offset of a classic TIFF's first directory, from its 8-byte header.
quint32 firstDirectoryOffset(const unsigned char* b, bool littleEndian)
{
    return littleEndian ? (quint32(b[7]) << 24 | quint32(b[6]) << 16 | quint32(b[5]) << 8 | b[4])
                        : (quint32(b[4]) << 24 | quint32(b[5]) << 16 | quint32(b[6]) << 8 | b[7]);
}

// Magic texts may hold NUL bytes, so their length comes from the array.
template <int N> bool startsWith(const QByteArray& head, int offset, const char (&magic)[N])
{
    // N counts the literal's closing NUL: "MM\0*" has N = 5 and compares 4 bytes, where strlen
    // would stop at 2.
    constexpr int length = N - 1;
    return head.size() >= offset + length && std::memcmp(head.constData() + offset, magic, length) == 0;
}

// Expects the extension in lower case, as GetFileFormatFromPath passes it.
FileFormat tiffBasedRawForExtension(const QString& ext)
{
    static const struct
    {
        const char* ext;
        FileFormat format;
    } table[] = {{"nef", kFileFormatNEF}, {"nrw", kFileFormatNRW}, {"arw", kFileFormatARW},
                 {"pef", kFileFormatPEF}, {"srw", kFileFormatSRW}, {"3fr", kFileFormat3FR},
                 {"cr2", kFileFormatCR2}};
    for (const auto& entry : table)
        if (ext == QLatin1String(entry.ext))
            return entry.format;
    return kFileFormatNone;
}

FileFormat detect(QFile& file, const QString& ext)
{
    const QByteArray head = file.read(64);
    if (head.size() < 4)
        return kFileFormatNone;
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());

    // THM files are JPEGs by content, so only the extension tells them apart.
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return ext == QLatin1String("thm") ? kFileFormatTHM : kFileFormatJPEG;
    if (startsWith(head, 0, "\x89PNG"))
        return kFileFormatPNG;
    if (startsWith(head, 0, "BM") && head.size() >= 14)
        return kFileFormatBMP;
    if (startsWith(head, 0, "\0MRM"))
        return kFileFormatMRW;
    if (startsWith(head, 0, "FUJIFILMCCD-RAW"))
        return kFileFormatRAF;
    // The mark starts at byte 4, after the box's 4-byte size.
    if (startsWith(head, 4, "ftypcrx "))
        return kFileFormatCR3;
    if (startsWith(head, 0, "II\x1a\0\0\0HEAPCCDR"))
        return kFileFormatCRW;
    if (startsWith(head, 0, "IIRO") || startsWith(head, 0, "IIRS") || startsWith(head, 0, "MMOR"))
        return kFileFormatORF;
    if (startsWith(head, 0, "IIU\0"))
        return ext == QLatin1String("rwl") ? kFileFormatRWL : kFileFormatRW2;

    const bool little = startsWith(head, 0, "II*\0");
    const bool big = startsWith(head, 0, "MM\0*");
    if ((startsWith(head, 0, "II+\0") || startsWith(head, 0, "MM\0+")) && head.size() >= 16)
        return kFileFormatBigTIFF;
    if ((little || big) && head.size() >= 8) {
        // Tested before the directories are walked, since this mark in the header already settles
        // the format.
        if (startsWith(head, 8, "CR"))
            return kFileFormatCR2;
        switch (classifyTiff(file, big, firstDirectoryOffset(b, little))) {
        case TiffKind::LinearDng:
            return ext == QLatin1String("orvo") ? kFileFormatORVO : kFileFormatLinearDNG;
        case TiffKind::MosaicDng:
            return ext == QLatin1String("orvo") ? kFileFormatORVO : kFileFormatDNG;
        case TiffKind::NotDng:
            break;
        }
        // Asked only after the DNG test, so a DNG renamed to .nef is still reported as a DNG.
        const FileFormat raw = tiffBasedRawForExtension(ext);
        if (raw != kFileFormatNone)
            return raw;
    }
    // Formats without a number of their own (and TIFF-based raws under an
    // unfamiliar name) are only known by the raw decoder.
    if (RawDecoder::identifies(file.fileName()))
        return kFileFormatOtherRaw;
    // Many raws share the TIFF header, so plain TIFF is the answer only once the decoder has
    // declined the file.
    if (little || big)
        return kFileFormatTIFF;
    return kFileFormatNone;
}

} // namespace

FileFormat GetFileFormatFromPath(const std::string& path)
{
    FileMemo::Entry* memo = FileMemo::entryFor(path);
    if (memo && memo->hasFormat)
        return memo->format;
    const QString qpath = QString::fromStdString(path);
    QFile file(qpath);
    if (qpath.isEmpty() || !QFileInfo(qpath).isFile() || !file.open(QIODevice::ReadOnly))
        return kFileFormatNone;
    // Only the part after the last dot counts: "a.b.NEF" gives "nef".
    const FileFormat format = detect(file, QFileInfo(qpath).suffix().toLower());
    // An unrecognised file is remembered as kFileFormatNone, which is why hasFormat is a flag of
    // its own. A file that could not be opened is not remembered and is tried again on the next
    // call.
    if (memo) {
        memo->format = format;
        memo->hasFormat = true;
    }
    return format;
}

// Returns the first directory's orientation as stored, without checking that it is a valid one, or
// -1 when the file, its header or the tag cannot be read.
int storedTiffOrientation(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(8);
    // Olympus raws are laid out as TIFF under magics of their own.
    const bool little =
        startsWith(head, 0, "II*\0") || startsWith(head, 0, "IIRO") || startsWith(head, 0, "IIRS");
    const bool big = startsWith(head, 0, "MM\0*") || startsWith(head, 0, "MMOR");
    if ((!little && !big) || head.size() < 8)
        return -1;
    TiffWalker walker(file, big);
    std::vector<IfdEntry> entries;
    if (!walker.readIfd(
            firstDirectoryOffset(reinterpret_cast<const unsigned char*>(head.constData()), little), entries))
        return -1;
    // Some writers store the tag as a LONG; it is read whole, as EXIF readers do.
    const IfdEntry* orientation = findTag(entries, kTagOrientation);
    // Type 3 is SHORT and 4 is LONG. With another type or count the value field may hold an offset
    // instead of the number.
    const bool single =
        orientation && (orientation->type == 3 || orientation->type == 4) && orientation->count == 1;
    // The cap keeps a large LONG from turning negative as an int and passing for the -1 of
    // failure: 6 stays 6, 70000 becomes 65535.
    return single ? int(qMin<quint32>(orientation->value, 0xffff)) : -1;
}

FileFormat GetFileFormat(const std::string& path)
{
    return GetFileFormatFromPath(path);
}

// Takes a plain int, so stored numbers can be passed as they are; kFileFormatUnused and unknown
// numbers give kImageFormatNone. A new raw format must be listed here to be treated as raw.
ImageFormat ImageFormatForFileFormat(int format)
{
    switch (format) {
    case kFileFormatJPEG:
    case kFileFormatTHM:
        return kImageFormatJPEG;
    case kFileFormatTIFF:
    case kFileFormatBigTIFF:
        return kImageFormatTIFF;
    case kFileFormatBMP:
    case kFileFormatPNG:
        return kImageFormatBitmap;
    case kFileFormatDNG:
    case kFileFormatLinearDNG:
    case kFileFormatCR2:
    case kFileFormatCR3:
    case kFileFormatCRW:
    case kFileFormatNEF:
    case kFileFormatMRW:
    case kFileFormatARW:
    case kFileFormatRAF:
    case kFileFormatPEF:
    case kFileFormatORF:
    case kFileFormatRW2:
    case kFileFormatNRW:
    case kFileFormatSRW:
    case kFileFormatCFA:
    case kFileFormatORVO:
    case kFileFormatRWL:
    case kFileFormat3FR:
    case kFileFormatOtherRaw:
        return kImageFormatRaw;
    default:
        return kImageFormatNone;
    }
}

} // namespace Orvo

// Expects an ImageFormat, not a FileFormat: kFileFormatCR2 is 5 and would give false, so convert
// with ImageFormatForFileFormat first.
bool ORVOImage_IsRawFormat(int imageFormat)
{
    return imageFormat == Orvo::kImageFormatRaw;
}
