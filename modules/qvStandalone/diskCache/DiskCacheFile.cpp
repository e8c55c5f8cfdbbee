/*
 * Opens one cache file, for writing if possible and otherwise read-only, and passes each raw write
 * through an optional handler. The constructor settles the mode once; the accessors then report on
 * the raw file and give neutral values when none could be opened. The handler is asked before a
 * write and told afterwards what was stored.
 */
#include "DiskCacheFile.h"

#include <algorithm>

namespace DiskCache {
namespace {

// Cache files must stay readable and writable by their owner, and must never
// become writable by anyone else, whatever they carried before.
bool makeOwnerWritable(const QString& path)
{
    // For example, mode 0664 becomes 0644, and 0444 becomes 0644 as well.
    const QFileDevice::Permissions current = QFile::permissions(path);
    const QFileDevice::Permissions wanted = (current | QFileDevice::ReadOwner | QFileDevice::WriteOwner) &
                                            ~(QFileDevice::WriteGroup | QFileDevice::WriteOther);
    return current == wanted || QFile::setPermissions(path, wanted);
}

} // namespace

// A refused write returns 0, a failed one -1. If only 60 of 100 bytes get written, the handler
// hears of those 60.
qint64 CDiskCacheFile::CDiskCacheRawFile::writeData(const char* data, qint64 length)
{
    if (m_handler && !m_handler->canWrite(length))
        return 0;
    const qint64 written = QFile::writeData(data, length);
    if (written < 0)
        return -1;
    const qint64 accepted = std::min(length, written);
    if (m_handler && accepted > 0)
        m_handler->written(data, accepted);
    return accepted;
}

CDiskCacheFile::CDiskCacheFile(const QFileInfo& fileInfo, bool readOnly)
{
    if (!readOnly)
        m_rawFile = openWritable(fileInfo, m_heldData);
    // Also reached when opening for writing failed, so callers should check isReadOnly() rather
    // than rely on what they asked for.
    if (!m_rawFile)
        m_rawFile = openReadOnly(fileInfo);
}

CDiskCacheFile::~CDiskCacheFile() = default;

bool CDiskCacheFile::isValid() const
{
    return m_rawFile && m_rawFile->isOpen();
}

std::unique_ptr<CDiskCacheFile::CDiskCacheRawFile> CDiskCacheFile::openWritable(const QFileInfo& fileInfo,
                                                                                bool& heldData)
{
    const QString path = fileInfo.filePath();
    // Must be asked before opening, since ReadWrite creates a missing file.
    const bool existed = QFile::exists(path);
    heldData = existed;
    if (existed && !makeOwnerWritable(path))
        return nullptr;
    auto file = std::make_unique<CDiskCacheRawFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return nullptr;
    // No hidden attribute exists here, and a leading dot would change the name.
    if (!existed && !makeOwnerWritable(path))
        return nullptr;
    // An existing but empty file counts as holding no data, just like a new one.
    heldData = file->size() > 0;
    return file;
}

std::unique_ptr<CDiskCacheFile::CDiskCacheRawFile> CDiskCacheFile::openReadOnly(const QFileInfo& fileInfo)
{
    auto file = std::make_unique<CDiskCacheRawFile>(fileInfo.filePath());
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

QIODevice::OpenMode CDiskCacheFile::openMode() const
{
    return m_rawFile ? m_rawFile->openMode() : QIODevice::OpenMode(QIODevice::NotOpen);
}

// A file that could not be opened counts as read-only too.
bool CDiskCacheFile::isReadOnly() const
{
    return !(openMode() & QIODevice::WriteOnly);
}

QString CDiskCacheFile::fileName() const
{
    return m_rawFile ? m_rawFile->fileName() : QString();
}

qint64 CDiskCacheFile::size() const
{
    return m_rawFile ? m_rawFile->size() : 0;
}

// The handler is not owned and must outlive the writes it watches.
void CDiskCacheFile::setWriteHandler(IDiskCacheFileWriteHandler* handler)
{
    if (m_rawFile)
        m_rawFile->setWriteHandler(handler);
}

} // namespace DiskCache
