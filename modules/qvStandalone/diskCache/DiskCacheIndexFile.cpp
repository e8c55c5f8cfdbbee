#include "DiskCacheIndexFile.h"

#include <QDataStream>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaType>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <new>

namespace DiskCache {
namespace {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_6;
constexpr quint32 kNullLength = 0xFFFFFFFFu;
// Key length, four positions, user-data length and CRC.
constexpr qint64 kMinEntryBytes = 4 + 4 * 8 + 4 + 4;
// Beyond this (or the largest bound) the file is not one this program wrote.
constexpr qint64 kMaxSlotSize = qint64(1) << 30;

// Bounds-checked big-endian reader over the bytes of an index file.
class Cursor
{
public:
    Cursor(const char* data, qint64 length) : m_data(data), m_length(length) {}

    qint64 remaining() const { return m_length - m_pos; }

    template <typename T> bool read(T& value)
    {
        if (remaining() < qint64(sizeof(T)))
            return false;
        value = qFromBigEndian<T>(m_data + m_pos);
        m_pos += sizeof(T);
        return true;
    }

    bool readBytes(QByteArray& bytes)
    {
        quint32 length = 0;
        if (!readLength(length))
            return false;
        bytes = length == kNullLength ? QByteArray() : QByteArray(m_data + m_pos, int(length));
        skip(length);
        return true;
    }

    bool readString(QString& text)
    {
        quint32 length = 0;
        if (!readLength(length) || (length != kNullLength && (length & 1u)))
            return false;
        text = QString();
        if (length != kNullLength) {
            text.resize(int(length / 2));
            for (int i = 0; i < text.size(); ++i)
                text[i] = QChar(qFromBigEndian<quint16>(m_data + m_pos + 2 * i));
        }
        skip(length);
        return true;
    }

private:
    // A length prefix; kNullLength stands for a null value with no bytes.
    bool readLength(quint32& length)
    {
        return read(length) && (length == kNullLength || qint64(length) <= remaining());
    }

    void skip(quint32 length)
    {
        if (length != kNullLength)
            m_pos += length;
    }

