#pragma once

#include <QString>

class QImage;

namespace LumTest {
/// Writes a small linear (demosaiced, LinearRaw) 16-bit RGB DNG with libtiff,
/// like the program's own DNG outputs: a gradient, with Make and Model. Red
/// grows from 0 at the left to `brightest` at the right, green likewise from
/// top to bottom; blue stays at half of `brightest`. The file is
/// little-endian unless `bigEndian`.
bool writeLinearDng(const QString& path, int width, int height, const char* make = "Orvo",
                    const char* model = "Test Body", bool bigEndian = false, quint16 brightest = 65535);
/// Writes a small linear RGB DNG whose samples are 16-bit floating-point
/// numbers (0 to 1), as HDR merges store them.
bool writeFloatDng(const QString& path, int width, int height);
/// Writes a small raw of a monochrome sensor (LinearRaw, one sample): grey
/// growing from black at the left to white at the right.
bool writeMonochromeDng(const QString& path, int width, int height);
/// Writes a small mosaic (colour filter array, RGGB) 16-bit DNG: a camera
/// raw as the decoder sees it. `rowsPerStrip` above 0 stores it in strips of
/// that many rows, as TIFF writers commonly do; 0 stores one strip. The file
/// is little-endian unless `bigEndian`.
bool writeMosaicDng(const QString& path, int width, int height, const char* make = "Orvo",
                    const char* model = "Test Body", int rowsPerStrip = 0, bool bigEndian = false);
/// Writes a DNG as converters lay it out: a JPEG preview of `preview` in
/// the first directory and the mosaic of writeMosaicDng (made by "Orvo"
/// "Test Body") in a sub-directory. `cutTo` > 0 cuts the preview's JPEG
/// data to that many bytes.
bool writeMosaicDngWithPreview(const QString& path, int width, int height, const QImage& preview,
                               int cutTo = 0);
/// Writes a lossy (JPEG-compressed, tiled) linear 8-bit DNG of a smooth
/// picture: red grows from left to right, green from top to bottom, blue
/// stays in the middle. Such data holds far fewer bytes than photosites.
bool writeLossyDng(const QString& path, int width, int height, const char* make = "Orvo",
                   const char* model = "Test Body");
/// Rewrites the orientation tag (1 to 8) of a DNG written above, as a camera
/// held upright or mirrored would record it.
bool setDngOrientation(const QString& path, int orientation);
/// What keeps a developed picture from showing the lossy DNG's content (red
/// growing to the right, green growing downwards); empty when
/// it shows it. Colours are compared by their trends, since development
/// changes the values themselves.
QString lossyDngPatternMismatch(const QImage& picture);
} // namespace LumTest
