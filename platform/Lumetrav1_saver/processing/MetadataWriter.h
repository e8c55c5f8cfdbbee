#pragma once

#include <QSize>
#include <QString>
#include <QVariantMap>

namespace LumetraSaver {

/// Carries a source's camera metadata into a written output with Exiv2: the
/// EXIF facts of the shot (not the source's image layout), the program's
/// Software text and the caller's custom values.
class MetadataWriter
{
public:
    /// Software text that marks an output as made by this program.
    static QString softwareText();

    /// The source's EXIF DigitalZoomRatio, 0 when absent or unreadable.
    static double digitalZoomRatio(const QString& sourcePath);

    /// Writes into `outputPath` (a JPEG or the linear DNG) in place. Keys of
    /// `custom` that name an Exiv2 key ("Exif.", "Xmp.", "Iptc.") are set
    /// there; other keys become properties of the program's XMP namespace.
    /// False when the output could not be written; missing or unreadable
    /// source metadata is not an error.
    static bool write(const QString& sourcePath, const QString& outputPath, const QSize& outputSize,
                      const QVariantMap& custom, QString* error = nullptr);

    /// XMP key under which a custom value of key `key` is stored.
    static QString customXmpKey(const QString& key);
};

} // namespace LumetraSaver