    const char* m_data;
    qint64 m_length;
    qint64 m_pos = 0;
};

// Stream forms whose reading allocates no more than the bytes present. Stored
// container types could ask for any amount before the first element is read.
bool isBoundedStreamType(quint32 typeId)
{
    switch (typeId) {
    case QMetaType::UnknownType: // no user data
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QRect:
    case QMetaType::QRectF:
        return true;
    default:
        return false;
    }
}

// The one type of its own the program stores beside a thumbnail. Any other
// registered type could be a container that allocates whatever count is
// stored before its first element is read.
const QByteArray kUserDataTypeName = QByteArrayLiteral("CachedImageInfo");

QByteArray encodeUserData(const QVariant& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << value;
    return bytes;
}

/// Reads stored user data. False when it is of a type the cache never
/// writes, or cannot be read whole: the index holding it is not trusted.
bool decodeUserData(const QByteArray& bytes, QVariant& value)
{
    value = QVariant();
    QDataStream header(bytes);
    header.setVersion(kStreamVersion);
    quint32 typeId = 0;
    qint8 isNull = 0;
    header >> typeId >> isNull;
    if (header.status() != QDataStream::Ok)
        return false;
    if (typeId == QMetaType::User) {
        // The name as a C string: its length with the terminating zero.
        quint32 nameLength = 0;
        header >> nameLength;
        if (header.status() != QDataStream::Ok || nameLength != quint32(kUserDataTypeName.size()) + 1)
            return false;
        QByteArray name(int(nameLength), Qt::Uninitialized);
        if (header.readRawData(name.data(), int(nameLength)) != int(nameLength) ||
            name != kUserDataTypeName + '\0')
            return false;
        // A process that does not know the type keeps the entry without it.
        if (QMetaType::type(kUserDataTypeName.constData()) == QMetaType::UnknownType)
            return true;
    } else if (!isBoundedStreamType(typeId)) {
        return false;
    }
    try {
        QDataStream in(bytes);
        in.setVersion(kStreamVersion);
        in >> value;
        if (in.status() == QDataStream::Ok)
            return true;
    } catch (const std::bad_alloc&) {
    }
    value = QVariant();
    return false;
}

/// Whether images stored in `format` come back as they were stored: formats
/// that keep colour and any size up to the bound. A one-bit, grey or icon
/// format would hand back another picture, or store none.
bool isImageFormat(const QByteArray& format)
{
    static const QList<QByteArray> faithful = {"jpg", "jpeg", "png", "bmp", "ppm", "tif", "tiff", "webp"};
    // Asking Qt loads every image plugin and costs more than reading the
    // index; the plugins do not change while the program runs.
    static const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    static const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    const QByteArray lower = format.toLower();
    return faithful.contains(lower) && readable.contains(lower) && writable.contains(lower);
}

bool isSlotOffset(qint64 offset, const DiskCacheIndex& index)
{
    return offset >= 0 && offset < index.nextOffset && offset % index.slotSize == 0;
}

} // namespace

CDiskCacheIndexFile::CDiskCacheIndexFile(const QFileInfo& fileInfo) : CDiskCacheFile(fileInfo, true)
{
    if (rawFile())
        createRecord(-1);
}

CDiskCacheIndexFile::CDiskCacheIndexFile(const QFileInfo& fileInfo, int slotCount)
    : CDiskCacheFile(fileInfo, false)
{
    if (!rawFile())
        return;
    createRecord(80);
    if (!heldData())
        reset(slotCount);
}

CDiskCacheIndexFile::~CDiskCacheIndexFile() = default;

void CDiskCacheIndexFile::createRecord(int quality)
{
    m_index = std::make_unique<DiskCacheIndex>();
    m_index->quality = quality;
}

bool CDiskCacheIndexFile::isValid() const
{
    return m_index && CDiskCacheFile::isValid();
}

void CDiskCacheIndexFile::reset(int slotCount)
{
    if (!m_index)
        return;
    m_index->slotCount = slotCount < 2 ? 1 : slotCount;
    m_index->boundSize = kDefaultBoundSize;
    m_index->slotSize = kDefaultSlotSize;
    m_index->totalSize = m_index->slotCount * m_index->slotSize;
    m_index->entries.clear();
    m_index->ageIndex.clear();
    m_index->freeOffsets.clear();
    m_index->nextOffset = 0;
}

bool CDiskCacheIndexFile::load()
{
    if (!isValid())
        return false;
    CDiskCacheRawFile* file = rawFile();
    const qint64 length = file->size();
    if (length <= 0)
        return false;
    uchar* bytes = file->map(0, length);
    if (!bytes)
        return false;
    DiskCacheIndex loaded;
    const bool trusted = parse(reinterpret_cast<const char*>(bytes), length, loaded);
    file->unmap(bytes);
    if (!trusted)
        return false;
    loaded.quality = m_index->quality;
    *m_index = std::move(loaded);
    return true;
}

void CDiskCacheIndexFile::save()
{
    if (!m_index || !rawFile() || isReadOnly())
        return;
    const QByteArray bytes = serialize(*m_index);
    CDiskCacheRawFile* file = rawFile();
    if (file->resize(0) && file->seek(0))
        file->write(bytes);
}

QByteArray CDiskCacheIndexFile::serialize(const DiskCacheIndex& index)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << index.format << index.nextOffset << qint32(index.slotCount) << qint32(index.boundSize);
    out << quint32(index.entries.size());
    for (auto it = index.entries.cbegin(); it != index.entries.cend(); ++it) {
        out << it.key();
        for (int i = 0; i < 4; ++i)
            out << it->positions.value(i);
        out << encodeUserData(it->userData) << it->crc;
    }
    out << quint32(index.ageIndex.size());
    for (auto it = index.ageIndex.cend(); it != index.ageIndex.cbegin();) {
        --it;
        out << it.key();
        out << it.value();
    }
    out << quint32(index.freeOffsets.size());
    for (qint64 offset : index.freeOffsets)
        out << offset;
    out << index.slotSize;
    return bytes;
}

