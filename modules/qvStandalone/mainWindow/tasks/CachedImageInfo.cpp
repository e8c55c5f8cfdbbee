#include "CachedImageInfo.h"

#include <QDataStream>

QDataStream& operator<<(QDataStream& out, const CachedImageInfo& info)
{
    return out << info.fromExifThumbnail << info.fullSize << info.sourceSize << info.sourceChangeTime;
}

QDataStream& operator>>(QDataStream& in, CachedImageInfo& info)
{
    in >> info.fromExifThumbnail >> info.fullSize;
    info.sourceSize = -1;
    info.sourceChangeTime = -1;
    // Each entry's user data is a stream of its own; one stored by the
    // earlier version ends after the full size.
    if (!in.atEnd())
        in >> info.sourceSize >> info.sourceChangeTime;
    return in;
}

CachedImageInfo CachedImageInfo::fromVariant(const QVariant& value)
{
    const int typeId = qMetaTypeId<CachedImageInfo>();
    if (value.userType() == typeId)
        return value.value<CachedImageInfo>();
    QVariant converted = value;
    if (converted.canConvert(typeId) && converted.convert(typeId))
        return converted.value<CachedImageInfo>();
    return CachedImageInfo();
}

void CachedImageInfo::registerMetaType()
{
    if (QMetaType::type("CachedImageInfo") == QMetaType::UnknownType)
        qRegisterMetaType<CachedImageInfo>("CachedImageInfo");
    // Also when the type was made known implicitly, without its operators.
    qRegisterMetaTypeStreamOperators<CachedImageInfo>("CachedImageInfo");
    if (!QMetaType::hasRegisteredComparators<CachedImageInfo>())
        QMetaType::registerEqualsComparator<CachedImageInfo>();
}
