#include "modules/qvStandalone/processManager/FileItemOperator.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDir>
#include <QSet>

namespace {

const char kSource[] = "FileItemOperator.cpp";

bool sameFile(const QFileInfo& a, const QFileInfo& b)
{
    if (QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath()))
        return true;
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

} // namespace

CFileItem* asFileItem(const CAbstractFileItemPtr& item)
{
    return dynamic_cast<CFileItem*>(item.data());
}

CFileItemOperator::CFileItemOperator(const QList<CAbstractFileItemPtr>& items, QObject* parent)
    : CQRunnableItem(false, parent)
{
    setAutoDelete(false);
    m_items = uniqueItems(items);
}

QList<CAbstractFileItemPtr> CFileItemOperator::uniqueItems(const QList<CAbstractFileItemPtr>& items)
{
    QList<CAbstractFileItemPtr> unique;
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
    for (const CAbstractFileItemPtr& item : m_items) {
        if (item && sameFile(QFileInfo(item->attribute(faSourcePath).toString()), path))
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
    item->setAttribute(faSavedStatus, QVariant(), false);
    item->setAttribute(faSavedProcessedPath, QVariant(), false);
    item->setAttribute(faProcessingStatus, status, true);
    return true;
}

bool CFileItemOperator::work()
{
    QWriteLocker lock(&m_stateLock);
    if (m_state != Running)
        m_state = Running;
    return m_state == Running;
}

void CFileItemOperator::doStopped()
{
    setState(Stopped);
}
