#pragma once

#include <QByteArray>

namespace LumTest {
/// The bytes of a small lossless-compressed X-Trans RAF as Fujifilm's later
/// bodies store it (Make "FUJIFILM", Model "X-T2"): the header, a 240x160
/// JPEG preview carrying the EXIF, the RAF's own directory, and the
/// compressed data, 14-bit: `rows` rows (a multiple of 6) of `blocks` blocks
/// of 768 photosites side by side. Every block holds `block`, its size stated
/// as `statedSize` bytes (the block's own size when 0). A file cut short, as
/// an interrupted copy from a card leaves it, is the start of these bytes.
/// Blocks of 0x55 bytes decode without error from 960 bytes a row on; LibRaw
/// develops X-Trans photosites from 512 rows on.
QByteArray compressedRaf(int blocks, int rows, const QByteArray& block, quint32 statedSize = 0);
/// A block of pseudo-random bytes, the same for the same `size` and `seed`.
QByteArray noiseBlock(int size, quint32 seed = 1);
} // namespace LumTest
