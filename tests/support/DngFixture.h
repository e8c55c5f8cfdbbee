#pragma once

#include <QString>

namespace LumTest {
/// Writes a small linear (demosaiced, LinearRaw) 16-bit RGB DNG with libtiff,
/// like the program's own DNG outputs: a gradient, with Make and Model.
bool writeLinearDng(const QString& path, int width, int height, const char* make = "Orvo",
                    const char* model = "Test Body");
/// Writes a small mosaic (colour filter array, RGGB) 16-bit DNG: a camera
/// raw as the decoder sees it.
bool writeMosaicDng(const QString& path, int width, int height, const char* make = "Orvo",
                    const char* model = "Test Body");
} // namespace LumTest
