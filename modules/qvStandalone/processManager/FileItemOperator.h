#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <UtilsDllLumetrav1/RunnableItem.h>

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QVariant>

/// Generic part of an operation over a batch of file items: a runnable over
/// a de-duplicated item list with a lifecycle state, the lookup of an item
/// by its file, and the saving and restoring of an item's processing state.
class CFileItemOperator : public ORVO_Lumetrav1::CQRunnableItem
{
    Q_OBJECT
public:
    enum State
    {
        New = 0,
        Running = 1,
        Finished = 2,
        Stopped = 3,
    };

    CFileItemOperator(const QList<CAbstractFileItemPtr>& items, QObject* parent);
    ~CFileItemOperator() override;

    /// The list without repeated entries of the same item (first kept).
    static QList<CAbstractFileItemPtr> uniqueItems(const QList<CAbstractFileItemPtr>& items);

    int state() const;
    QList<CAbstractFileItemPtr> items() const;
    /// The first item whose source path names the same file; null when none.
    CAbstractFileItemPtr findItemByPath(const QFileInfo& path) const;

    /// Keeps the item's effective status and output before it is processed
    /// again (attributes 212 and 213, without notification).
    static bool saveState(const CAbstractFileItemPtr& item);
    /// Gives a failed item its kept status and output back; false when
    /// nothing was kept.
    static bool restorePreviousState(const CAbstractFileItemPtr& item);

signals:
    void operationSuccess(CAbstractFileItemPtr item, QVariant additionSignalData = QVariant());
    void operationSkip(CAbstractFileItemPtr item, QVariant additionSignalData = QVariant());
    void operationError(CAbstractFileItemPtr item, ImageSaveResult error);

protected:
    bool work() override;
    void doStopped() override;
    void setState(int state);

    mutable QReadWriteLock m_stateLock{QReadWriteLock::Recursive};
    int m_state = New;
    mutable QReadWriteLock m_itemsLock{QReadWriteLock::Recursive};
    QList<CAbstractFileItemPtr> m_items;
    /// The first of the items with each source path, as the batch began.
    QHash<QString, CAbstractFileItemPtr> m_itemsByPath;
};

/// The concrete item of a batch (items of the collection are CFileItem).
CFileItem* asFileItem(const CAbstractFileItemPtr& item);
