#pragma once

#include <QMetaType>
#include <QSize>
#include <QVariant>

class QDataStream;

/// What the thumbnail disk cache keeps with each image besides the image:
/// whether it is the file's embedded preview, the full-resolution output
/// size ((-1, -1) for embedded previews), and the file's size and status
/// change time (ms since the epoch) as read before it was opened, -1 when
/// not known.
struct CachedImageInfo
{
    bool fromExifThumbnail = true;
    QSize fullSize = QSize(-1, -1);
    // A file rewritten with its modification time put back (a copy keeping
    // times, a metadata edit keeping them) differs in these: no tool sets the
    // status change time back.
    qint64 sourceSize = -1;
    qint64 sourceChangeTime = -1;

    /// The held value, else the converted one, else the default.
    static CachedImageInfo fromVariant(const QVariant& value);
    /// Registers the metatype and its stream operators; the disk cache needs
    /// them before it opens.
    static void registerMetaType();
};

inline bool operator==(const CachedImageInfo& a, const CachedImageInfo& b)
{
    return a.fromExifThumbnail == b.fromExifThumbnail && a.fullSize == b.fullSize &&
           a.sourceSize == b.sourceSize && a.sourceChangeTime == b.sourceChangeTime;
}

QDataStream& operator<<(QDataStream& out, const CachedImageInfo& info);
QDataStream& operator>>(QDataStream& in, CachedImageInfo& info);

Q_DECLARE_METATYPE(CachedImageInfo)
