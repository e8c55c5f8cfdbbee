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

    /// The shot as the raw decoder read it; 0 when unknown.
    struct ShotFacts
    {
        double exposureTime = 0;
        double fNumber = 0;
        /// Seconds since 1970; a CRW counts the camera's clock as if it ran
        /// on UTC.
        qint64 timestamp = 0;
    };

    /// Writes into `outputPath` (a JPEG or the linear DNG) in place. Keys of
    /// `custom` that name an Exiv2 key ("Exif.", "Xmp.", "Iptc.") are set
    /// there; other keys become properties of the program's XMP namespace.
    /// `shot` mends what Exiv2's translation of a CRW source gets wrong. A
    /// source's ISO found only in its maker note is also written as the
    /// standard tag.
    /// False when the output could not be written; missing or unreadable
    /// source metadata is not an error.
    static bool write(const QString& sourcePath, const QString& outputPath, const QSize& outputSize,
                      const QVariantMap& custom, const ShotFacts& shot, QString* error = nullptr);

    /// XMP key under which a custom value of key `key` is stored.
    static QString customXmpKey(const QString& key);
};

} // namespace LumetraSaver
