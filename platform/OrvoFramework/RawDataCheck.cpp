#include "OrvoFramework/RawDataCheck.h"

#include <libraw/libraw.h>

#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

namespace Orvo {
namespace {

bool isDecoder(const char* name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (std::strcmp(name, candidate) == 0)
            return true;
    }
    return false;
}

/// The name of the decoder LibRaw chose for the file; empty when none.
const char* decoderName(LibRaw& raw)
{
    libraw_decoder_info_t decoder{};
    if (raw.get_decoder_info(&decoder) != LIBRAW_SUCCESS || !decoder.decoder_name)
        return "";
    return decoder.decoder_name;
}

/// The fewest bits the file can spend on a number of photosites.
struct Floor
{
    qint64 bits = 0;
    qint64 photosites = 1;
};

/// The floor the decoder's format sets: data stored as it is takes its bits
/// per sample; lossless JPEG and Nikon's Huffman data code every sample with
/// at least one bit; Canon's CRW codes every block of 64 photosites with at
/// least two. Every other compression may take as little as its content
/// allows, so it has no floor (0 bits).
Floor leastBits(LibRaw& raw, const libraw_internal_data_t& internal)
{
    const qint64 bits = internal.unpacker_data.tiff_bps;
    const qint64 samples = qMax<qint64>(1, internal.unpacker_data.tiff_samples);
    const char* name = decoderName(raw);
    if (isDecoder(name, {"canon_load_raw()"}))
        return {2, 64};
    if (bits <= 0 || bits > 32 || samples > 4)
        return {};
    if (isDecoder(name, {"packed_dng_load_raw()"}))
        return {bits * samples, 1};
    if (isDecoder(name, {"packed_load_raw()", "unpacked_load_raw()", "unpacked_load_raw_reversed()",
                         "eight_bit_load_raw()"}))
        return {bits, 1};
    if (isDecoder(name, {"lossless_dng_load_raw()", "lossless_jpeg_load_raw()", "nikon_load_raw()"}))
        return {samples, 1};
    return {};
}

/// Whether the data is stored as tiles: the decoder then finds it through a
/// table of tile offsets, and the data offset and size name that table.
bool isTiled(const libraw_internal_data_t& internal, const libraw_image_sizes_t& sizes)
{
    const unsigned tileWidth = internal.unpacker_data.tile_width;
    const unsigned tileLength = internal.unpacker_data.tile_length;
    return (tileWidth > 0 && tileWidth < sizes.raw_width) ||
           (tileLength > 0 && tileLength < sizes.raw_height);
}

/// Reads `size` bytes at `offset` of the file; false when they are not all there.
bool readAt(LibRaw_abstract_datastream& input, qint64 offset, void* to, int size)
{
    // Our streams throw at last on reads past the end.
    try {
        return input.seek(offset, SEEK_SET) == 0 && input.read(to, 1, size) == size;
    } catch (...) {
        return false;
    }
}

/// Whether the blocks of Fujifilm's compressed data lie in the file. The data
/// opens with a table of their sizes (four bytes each, big-endian, padded to
/// 16 bytes) and the blocks follow it one after the other; a file cut short
/// loses the blocks its table still counts.
bool fujiBlocksFit(const libraw_internal_data_t& internal, qint64 fileSize)
{
    LibRaw_abstract_datastream* input = internal.internal_data.input;
    const int blocks = internal.unpacker_data.fuji_total_blocks;
    if (!input || blocks <= 0)
        return false;
    const qint64 offset = qint64(internal.unpacker_data.data_offset);
    std::vector<uchar> table(size_t(blocks) * 4);
    if (!readAt(*input, offset, table.data(), int(table.size())))
        return false;
    qint64 end = offset + ((qint64(table.size()) + 15) & ~qint64(15));
    for (int i = 0; i < blocks; ++i)
        end += qFromBigEndian<quint32>(table.data() + 4 * i);
    return end <= fileSize;
}

/// The directory entries decoding reads its data through, and those the
/// mosaic's layout, levels and colours come from.
constexpr quint16 kStripOffsets = 0x111, kStripByteCounts = 0x117, kTileOffsets = 0x144,
                  kTileByteCounts = 0x145;
constexpr quint16 kNeededEntries[] = {kStripOffsets,
                                      kStripByteCounts,
                                      kTileOffsets,
                                      kTileByteCounts,
                                      0x828d /* CFARepeatPatternDim */,
                                      0x828e /* CFAPattern */,
                                      0xa302 /* CFAPattern in EXIF */,
                                      0xc61a /* BlackLevel */,
                                      0xc61d /* WhiteLevel */,
                                      0xc621 /* ColorMatrix1 */,
                                      0xc622 /* ColorMatrix2 */,
                                      0xc623 /* CameraCalibration1 */,
                                      0xc624 /* CameraCalibration2 */,
                                      0xc628 /* AsShotNeutral */};

/// What is damaged in the entries of a TIFF-based raw's directories that
/// decoding or colour depends on; empty when nothing is. LibRaw reads an
/// entry whose data lies past the end of the file as zeros and carries on,
/// and takes a table of strip offsets that its sizes do not match as one
/// strip at offset 0: either way the picture comes out shifted, with its
/// colours swapped or one flat colour. The walk reads only the directories'
/// entries (the chain from the header, sub-directories and the EXIF
/// directory; maker notes have formats of their own) and skips those LibRaw
/// does not read either: like LibRaw, it follows the link to a next
/// directory only along the chain from the header.
std::string damagedEntry(LibRaw_abstract_datastream& input, qint64 fileSize)
{
    uchar header[8];
    if (!readAt(input, 0, header, sizeof header))
        return {};
    const bool bigEndian = std::memcmp(header, "MM\0*", 4) == 0;
    if (!bigEndian && std::memcmp(header, "II*\0", 4) != 0)
        return {};
    const auto u16 = [bigEndian](const uchar* at) {
        return bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
    };
    const auto u32 = [bigEndian](const uchar* at) {
        return bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
    };
    // Sizes of TIFF's types, as LibRaw reads them (1 for types it does not know).
    static const char kTypeSizes[] = "11124811248484";
    constexpr int kMostDirectories = 64, kMostEntries = 512;
    struct Directory
    {
        qint64 at;
        bool inMainChain;
    };
    std::vector<Directory> pending{{u32(header + 4), true}};
    std::set<qint64> seen;
    while (!pending.empty() && int(seen.size()) < kMostDirectories) {
        const auto [at, inMainChain] = pending.back();
        pending.pop_back();
        uchar countBytes[2];
        if (at <= 0 || !seen.insert(at).second || !readAt(input, at, countBytes, 2))
            continue;
        const int entries = u16(countBytes);
        std::vector<uchar> table(size_t(entries) * 12 + 4);
        if (entries > kMostEntries || !readAt(input, at + 2, table.data(), int(table.size())))
            continue;
        qint64 offsetsCount[2] = {-1, -1}, sizesCount[2] = {-1, -1};
        for (int i = 0; i < entries; ++i) {
            const uchar* entry = table.data() + 12 * i;
            const quint16 tag = u16(entry), type = u16(entry + 2);
            const qint64 count = u32(entry + 4), value = u32(entry + 8);
            const qint64 size = count * (type < 14 ? kTypeSizes[type] - '0' : 1);
            const bool needed = std::find(std::begin(kNeededEntries), std::end(kNeededEntries), tag) !=
                                std::end(kNeededEntries);
            if (needed && size > 4 && value + size > fileSize) {
                char why[64];
                std::snprintf(why, sizeof why, "raw header entry 0x%04x lies beyond the end of the file",
                              tag);
                return why;
            }
            if (tag == kStripOffsets || tag == kTileOffsets)
                offsetsCount[tag == kTileOffsets] = count;
            if (tag == kStripByteCounts || tag == kTileByteCounts)
                sizesCount[tag == kTileByteCounts] = count;
            if (tag == 0x8769) { // the EXIF directory
                pending.push_back({value, false});
            } else if (tag == 0x14a) { // sub-directories
                std::vector<uchar> offsets(size_t(qMin<qint64>(count, kMostDirectories)) * 4);
                if (size <= 4)
                    pending.push_back({value, false});
                else if (readAt(input, value, offsets.data(), int(offsets.size())))
                    for (size_t j = 0; j < offsets.size(); j += 4)
                        pending.push_back({u32(offsets.data() + j), false});
            }
        }
        for (int kind = 0; kind < 2; ++kind) {
            if (offsetsCount[kind] >= 0 && sizesCount[kind] >= 0 && offsetsCount[kind] != sizesCount[kind])
                return kind ? "raw tile table is damaged" : "raw strip table is damaged";
        }
        if (inMainChain)
            pending.push_back({u32(table.data() + 12 * entries), true});
    }
    return {};
}

/// LibRaw keeps the directories it parsed to itself. A class derived from it
/// may name them, and the member pointer so formed reads any decoder.
struct ParsedDirectories : LibRaw
{
    /// Whether the directory the pixel data comes from stores it in several
    /// strips. LibRaw's data size is then the first strip's count read as
    /// four bytes: two counts run together when they are stored as 16-bit
    /// numbers, as TIFF writers do for strips of up to 64 KiB.
    static bool holdsSeveralStrips(LibRaw& raw, const libraw_internal_data_t& internal)
    {
        const auto& directories = raw.*(&ParsedDirectories::tiff_ifd);
        const unsigned count = qMin<unsigned>(internal.identify_data.tiff_nifds, LIBRAW_IFD_MAXCOUNT);
        for (unsigned i = 0; i < count; ++i) {
            if (directories[i].offset == internal.unpacker_data.data_offset &&
                directories[i].strip_offsets_count > 1)
                return true;
        }
        return false;
    }
};

/// The size of the data as the file states it. LibRaw reads it as four
/// bytes whatever its type, so a 16-bit size in a big-endian file comes out
/// in the upper half with zeros below.
qint64 statedSize(const libraw_internal_data_t& internal)
{
    const quint32 size = internal.unpacker_data.data_size;
    const bool bigEndian = internal.unpacker_data.order == 0x4d4d;
    return bigEndian && size > 0xffff && (size & 0xffff) == 0 ? qint64(size >> 16) : qint64(size);
}

} // namespace

