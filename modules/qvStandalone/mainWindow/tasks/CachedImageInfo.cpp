#include "CachedImageInfo.h"

#include <QDataStream>

QDataStream& operator<<(QDataStream& out, const CachedImageInfo& info)
{
    return out << info.fromExifThumbnail << info.fullSize;
}

QDataStream& operator>>(QDataStream& in, CachedImageInfo& info)
{
    return in >> info.fromExifThumbnail >> info.fullSize;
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
