#pragma once

#include <exiv2/exiv2.hpp>

#include <QImage>
#include <QString>

#include <initializer_list>
#include <utility>

/// Writes a small grey JPEG carrying the given EXIF entries (Exiv2 keys,
/// values as Exiv2 reads them from text: "6", "3/2", "Orvo").
inline bool writeJpegWithExif(const QString& path,
                              std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::gray);
    if (!image.save(path, "JPG"))
        return false;
    try {
        auto file = Exiv2::ImageFactory::open(path.toStdString());
        file->readMetadata();
        Exiv2::ExifData& exif = file->exifData();
        for (const auto& entry : entries)
            exif[entry.first].setValue(entry.second);
        file->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
