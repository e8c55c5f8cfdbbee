/*
 * Keeps a de-duplicated batch of items with a state number and answers which item a file path
 * belongs to. The constructor builds the list and a hash from cleaned source path to item; a
 * lookup tries the hash first and resolves links on disk only when that misses. State and list
 * have a lock each, so either can be read while the other changes. Saving and restoring work on
 * the attributes of a single item and touch neither lock.
 */
#include "modules/qvStandalone/processManager/FileItemOperator.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDir>
#include <QSet>

namespace {

const char kSource[] = "FileItemOperator.cpp";

// Cleaning works on the text alone: /a/b/../c.jpg becomes /a/c.jpg, but a link is not followed.
// The hash is filled and queried through this one function, so both sides must keep using it.
QString cleanAbsolutePath(const QFileInfo& info)
{
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace

// Gives null for a null item as well as for an item of another class. The pointer stays owned by
// the shared pointer passed in.
CFileItem* asFileItem(const CAbstractFileItemPtr& item)
{
    return dynamic_cast<CFileItem*>(item.data());
}

CFileItemOperator::CFileItemOperator(const QList<CAbstractFileItemPtr>& items, QObject* parent)
    : CQRunnableItem(false, parent)
{
    // Running the operator must not destroy it: it still takes signals and answers lookups after
    // work() has returned.
    setAutoDelete(false);
    m_items = uniqueItems(items);
    for (const CAbstractFileItemPtr& item : qAsConst(m_items)) {
        if (!item)
            continue;
        const QString path = cleanAbsolutePath(QFileInfo(item->attribute(faSourcePath).toString()));
        // Two distinct items may share a path. Both stay in the list, but insert() would replace
        // the entry, so this test keeps the first one findable.
        if (!m_itemsByPath.contains(path))
            m_itemsByPath.insert(path, item);
    }
}

QList<CAbstractFileItemPtr> CFileItemOperator::uniqueItems(const QList<CAbstractFileItemPtr>& items)
{
    QList<CAbstractFileItemPtr> unique;
    // Identity is the object's address, not its path: A, B, A gives A, B. Null entries count as
    // equal, so one null can remain, and loops over the list have to test for it.
    QSet<const CAbstractFileItem*> seen;
    for (const CAbstractFileItemPtr& item : items) {
        if (seen.contains(item.data()))
            continue;
        seen.insert(item.data());
        unique.append(item);
    }
    return unique;
}

CFileItemOperator::~CFileItemOperator() = default;

int CFileItemOperator::state() const
{
    QReadLocker lock(&m_stateLock);
    return m_state;
}

void CFileItemOperator::setState(int state)
{
    QWriteLocker lock(&m_stateLock);
    m_state = state;
}

QList<CAbstractFileItemPtr> CFileItemOperator::items() const
{
    QReadLocker lock(&m_itemsLock);
    return m_items;
}

CAbstractFileItemPtr CFileItemOperator::findItemByPath(const QFileInfo& path) const
{
    QReadLocker lock(&m_itemsLock);
    // A photo reached by two paths (through a link) is two items, each
    // processed under its own path: the path itself decides first, the file
    // it leads to only when no item has that path.
    // Looked up, not searched: a cancelled batch of thousands reports each
    // photo left, and a search for each took minutes. An item's source path
    // is fixed when it is made.
    if (const CAbstractFileItemPtr known = m_itemsByPath.value(cleanAbsolutePath(path)))
        return known;
    const QString canonical = path.canonicalFilePath();
    // A file that does not exist has an empty canonical path. Without this return it would match
    // the first item whose own file is missing too.
    if (canonical.isEmpty())
        return {};
    for (const CAbstractFileItemPtr& item : m_items) {
        if (item && QFileInfo(item->attribute(faSourcePath).toString()).canonicalFilePath() == canonical)
            return item;
    }
    return {};
}

bool CFileItemOperator::saveState(const CAbstractFileItemPtr& item)
{
    CFileItem* fileItem = asFileItem(item);
    if (!fileItem)
        return false;
    const int status = fileItem->processingStatus();
    fileItem->setAttribute(faSavedStatus, status, false);
    // The output is kept for a processed item only. For other statuses an empty path is stored,
    // which the restore reads as no output to give back.
    fileItem->setAttribute(faSavedProcessedPath,
                           status == ItemProcessed ? fileItem->processedFilePath() : QString(), false);
    return true;
}

bool CFileItemOperator::restorePreviousState(const CAbstractFileItemPtr& item)
{
    if (!item)
        return false;
    const QVariant saved = item->attribute(faSavedStatus);
    if (!saved.isValid())
        return false;
    const int status = saved.toInt();
    const QString path = item->attribute(faSavedProcessedPath).toString();
    if (!path.isEmpty()) {
        if (status == ItemProcessed)
            item->setAttribute(faProcessedPath, path, true);
        else
            ORVO_ASSERT(false, kSource, __LINE__, nullptr);
    }
    // Dropping the kept copy makes a second restore return false instead of applying old values
    // again. The status comes last, with notification, so listeners already find the path in
    // place.
    item->setAttribute(faSavedStatus, QVariant(), false);
    item->setAttribute(faSavedProcessedPath, QVariant(), false);
    item->setAttribute(faProcessingStatus, status, true);
    return true;
}

bool CFileItemOperator::work()
{
    // One write lock covers the test and the change, so no other thread can set the state in
    // between.
    QWriteLocker lock(&m_stateLock);
    if (m_state != Running)
        m_state = Running;
    return m_state == Running;
}

void CFileItemOperator::doStopped()
{
    setState(Stopped);
}
