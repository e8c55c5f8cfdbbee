#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QVector>
#include <QWeakPointer>

#include <functional>

class CFileItemAttributesProvider;

/// The tables behind a photo collection: items by key and by path, items
/// waiting for the model's merge, and the visible rows (GUI thread only).
class FilesCollectionContainers
{
public:
    explicit FilesCollectionContainers(QObject* receiver);
    ~FilesCollectionContainers();
    FilesCollectionContainers(const FilesCollectionContainers&) = delete;
    FilesCollectionContainers& operator=(const FilesCollectionContainers&) = delete;

    /// The identity of a file in the collection and the scanner: the clean
    /// absolute path. Linux names are case-sensitive, so case is kept.
    static QString pathKey(const QString& absolutePath);

    void reserve();
    void clear();
    void squeeze();
    void insert(const CAbstractFileItemPtr& item);
    CFileItem* itemForFile(const QFileInfo& file) const;
    /// Items whose path differs from `file`'s in letter case only.
    QVector<QSharedPointer<CFileItem>> itemsSpelledOtherwise(const QFileInfo& file) const;
    CFileItem* itemForKey(const QString& key) const;
    int indexOf(const CFileItem* item) const;
    int indexOfKey(const QString& key) const;
    const CAbstractFileItemPtr& itemPtrAt(int row) const;
    int count() const { return m_visible.count(); }
    /// -1 when a worker holds the pending list, else the number of pending
    /// items, with the pending lock kept until mergePending().
    int tryLockPending();
    /// Appends the pending items to the rows; `visit`, when set, is called
    /// with each of them in row order, in the same pass over the items.
    int mergePending(CFileItemAttributesProvider* provider,
                     const std::function<void(const CFileItem&)>& visit);
    bool removeAt(int row);
    void unregister(CFileItem* item);
    bool removeFromPending(CFileItem* item);
    bool isPending(const CFileItem* item) const;

private:
    QObject* m_receiver;
    mutable QReadWriteLock m_keysLock{QReadWriteLock::Recursive};
    QHash<QString, CFileItem*> m_keys;
    mutable QReadWriteLock m_pathsLock{QReadWriteLock::Recursive};
    QHash<QString, QWeakPointer<CFileItem>> m_paths;
    mutable QReadWriteLock m_pendingLock{QReadWriteLock::Recursive};
    // Vectors, not lists: a list holds each shared pointer in a heap node of
    // its own, which the merge and every row look-up would chase.
    QVector<CAbstractFileItemPtr> m_pending;
    QVector<CAbstractFileItemPtr> m_visible;
};
