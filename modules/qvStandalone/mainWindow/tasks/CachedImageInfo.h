#pragma once

#include <QMetaType>
#include <QSize>
#include <QVariant>

class QDataStream;

/// What the thumbnail disk cache keeps with each image besides the image:
/// whether it is the file's embedded preview, and the full-resolution output
/// size ((-1, -1) for embedded previews).
struct CachedImageInfo
{
    bool fromExifThumbnail = true;
    QSize fullSize = QSize(-1, -1);

    /// The held value, else the converted one, else the default.
    static CachedImageInfo fromVariant(const QVariant& value);
    /// Registers the metatype and its stream operators; the disk cache needs
    /// them before it opens.
    static void registerMetaType();
};

inline bool operator==(const CachedImageInfo& a, const CachedImageInfo& b)
{
    return a.fromExifThumbnail == b.fromExifThumbnail && a.fullSize == b.fullSize;
}

QDataStream& operator<<(QDataStream& out, const CachedImageInfo& info);
QDataStream& operator>>(QDataStream& in, CachedImageInfo& info);

Q_DECLARE_METATYPE(CachedImageInfo)