bool CDiskCacheIndexFile::parse(const char* data, qint64 length, DiskCacheIndex& index)
{
    Cursor in(data, length);
    DiskCacheIndex result;
    qint32 slotCount = 0;
    qint32 boundSize = 0;
    quint32 count = 0;
    if (!in.readBytes(result.format) || !in.read(result.nextOffset) || !in.read(slotCount) ||
        !in.read(boundSize) || !in.read(count) || count > in.remaining() / kMinEntryBytes)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        DiskCacheEntry entry;
        QByteArray userData;
        if (!in.readString(key) || key.isEmpty() || result.entries.contains(key))
            return false;
        for (int p = 0; p < 4; ++p) {
            if (!in.read(entry.positions[p]))
                return false;
        }
        if (!in.readBytes(userData) || !in.read(entry.crc) || !decodeUserData(userData, entry.userData))
            return false;
        result.entries.insert(key, entry);
    }
    if (!in.read(count) || count > in.remaining() / (8 + 4))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        qint64 time = 0;
        QString key;
        if (!in.read(time) || !in.readString(key))
            return false;
        result.ageIndex.insert(time, key);
    }
    if (!in.read(count) || count > in.remaining() / 8)
        return false;
    result.freeOffsets.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        qint64 offset = 0;
        if (!in.read(offset))
            return false;
        result.freeOffsets.append(offset);
    }
    if (!in.read(result.slotSize) || in.remaining() != 0 || !isImageFormat(result.format))
        return false;

    result.slotCount = slotCount < 2 ? 1 : slotCount;
    result.boundSize = boundSize <= 32 ? 32 : boundSize;
    if (result.boundSize > CDiskCacheIndexFile::kMaxBoundSize)
        return false;
    if (result.slotSize <= 0)
        result.slotSize = qint64(result.boundSize) * result.boundSize * 3 + 100;
    // A slot smaller than a new cache's, or for small bounds than an image
    // of the bound's raw pixels, would refuse thumbnails for ever.
    const qint64 smallestSlot =
        std::min(kDefaultSlotSize, qint64(result.boundSize) * result.boundSize * 3 + 100);
    if (result.slotSize > kMaxSlotSize || result.slotSize < smallestSlot)
        return false;
    result.totalSize = result.slotCount * result.slotSize;
    if (result.nextOffset < 0 || result.nextOffset > result.totalSize || result.nextOffset % result.slotSize)
        return false;

    // Two owners of one slot would overwrite each other's image.
    QSet<qint64> usedSlots;
    for (const DiskCacheEntry& entry : qAsConst(result.entries)) {
        const qint64 offset = entry.positions[DiskCacheEntry::Offset];
        const qint64 size = entry.positions[DiskCacheEntry::Size];
        if (!isSlotOffset(offset, result) || size <= 0 || size > result.slotSize ||
            usedSlots.contains(offset))
            return false;
        usedSlots.insert(offset);
    }
    for (qint64 offset : qAsConst(result.freeOffsets)) {
        if (!isSlotOffset(offset, result) || usedSlots.contains(offset))
            return false;
        usedSlots.insert(offset);
    }
    for (auto it = result.ageIndex.begin(); it != result.ageIndex.end();) {
        const auto entry = result.entries.constFind(it.value());
        if (entry == result.entries.cend() || entry->positions[DiskCacheEntry::InsertTime] != it.key())
            it = result.ageIndex.erase(it);
        else
            ++it;
    }
    // When every slot is handed out, a new image takes the oldest entry's
    // slot: an entry no age item names (its item lost, or its time taken by
    // another key) would keep its slot for ever, and a table of such entries
    // would let the cache store nothing. They are aged after the others, in
    // the order of their times.
    QVector<QPair<qint64, QString>> unnamed;
    for (auto it = result.entries.cbegin(); it != result.entries.cend(); ++it) {
        const qint64 inserted = it->positions[DiskCacheEntry::InsertTime];
        const auto age = result.ageIndex.constFind(inserted);
        if (age == result.ageIndex.cend() || age.value() != it.key())
            unnamed.append({inserted, it.key()});
    }
    std::sort(unnamed.begin(), unnamed.end());
    for (const auto& item : qAsConst(unnamed)) {
        qint64 inserted = item.first;
        if (!result.ageIndex.isEmpty()) {
            if (result.ageIndex.lastKey() == std::numeric_limits<qint64>::max())
                return false;
            inserted = std::max(inserted, result.ageIndex.lastKey() + 1);
        }
        result.entries[item.second].positions[DiskCacheEntry::InsertTime] = inserted;
        result.ageIndex.insert(inserted, item.second);
    }
    // Slots handed out that no entry holds would never be handed out again;
    // the cache starts again from slot 0 whenever it empties.
    if (result.entries.isEmpty()) {
        result.nextOffset = 0;
        result.freeOffsets.clear();
    }
    index = std::move(result);
    return true;
}

