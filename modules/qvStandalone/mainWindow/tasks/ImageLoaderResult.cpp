/*
 * Keeps a load's outcome in one reference-counted record: the constructors fill it and the
 * accessors only read it, so copying a result copies a pointer and not the picture.
 */
#include "ImageLoaderResult.h"

class CImageLoaderResult::Data : public QSharedData
{
public:
    QFileInfo fileInfo;
    QImage image;
    QDateTime time;
    QString key;
};

CImageLoaderResult::CImageLoaderResult() : d(new Data) {}

CImageLoaderResult::CImageLoaderResult(const QFileInfo& fileInfo, const QImage& image,
                                       const QDateTime& time, const QString& key)
    : d(new Data)
{
    d->fileInfo = fileInfo;
    d->image = image;
    d->time = time;
    d->key = key;
}

CImageLoaderResult::CImageLoaderResult(const QFileInfo& fileInfo, const QImage& image, const QString& key)
    : CImageLoaderResult(fileInfo, image, fileInfo.lastModified(), key)
{
}

// Defaulted here, where Data is complete: the shared pointer needs the full type to copy and
// delete the record.
CImageLoaderResult::CImageLoaderResult(const CImageLoaderResult& other) = default;
CImageLoaderResult& CImageLoaderResult::operator=(const CImageLoaderResult& other) = default;
CImageLoaderResult::~CImageLoaderResult() = default;

QFileInfo CImageLoaderResult::fileInfo() const
{
    return d.constData()->fileInfo;
}

QImage CImageLoaderResult::image() const
{
    return d.constData()->image;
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
    // The name has to match the spelling in the SIGNAL and SLOT strings, since a queued connection
    // looks its argument types up by name.
    if (QMetaType::type("CImageLoaderResult") == QMetaType::UnknownType)
        qRegisterMetaType<CImageLoaderResult>("CImageLoaderResult");
}