bool RawDataFitsFile(LibRaw& raw, qint64 fileSize, std::string& why)
{
    const libraw_internal_data_t* internal = raw.get_internal_data_pointer();
    const qint64 pixels = qint64(raw.imgdata.sizes.raw_width) * raw.imgdata.sizes.raw_height;
    if (!internal || pixels <= 0) {
        why = "no raw pixel data";
        return false;
    }
    // This LibRaw reads floating-point samples as integers.
    if (internal->unpacker_data.tiff_sampleformat == 3) {
        why = "floating-point raw data is not supported";
        return false;
    }
    const qint64 offset = qint64(internal->unpacker_data.data_offset);
    const qint64 size = statedSize(*internal);
    const bool tiled = isTiled(*internal, raw.imgdata.sizes);
    const bool sizeStated = !tiled && !ParsedDirectories::holdsSeveralStrips(raw, *internal);
    if (offset < 0 || offset >= fileSize || size < 0 || (sizeStated && size > fileSize - offset) ||
        (isDecoder(decoderName(raw), {"fuji_compressed_load_raw()"}) &&
         !fujiBlocksFit(*internal, fileSize))) {
        why = "raw data lies beyond the end of the file";
        return false;
    }
    if (internal->internal_data.input) {
        const std::string damaged = damagedEntry(*internal->internal_data.input, fileSize);
        if (!damaged.empty()) {
            why = damaged;
            return false;
        }
    }
    // Compressed data may hold many photosites per byte: the floor is the
    // format's own, not a guess at how well pictures compress.
    const Floor floor = leastBits(raw, *internal);
    const qint64 available = tiled ? fileSize : fileSize - offset;
    if (floor.bits > 0 && available * 8 * floor.photosites < pixels * floor.bits) {
        why = "the file is too short for its raw data (stripped or truncated)";
        return false;
    }
    return true;
}

} // namespace Orvo
