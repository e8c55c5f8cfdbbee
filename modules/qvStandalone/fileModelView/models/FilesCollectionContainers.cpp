/*
 * Keeps a photo collection's items from arrival to removal. insert() registers an item by key and
 * path and queues it as pending; tryLockPending() followed by mergePending() moves the queue into
 * the visible rows, numbers them and connects the receiver; removeAt() and removeFromPending()
 * take items out through unregister(). The pending and visible lists own the items, while the key
 * table holds raw pointers and the path table weak ones. Both tables and the pending list have a
 * lock each; the visible rows have none.
 */
#include "modules/qvStandalone/fileModelView/models/FilesCollectionContainers.h"

#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDir>

#include <utility>

namespace {
const char* const kAssertSource = "FilesCollectionContainers";

// The cast is unchecked: whatever is put into these containers must be a CFileItem.
CFileItem* fileItem(const CAbstractFileItemPtr& item)
{
    return static_cast<CFileItem*>(item.data());
}
} // namespace

FilesCollectionContainers::FilesCollectionContainers(QObject* receiver) : m_receiver(receiver)
{
    reserve();
}

FilesCollectionContainers::~FilesCollectionContainers()
{
    // Items held elsewhere may still notify; they must not reach a dead
    // collection.
    for (const CAbstractFileItemPtr& item : qAsConst(m_visible)) {
        ORVO_ASSERT(item, kAssertSource, 25, nullptr);
        if (item)
            fileItem(item)->setReceiver(nullptr);
    }
}

QString FilesCollectionContainers::pathKey(const QString& absolutePath)
{
    // The cleaning works on the text alone: "/a/b/../c.jpg" becomes "/a/c.jpg", but symbolic links
    // are not resolved, so two links to one file have two keys.
    return QDir::cleanPath(absolutePath);
}

void FilesCollectionContainers::reserve()
{
    {
        QWriteLocker lock(&m_keysLock);
        m_keys.reserve(1000);
    }
    {
        QWriteLocker lock(&m_pathsLock);
        m_paths.reserve(1000);
    }
    {
        QWriteLocker lock(&m_pendingLock);
        m_pending.reserve(qMax(500, m_pending.size()));
    }
    m_visible.reserve(qMax(1000, m_visible.size()));
}

void FilesCollectionContainers::clear()
{
    {
        // The key table goes first because its raw pointers would dangle once the lists below
        // release their items.
        QWriteLocker lock(&m_keysLock);
        m_keys.clear();
    }
    {
        QWriteLocker lock(&m_pathsLock);
        m_paths.clear();
    }
    {
        QWriteLocker lock(&m_pendingLock);
        m_pending.clear();
    }
    m_visible.clear();
}

void FilesCollectionContainers::squeeze()
{
    {
        QWriteLocker lock(&m_keysLock);
        m_keys.squeeze();
    }
    QWriteLocker lock(&m_pathsLock);
    m_paths.squeeze();
}

void FilesCollectionContainers::insert(const CAbstractFileItemPtr& item)
{
    if (!item)
        return;
    CFileItem* raw = fileItem(item);
    {
        QWriteLocker lock(&m_pendingLock);
        m_pending.append(item);
    }
    {
        QWriteLocker lock(&m_keysLock);
        m_keys.insert(raw->itemKey(), raw);
    }
    QWriteLocker lock(&m_pathsLock);
    // The key has to equal the one that itemForFile() and unregister() build from
    // absoluteFilePath(), or the item could be neither found nor removed.
    m_paths.insert(pathKey(QDir::fromNativeSeparators(raw->sourcePath())),
                   item.staticCast<CFileItem>().toWeakRef());
}

CFileItem* FilesCollectionContainers::itemForFile(const QFileInfo& file) const
{
    QReadLocker lock(&m_pathsLock);
    const auto found = m_paths.constFind(pathKey(file.absoluteFilePath()));
    if (found == m_paths.constEnd())
        return nullptr;
    // The strong reference ends with this statement, so the caller's pointer keeps nothing alive.
    // It is null if the item is gone while its entry remains.
    return found->toStrongRef().data();
}

QVector<QSharedPointer<CFileItem>>
FilesCollectionContainers::itemsSpelledOtherwise(const QFileInfo& file) const
{
    const QString key = pathKey(file.absoluteFilePath());
    QVector<QSharedPointer<CFileItem>> found;
    QReadLocker lock(&m_pathsLock);
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        // The length check is a cheap way to skip most keys before the full comparison.
        // "/p/IMG_1.jpg" finds "/p/img_1.JPG" but not itself. The whole table is walked under the
        // read lock.
        if (it.key().size() == key.size() && it.key() != key &&
            it.key().compare(key, Qt::CaseInsensitive) == 0) {
            if (const QSharedPointer<CFileItem> item = it->toStrongRef())
                found << item;
        }
    }
    return found;
}

CFileItem* FilesCollectionContainers::itemForKey(const QString& key) const
{
    if (key.isEmpty())
        return nullptr;
    QReadLocker lock(&m_keysLock);
    return m_keys.value(key, nullptr);
}

int FilesCollectionContainers::indexOf(const CFileItem* item) const
{
    if (!item)
        return -1;
    bool isInt = false;
    // The stored row number is returned without a look at the list, so whatever shifts m_visible
    // must renumber the items, as removeAt() does. Only an item without a number is searched for.
    const int row = item->attribute(faRowIndex).toInt(&isInt);
    if (isInt)
        return row;
    for (int i = 0; i < m_visible.size(); ++i) {
        if (m_visible.at(i).data() == item)
            return i;
    }
    return -1;
}

int FilesCollectionContainers::indexOfKey(const QString& key) const
{
    if (key.isEmpty())
        return -1;
    return indexOf(itemForKey(key));
}

