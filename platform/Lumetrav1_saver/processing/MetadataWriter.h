#pragma once

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <memory>
#include <optional>

namespace Exiv2 {
class Image;
}

namespace LumetraSaver {

/// Carries a source's camera metadata into a written output with Exiv2: the
/// EXIF facts of the shot (not the source's image layout), the program's
/// Software text and the caller's custom values.
class MetadataWriter
{
public:
    /// Software text that marks an output as made by this program.
    static QString softwareText();

    /// The source's EXIF DigitalZoomRatio, 0 when absent or not readable as
    /// EXIF; nothing when the source file itself cannot be read.
    static std::optional<double> digitalZoomRatio(const QString& sourcePath);

    /// The shot as the raw decoder read it; 0 when unknown.
    struct ShotFacts
    {
        double exposureTime = 0;
        double fNumber = 0;
        /// Seconds since 1970; a CRW counts the camera's clock as if it ran
        /// on UTC.
        qint64 timestamp = 0;
        /// Millimetres; 0 when unknown.
        double focalLength = 0;
        /// The camera as the raw decoder names it; empty when unknown.
        QString make;
        QString model;
    };

    /// An output with its metadata, held in memory until it is stored.
    class Tagged
    {
    public:
        Tagged();
        ~Tagged();
        Tagged(const Tagged&) = delete;
        Tagged& operator=(const Tagged&) = delete;

        /// The output's bytes; null before a successful write().
        const unsigned char* data() const;
        size_t size() const;

    private:
        friend class MetadataWriter;
        std::unique_ptr<Exiv2::Image> m_image;
    };

    /// Adds the metadata to the `size` bytes at `encoded` (a JPEG or the
    /// linear DNG) and leaves the result in `tagged`. Exiv2 may change the
    /// bytes at `encoded` in place, and `tagged` may read from them: they
    /// must outlive it. Keys of `custom` that name an Exiv2 key ("Exif.",
    /// "Xmp.", "Iptc.") are set there; other keys become properties of the
    /// program's XMP namespace. `shot` mends what Exiv2's translation of a
    /// CRW source gets wrong. A source's ISO found only in its maker note is
    /// also written as the standard tag.
    /// False when the metadata could not be added or the source file cannot
    /// be read; metadata the source lacks, or that Exiv2 cannot read, is not
    /// an error.
    static bool write(const QString& sourcePath, unsigned char* encoded, size_t size, const QSize& outputSize,
                      const QVariantMap& custom, const ShotFacts& shot, Tagged* tagged,
                      QString* error = nullptr);

    /// XMP key under which a custom value of key `key` is stored.
    static QString customXmpKey(const QString& key);
};

} // namespace LumetraSaver