QString CDiskCacheIndexFile::oldestKey()
{
    // Items whose key was recorded again, or whose time a later key took over,
    // no longer describe an entry; they are dropped as they come to the front.
    QMap<qint64, QString>& age = m_index->ageIndex;
    while (!age.isEmpty()) {
        const auto it = age.begin();
        const auto entry = m_index->entries.constFind(it.value());
        if (entry != m_index->entries.cend() && entry->positions[DiskCacheEntry::InsertTime] == it.key())
            return it.value();
        age.erase(it);
    }
    return QString();
}

qint64 CDiskCacheIndexFile::nextWriteOffset()
{
    if (!m_index)
        return -1;
    if (!m_index->freeOffsets.isEmpty())
        return m_index->freeOffsets.first();
    if (m_index->nextOffset + m_index->slotSize <= m_index->totalSize)
        return m_index->nextOffset;
    const QString oldest = oldestKey();
    return oldest.isEmpty() ? -1 : m_index->entries.value(oldest).positions[DiskCacheEntry::Offset];
}

bool CDiskCacheIndexFile::insertEntry(const QString& key, qint64 offset, qint64 size, qint32 crc,
                                      const QVariant& userData, const QDateTime& sourceTime)
{
    if (!m_index || size <= 0 || size > m_index->slotSize || key.isEmpty())
        return false;
    DiskCacheIndex& index = *m_index;
    if (!index.freeOffsets.isEmpty()) {
        if (offset != index.freeOffsets.first())
            return false;
        index.freeOffsets.removeFirst();
    } else if (index.nextOffset + index.slotSize <= index.totalSize) {
        if (offset != index.nextOffset)
            return false;
        index.nextOffset += index.slotSize;
    } else {
        const QString oldest = oldestKey();
        if (oldest.isEmpty() || index.entries.value(oldest).positions[DiskCacheEntry::Offset] != offset)
            return false;
        removeEntryImpl(oldest, false, false);
    }
    // The slot taken above is in use from here on, so the record must not
    // start again from slot 0 even if the table empties for a moment.
    removeEntryImpl(key, true, false);

    // Entries recorded within one millisecond would share one age item, and the
    // earlier of them would never be chosen for eviction: each gets a time of
    // its own, in the order recorded.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!index.ageIndex.isEmpty() && index.ageIndex.lastKey() < std::numeric_limits<qint64>::max())
        now = std::max(now, index.ageIndex.lastKey() + 1);
    // After the largest time there is (a damaged record's) no later one is
    // left: the entry takes the first time from now on that none holds.
    while (now < std::numeric_limits<qint64>::max() && index.ageIndex.contains(now))
        ++now;
    DiskCacheEntry entry;
    entry.positions = {offset, size, sourceTime.toMSecsSinceEpoch(), now};
    entry.crc = crc;
    entry.userData = userData;
    index.entries.insert(key, entry);
    index.ageIndex.insert(now, key);
    return true;
}

