#pragma once

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <memory>

namespace DiskCache {

/// Watches and limits every write that reaches a cache file.
class IDiskCacheFileWriteHandler
{
public:
    virtual ~IDiskCacheFileWriteHandler() = default;
    /// False refuses a write of `length` bytes as a whole.
    virtual bool canWrite(qint64 length) = 0;
    /// Bytes that have just been written.
    virtual void written(const char* data, qint64 length) = 0;
};

/// One file of the disk cache, opened unbuffered for writing when possible,
/// else read-only.
class CDiskCacheFile : public QObject
{
    Q_OBJECT
public:
    /// The QFile underneath, whose writes pass through an optional hook.
    class CDiskCacheRawFile : public QFile
    {
    public:
        explicit CDiskCacheRawFile(const QString& name) : QFile(name) {}
        void setWriteHandler(IDiskCacheFileWriteHandler* handler) { m_handler = handler; }

    protected:
        qint64 writeData(const char* data, qint64 length) override;

    private:
        IDiskCacheFileWriteHandler* m_handler = nullptr;
    };

    CDiskCacheFile(const QFileInfo& fileInfo, bool readOnly);
    ~CDiskCacheFile() override;

    virtual bool isValid() const;

    static std::unique_ptr<CDiskCacheRawFile> openWritable(const QFileInfo& fileInfo, bool& heldData);
    static std::unique_ptr<CDiskCacheRawFile> openReadOnly(const QFileInfo& fileInfo);

    CDiskCacheRawFile* rawFile() const { return m_rawFile.get(); }
    QIODevice::OpenMode openMode() const;
    bool isReadOnly() const;
    QString fileName() const;
    qint64 size() const;
    /// Whether the file held data when it was opened for writing.
    bool heldData() const { return m_heldData; }
    void setWriteHandler(IDiskCacheFileWriteHandler* handler);

private:
    std::unique_ptr<CDiskCacheRawFile> m_rawFile;
    bool m_heldData = false;
};

} // namespace DiskCache
