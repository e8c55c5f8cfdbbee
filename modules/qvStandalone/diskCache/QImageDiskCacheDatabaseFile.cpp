/*
 * Stores encoded images in fixed-size slots of one file and hands their bytes back, with a
 * checksum over what was written or read. A write encodes in memory, then passes through a handler
 * on the raw file that enforces the slot size and sums the bytes. The caller must keep the
 * returned length and CRC, as nothing in the file records them. Reads either point into a shared
 * mapping of the whole file or copy through a positioned read, and decode() turns such bytes into
 * a picture.
 */
#include "QImageDiskCacheDatabaseFile.h"

#include "Crc32.h"
#include "JpegImageDecoder.h"
#include "JpegImageEncoder.h"

#include <QBuffer>
#include <QImageReader>

#include <cerrno>
#include <limits>

#include <unistd.h>

namespace DiskCache {
namespace {

class DbCrcHandler
{
protected:
    quint32 m_crc = Crc32::kInitial;
};

// Keeps one image inside its slot and checksums what reaches the file.
class DbFileWriteHandler : public DbCrcHandler, public IDiskCacheFileWriteHandler
{
public:
    explicit DbFileWriteHandler(qint64 limit) : m_limit(limit) {}

    bool canWrite(qint64 length) override
    {
        // Subtracting from the limit avoids the overflow that adding up lengths could cause. With
        // a limit of 100 and 60 written, 40 more fit and 41 do not.
        const bool fits = length >= 0 && length <= m_limit - m_written;
        // One refusal sticks, even if a later, shorter piece fits, so writeImage() can tell a
        // cut-off image from a whole one.
        m_refused = m_refused || !fits;
        return fits;
    }

    void written(const char* data, qint64 length) override
    {
        m_written += length;
        m_crc = Crc32::update(m_crc, data, length);
    }

    qint64 bytesWritten() const { return m_written; }
    bool refusedSome() const { return m_refused; }
    quint32 crc() const { return m_crc ^ 0xFFFFFFFFu; }

private:
    qint64 m_limit;
    qint64 m_written = 0;
    bool m_refused = false;
};

} // namespace

CQImageDiskCacheDatabaseFile::CQImageDiskCacheDatabaseFile(const QFileInfo& fileInfo, bool readOnly,
                                                           qint64 slotSize)
    : CDiskCacheFile(fileInfo, readOnly), m_slotSize(slotSize)
{
}

CQImageDiskCacheDatabaseFile::~CQImageDiskCacheDatabaseFile()
{
    if (!rawFile())
        return;
    releaseReplacedMappings();
    if (m_mapping.bytes)
        rawFile()->unmap(m_mapping.bytes);
}

qint64 CQImageDiskCacheDatabaseFile::writeImage(qint64 offset, const QImage& image, const QByteArray& format,
                                                int quality, qint32& crc)
{
    crc = 0;
    CDiskCacheRawFile* file = rawFile();
    if (!isValid() || isReadOnly() || offset < 0 || !file->seek(offset))
        return 0;
    // Nobody may still be reading through an old mapping at this point; even a call with a null
    // image frees them.
    releaseReplacedMappings();
    if (image.isNull())
        return 0;
    // Encoded in memory first, the image reaches the file in one write.
    const char* data = nullptr;
    qint64 length = 0;
    QByteArray encoded;
    // An image the encoder does not accept, or fails on, goes through Qt's writer below like other
    // formats.
    if (isJpeg(format) && JpegImageEncoder::accepts(image) && m_encoder.encode(image, quality)) {
        data = m_encoder.data();
        length = m_encoder.size();
    } else {
        QBuffer buffer(&encoded);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format.constData(), quality))
            return 0;
        data = encoded.constData();
        length = encoded.size();
    }
    DbFileWriteHandler handler(m_slotSize);
    // The handler lives on this stack frame, so no return may come between here and the call that
    // detaches it.
    file->setWriteHandler(&handler);
    qint64 stored = 0;
    if (file->write(data, length) == length && file->error() == QFileDevice::NoError &&
        !handler.refusedSome()) {
        stored = handler.bytesWritten();
        crc = qint32(handler.crc());
    }
    file->setWriteHandler(nullptr);
    return stored;
}

uchar* CQImageDiskCacheDatabaseFile::map(qint64 offset, qint64 length, qint32* crc) const
{
    if (length <= 0 || offset < 0 || !isValid())
        return nullptr;
    uchar* bytes = nullptr;
    {
        QMutexLocker locker(&m_mapMutex);
        // The first call finds a length of 0 and so has to map. With 4000 bytes mapped, 2000 at
        // offset 3000 do not fit, as only 1000 remain.
        if (offset > m_mapping.length || length > m_mapping.length - offset) {
            // Mapping past the end of the file would fault when the bytes are
            // read: the whole file is mapped again once it holds the range.
            const qint64 fileSize = rawFile()->size();
            if (offset > fileSize || length > fileSize - offset)
                return nullptr;
            uchar* whole = rawFile()->map(0, fileSize);
            if (!whole)
                return nullptr;
            // Another reader may hold a pointer into the shorter mapping, so it is set aside for
            // the next write or the destructor to unmap.
            if (m_mapping.bytes)
                m_replaced.append(m_mapping);
            m_mapping = {whole, fileSize};
        }
        bytes = m_mapping.bytes + offset;
    }
    // Summed after the lock is released: the mapping cannot go away under a reader, and others
    // need not wait.
    if (crc)
        *crc = qint32(Crc32::of(reinterpret_cast<const char*>(bytes), length));
    return bytes;
}

void CQImageDiskCacheDatabaseFile::unmap(uchar*) const {}

bool CQImageDiskCacheDatabaseFile::read(qint64 offset, qint64 length, QByteArray& bytes, qint32* crc) const
{
    if (length <= 0 || offset < 0 || length > m_slotSize || !isValid())
        return false;
    const int handle = rawFile()->handle();
    if (handle < 0)
        return false;
    bytes.resize(int(length));
    qint64 done = 0;
    while (done < length) {
        // pread leaves the file position alone. It may return fewer bytes than asked, so the loop
        // goes on from done; 0 means the file ended early.
        const ssize_t got = ::pread(handle, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    if (crc)
        *crc = qint32(Crc32::of(bytes.constData(), length));
    return true;
}

void CQImageDiskCacheDatabaseFile::releaseReplacedMappings()
{
    QMutexLocker locker(&m_mapMutex);
    for (const Mapping& mapping : qAsConst(m_replaced))
        rawFile()->unmap(mapping.bytes);
    m_replaced.clear();
}

bool CQImageDiskCacheDatabaseFile::isJpeg(const QByteArray& format)
{
    const QByteArray lower = format.toLower();
    return lower == "jpg" || lower == "jpeg";
}

QImage CQImageDiskCacheDatabaseFile::decode(const uchar* bytes, qint64 length, const QByteArray& format,
                                            int maxSide)
{
    if (!bytes || length <= 0 || length > std::numeric_limits<int>::max())
        return QImage();
    if (isJpeg(format)) {
        QImage image = decodeJpegToRgb32(bytes, length, maxSide);
        if (!image.isNull())
            return image;
    }
    // Qt's reader, as QImage::fromData sets it up, once the declared size is
    // known to fit.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), int(length));
    // The buffer works on the caller's bytes without a copy, so they must stay valid until the
    // picture is read.
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.width() > maxSide || size.height() > maxSide)
        return QImage();
    return reader.read();
}

} // namespace DiskCache