const CAbstractFileItemPtr& FilesCollectionContainers::itemPtrAt(int row) const
{
    // A static null pointer gives the returned reference something to refer to when the row is out
    // of range. A reference to a real row holds only until the list changes, so copy it before
    // removing anything.
    static const CAbstractFileItemPtr empty;
    if (row < 0 || row >= m_visible.size())
        return empty;
    return m_visible.at(row);
}

int FilesCollectionContainers::tryLockPending()
{
    // Never waits for a worker. Any result other than -1, even 0, leaves the lock held, and
    // mergePending() has to follow on the same thread to release it.
    if (!m_pendingLock.tryLockForWrite())
        return -1;
    return m_pending.size();
}

int FilesCollectionContainers::mergePending(CFileItemAttributesProvider* provider,
                                            const std::function<void(const CFileItem&)>& visit)
{
    QVector<CAbstractFileItemPtr> taken;
    // Requires the lock taken by tryLockPending(). Swapping the whole list out takes constant
    // time, so workers can insert again before the slow pass over the items begins.
    taken.swap(m_pending);
    m_pendingLock.unlock();

    const int first = m_visible.size();
    if (first == 0) {
        // The first merge takes the pending list as it is: its pages are in
        // memory already, where fresh ones would each fault on first write
        // (a first merge may be a whole folder of a hundred thousand items).
        m_visible.swap(taken);
    } else {
        // Grown by doubling: a scan merges every 100 ms, and an exact
        // reserve each time would copy the whole list each time.
        if (m_visible.capacity() < first + taken.size())
            m_visible.reserve(qMax(first + taken.size(), 2 * m_visible.capacity()));
        // With 1000 rows at capacity 1000, 10 new items reserve 2000, and the next 99 merges of
        // that size need no further copy.
        for (CAbstractFileItemPtr& item : taken)
            m_visible.append(std::move(item));
    }
    const int rows = m_visible.size();
    for (int row = first; row < rows; ++row) {
        if (row + kFileItemPrefetchDistance < rows)
            fileItem(m_visible.at(row + kFileItemPrefetchDistance))->prefetch();
        CFileItem* raw = fileItem(m_visible.at(row));
        // The number is set first, so that the provider, the receiver and `visit` can already find
        // the item's row through indexOf().
        raw->setAttribute(faRowIndex, row, false);
        if (provider)
            provider->itemMerged(raw);
        raw->setReceiver(m_receiver);
        if (visit)
            visit(*raw);
    }
    return rows - first;
}

bool FilesCollectionContainers::removeAt(int row)
{
    if (row < 0 || row >= m_visible.size())
        return false;
    // This copy keeps the item alive until the function returns, though the list may hold the last
    // other reference.
    const CAbstractFileItemPtr item = m_visible.at(row);
    if (!item) {
        ORVO_ASSERT(false, kAssertSource, 191, nullptr);
        return false;
    }
    const int rows = m_visible.size();
    // Later rows move up by one: removing row 3 of 6 turns rows 4 and 5 into 3 and 4. The list
    // itself is still unshifted here, hence i - 1.
    for (int i = row + 1; i < rows; ++i) {
        if (i + kFileItemPrefetchDistance < rows) {
            if (const CAbstractFileItemPtr& ahead = m_visible.at(i + kFileItemPrefetchDistance))
                fileItem(ahead)->prefetchRowIndex();
        }
        if (const CAbstractFileItemPtr& next = m_visible.at(i))
            fileItem(next)->setRowIndex(i - 1);
    }
    unregister(fileItem(item));
    m_visible.removeAt(row);
    return true;
}

void FilesCollectionContainers::unregister(CFileItem* item)
{
    if (!item)
        return;
    // A photo may have no output to show and still older ones naming it.
    const QList<QSharedPointer<CFileItem>> buddies = item->liveBuddies();
    if (!buddies.isEmpty()) {
        // The current buddy is read before clearBuddies() drops the links, and the strong
        // references in `buddies` keep the outputs alive while their own links are undone.
        const QSharedPointer<CFileItem> buddy = item->currentBuddy();
        item->clearBuddies(false);
        if (item->isSource()) {
            ORVO_ASSERT(!buddy || buddy->hasBuddy() == item, kAssertSource, 205, nullptr);
            // Each output, not only the one shown, is then a file of its own.
            for (const QSharedPointer<CFileItem>& output : buddies)
                output->clearBuddies(true);
        } else if (buddy) {
            // The photo keeps its other outputs (a JPEG beside the DNG that
            // goes), whether or not this one was the output it showed.
            buddy->dropBuddy(item, true);
        }
        item->setAttribute(faRowIndex, -1, false);
    }
    {
        // From here on, look-ups by key and then by path no longer find the item; taking it out of
        // the list that owns it is left to the caller.
        QWriteLocker lock(&m_keysLock);
        m_keys.remove(item->itemKey());
    }
    QWriteLocker lock(&m_pathsLock);
    m_paths.remove(pathKey(item->fileInfo().absoluteFilePath()));
}

bool FilesCollectionContainers::removeFromPending(CFileItem* item)
{
    // The pending lock is held while unregister() takes the key and path locks. Keep to that
    // order: code that took the pending lock while holding one of those could deadlock with this.
    QWriteLocker lock(&m_pendingLock);
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).data() == item) {
            // Must precede the removal, which may free the item that `item` points to.
            unregister(item);
            m_pending.removeAt(i);
            return true;
        }
    }
    return false;
}

bool FilesCollectionContainers::isPending(const CFileItem* item) const
{
    QReadLocker lock(&m_pendingLock);
    for (const CAbstractFileItemPtr& pending : m_pending) {
        // Only addresses are compared; `item` itself is not read.
        if (pending.data() == item)
            return true;
    }
    return false;
}
