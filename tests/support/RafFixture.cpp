/*
 * Builds a RAF file in memory from three parts made separately: a JPEG preview with EXIF, a
 * directory of tagged values and the compressed data. The last step works out where each part
 * starts, writes those offsets and lengths into the header, and pads between the parts to match.
 * The RAF's own numbers are big-endian, while the EXIF inside the preview is little-endian.
 */
#include "support/RafFixture.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

namespace LumTest {

namespace {

constexpr int kBlockWidth = 768;

void appendBig16(QByteArray& bytes, quint16 value)
{
    const uchar big[2] = {uchar(value >> 8), uchar(value)};
    bytes.append(reinterpret_cast<const char*>(big), 2);
}

void appendBig32(QByteArray& bytes, quint32 value)
{
    appendBig16(bytes, quint16(value >> 16));
    appendBig16(bytes, quint16(value));
}

// The outer remainder adds nothing when the size already fits: at an alignment of 16, 20 bytes
// gain 12 and 32 gain none.
void padTo(QByteArray& bytes, int alignment)
{
    bytes.append((alignment - bytes.size() % alignment) % alignment, '\0');
}

/// A JPEG preview whose EXIF (little-endian TIFF) names the body.
QByteArray preview()
{
    QImage picture(240, 160, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 240, 160);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);

    static const char make[] = "FUJIFILM", model[] = "X-T2";
    // The strings start after the 8-byte TIFF header, the 2-byte count, three 12-byte entries and
    // the 4-byte link to a next directory: 8 + 2 + 36 + 4 = 50.
    constexpr int kEntries = 3, kValues = 8 + 2 + kEntries * 12 + 4;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append(char(kEntries)).append('\0');
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        uchar bytes[12];
        qToLittleEndian(tag, bytes);
        qToLittleEndian(type, bytes + 2);
        qToLittleEndian(count, bytes + 4);
        qToLittleEndian(value, bytes + 8);
        tiff.append(reinterpret_cast<const char*>(bytes), 12);
    };
    // With their closing zeros the texts take 9 and 5 bytes, too long for an entry's 4-byte value
    // field, so the entries hold offsets: 50 and 59.
    entry(0x10f, 2, sizeof make, kValues);
    entry(0x110, 2, sizeof model, kValues + sizeof make);
    entry(0x112, 3, 1, 1);
    // A zero link says that no further directory follows.
    tiff.append(4, '\0');
    tiff.append(make, sizeof make).append(model, sizeof model);

    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray jpeg("\xff\xd8\xff\xe1", 4);
    // A JPEG segment's length counts its own two bytes but not the marker: 70 bytes of EXIF are
    // stated as 72.
    appendBig16(jpeg, quint16(exif.size() + 2));
    // The saved JPEG's first two bytes, its start marker, are dropped because `jpeg` already
    // begins with one.
    return jpeg + exif + buffer.data().mid(2);
}

/// The RAF's own directory (big-endian): sizes, X-Trans layout, white balance.
QByteArray directory(int width, int rows)
{
    static const char xtrans[36] = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                    1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
    QByteArray entries;
    const auto entry = [&](quint16 tag, const QByteArray& value) {
        appendBig16(entries, tag);
        appendBig16(entries, quint16(value.size()));
        entries += value;
    };
    QByteArray size;
    // Height comes before width here.
    appendBig16(size, quint16(rows));
    appendBig16(size, quint16(width));
    QByteArray balance;
    for (quint16 level : {302, 302, 500, 600})
        appendBig16(balance, level);
    entry(0x100, size);
    entry(0x121, size);
    entry(0x130, QByteArray("\0\x08\0\0", 4)); // photosites in rows, not turned 45 degrees
    entry(0x131, QByteArray(xtrans, sizeof xtrans));
    entry(0x2ff0, balance);
    QByteArray bytes;
    // The number of entries; keep it equal to the calls of `entry` above.
    appendBig32(bytes, 5);
    return bytes + entries;
}

} // namespace

QByteArray compressedRaf(int blocks, int rows, const QByteArray& block, quint32 statedSize)
{
    // Widths are written in 16 bits, so at most 85 blocks fit: 85 * 768 = 65280.
    const int width = kBlockWidth * blocks;
    // The compressed data's header: signature, lossless, X-Trans, bits,
    // height, rounded width, width, block width, blocks in a row, lines of six rows.
    QByteArray data;
    appendBig16(data, 0x4953);
    data.append(char(1)).append(char(16)).append(char(14));
    appendBig16(data, quint16(rows));
    appendBig16(data, quint16(width));
    appendBig16(data, quint16(width));
    appendBig16(data, kBlockWidth);
    data.append(char(blocks));
    appendBig16(data, quint16(rows / 6));
    // The table of block sizes. A `statedSize` other than 0 makes it disagree with the bytes that
    // really follow.
    for (int i = 0; i < blocks; ++i)
        appendBig32(data, statedSize ? statedSize : quint32(block.size()));
    // The header takes 16 bytes and the table 4 a block, so one block gives 20, padded to 32.
    padTo(data, 16);
    for (int i = 0; i < blocks; ++i)
        data += block;

    const QByteArray jpeg = preview();
    const QByteArray meta = directory(width, rows);
    QByteArray raf("FUJIFILMCCD-RAW 0201FF383501");
    raf += QByteArray("X-T2").leftJustified(32, '\0');
    raf += "0100";
    raf.append(20, '\0');
    const quint32 jpegAt = 0x100;
    // Rounds up to a multiple of 16 by adding 15 and clearing the low four bits: 1256 becomes
    // 1264.
    const quint32 metaAt = (jpegAt + jpeg.size() + 15) & ~15u;
    const quint32 dataAt = (metaAt + meta.size() + 15) & ~15u;
    for (quint32 value :
         {jpegAt, quint32(jpeg.size()), metaAt, quint32(meta.size()), dataAt, quint32(data.size())})
        appendBig32(raf, value);
    // leftJustified pads but does not cut. Each offset lies at or past the end of what comes
    // before, so each part lands exactly where the header says.
    raf = raf.leftJustified(int(jpegAt), '\0') + jpeg;
    raf = raf.leftJustified(int(metaAt), '\0') + meta;
    return raf.leftJustified(int(dataAt), '\0') + data;
}

QByteArray noiseBlock(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    quint32 state = seed;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same bytes on
        // every machine.
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. Seed 1 gives the state 1015568748 and the first byte 60.
        byte = char(state >> 24);
    }
    return bytes;
}

} // namespace LumTest
