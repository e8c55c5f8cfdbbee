#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QMetaType>
#include <QImage>
#include <QSharedDataPointer>
#include <QString>

/// The outcome of one thumbnail load: the file, its thumbnail, the file's
/// modification time the thumbnail belongs to, and the key of the item it was
/// made for. Copies share one unchanging record. The thumbnail is an image,
/// not a pixmap, because results are made on the engine worker thread;
/// pixmaps are made from it on the GUI thread.
class CImageLoaderResult
{
public:
    CImageLoaderResult();
    CImageLoaderResult(const QFileInfo& fileInfo, const QImage& image, const QDateTime& time,
                       const QString& key);
    /// The time is the file's current modification time.
    CImageLoaderResult(const QFileInfo& fileInfo, const QImage& image, const QString& key);
    CImageLoaderResult(const CImageLoaderResult& other);
    CImageLoaderResult& operator=(const CImageLoaderResult& other);
    virtual ~CImageLoaderResult();

    QFileInfo fileInfo() const;
    QImage image() const;
    QDateTime time() const;
    QString key() const;

    static void registerMetaType();

private:
    class Data;
    QSharedDataPointer<Data> d;
};

Q_DECLARE_METATYPE(CImageLoaderResult)