bool CDiskCacheIndexFile::updateEntry(const QString& key, qint64 offset, qint64 size, qint32 crc,
                                      const QVariant& userData, const QDateTime& sourceTime)
{
    if (!m_index)
        return false;
    const auto it = m_index->entries.find(key);
    if (it == m_index->entries.end())
        return false;
    it->positions[DiskCacheEntry::Offset] = offset;
    it->positions[DiskCacheEntry::Size] = size;
    it->positions[DiskCacheEntry::SourceTime] = sourceTime.toMSecsSinceEpoch();
    it->userData = userData;
    it->crc = crc;
    return true;
}

bool CDiskCacheIndexFile::setUserData(const QString& key, const QVariant& userData)
{
    if (!m_index)
        return false;
    const auto it = m_index->entries.find(key);
    if (it == m_index->entries.end())
        return false;
    it->userData = userData;
    return true;
}

bool CDiskCacheIndexFile::removeEntry(const QString& key, bool recycle)
{
    return removeEntryImpl(key, recycle, true);
}

bool CDiskCacheIndexFile::removeEntryImpl(const QString& key, bool recycle, bool mayRestart)
{
    if (!m_index || key.isEmpty())
        return false;
    DiskCacheIndex& index = *m_index;
    const auto it = index.entries.find(key);
    if (it == index.entries.end())
        return false;
    const qint64 offset = it->positions[DiskCacheEntry::Offset];
    const qint64 inserted = it->positions[DiskCacheEntry::InsertTime];
    if (recycle && (index.entries.size() > 1 || !mayRestart))
        index.freeOffsets.append(offset);
    // The item at this time may name a key recorded in the same millisecond.
    const auto age = index.ageIndex.find(inserted);
    if (age != index.ageIndex.end() && age.value() == key)
        index.ageIndex.erase(age);
    index.entries.erase(it);
    if (mayRestart && index.entries.isEmpty()) {
        index.freeOffsets.clear();
        index.nextOffset = 0;
        index.entries.squeeze();
    }
    return true;
}

bool CDiskCacheIndexFile::removeOldest()
{
    if (!m_index || isReadOnly())
        return false;
    const QString oldest = oldestKey();
    return !oldest.isEmpty() && removeEntryImpl(oldest, true, true);
}

const DiskCacheEntry* CDiskCacheIndexFile::entry(const QString& key) const
{
    if (!m_index || key.isEmpty())
        return nullptr;
    const auto it = m_index->entries.constFind(key);
    return it == m_index->entries.cend() ? nullptr : &it.value();
}

qint64 CDiskCacheIndexFile::offset(const QString& key) const
{
    const DiskCacheEntry* e = entry(key);
    return e ? e->positions[DiskCacheEntry::Offset] : -1;
}

qint64 CDiskCacheIndexFile::size(const QString& key) const
{
    const DiskCacheEntry* e = entry(key);
    return e ? e->positions[DiskCacheEntry::Size] : 0;
}

qint32 CDiskCacheIndexFile::crc(const QString& key) const
{
    const DiskCacheEntry* e = entry(key);
    return e ? e->crc : 0;
}

QVariant CDiskCacheIndexFile::userData(const QString& key) const
{
    const DiskCacheEntry* e = entry(key);
    return e ? e->userData : QVariant();
}

QDateTime CDiskCacheIndexFile::sourceTime(const QString& key) const
{
    const DiskCacheEntry* e = entry(key);
    return e ? QDateTime::fromMSecsSinceEpoch(e->positions[DiskCacheEntry::SourceTime]) : QDateTime();
}

} // namespace DiskCache
