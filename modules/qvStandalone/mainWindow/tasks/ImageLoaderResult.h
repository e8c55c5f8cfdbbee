#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QMetaType>
#include <QPixmap>
#include <QSharedDataPointer>
#include <QString>

/// The outcome of one thumbnail load: the file, its thumbnail, the file's
/// modification time the thumbnail belongs to, and the key of the item it was
/// made for. Copies share one unchanging record.
class CImageLoaderResult
{
public:
    CImageLoaderResult();
    CImageLoaderResult(const QFileInfo& fileInfo, const QPixmap& pixmap, const QDateTime& time,
                       const QString& key);
    /// The time is the file's current modification time.
    CImageLoaderResult(const QFileInfo& fileInfo, const QPixmap& pixmap, const QString& key);
    CImageLoaderResult(const CImageLoaderResult& other);
    CImageLoaderResult& operator=(const CImageLoaderResult& other);
    virtual ~CImageLoaderResult();

    QFileInfo fileInfo() const;
    QPixmap pixmap() const;
    QDateTime time() const;
    QString key() const;

    static void registerMetaType();

private:
    class Data;
    QSharedDataPointer<Data> d;
};

Q_DECLARE_METATYPE(CImageLoaderResult)
