#include "ImageLoaderResult.h"

class CImageLoaderResult::Data : public QSharedData
{
public:
    QFileInfo fileInfo;
    QPixmap pixmap;
    QDateTime time;
    QString key;
};

CImageLoaderResult::CImageLoaderResult() : d(new Data) {}

CImageLoaderResult::CImageLoaderResult(const QFileInfo& fileInfo, const QPixmap& pixmap,
                                       const QDateTime& time, const QString& key)
    : d(new Data)
{
    d->fileInfo = fileInfo;
    d->pixmap = pixmap;
    d->time = time;
    d->key = key;
}

CImageLoaderResult::CImageLoaderResult(const QFileInfo& fileInfo, const QPixmap& pixmap, const QString& key)
    : CImageLoaderResult(fileInfo, pixmap, fileInfo.lastModified(), key)
{
}

CImageLoaderResult::CImageLoaderResult(const CImageLoaderResult& other) = default;
CImageLoaderResult& CImageLoaderResult::operator=(const CImageLoaderResult& other) = default;
CImageLoaderResult::~CImageLoaderResult() = default;

QFileInfo CImageLoaderResult::fileInfo() const
{
    return d.constData()->fileInfo;
}

QPixmap CImageLoaderResult::pixmap() const
{
    return d.constData()->pixmap;
}

QDateTime CImageLoaderResult::time() const
{
    return d.constData()->time;
}

QString CImageLoaderResult::key() const
{
    return d.constData()->key;
}

void CImageLoaderResult::registerMetaType()
{
    if (QMetaType::type("CImageLoaderResult") == QMetaType::UnknownType)
        qRegisterMetaType<CImageLoaderResult>("CImageLoaderResult");
}
