#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/fileModelView/models/IFileItemReceiverInterface.h"

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CFileItemAttributesProvider;
class FilesCollectionContainers;

/// Owns every file item of one browser: turns scanned files into items,
/// links existing processed outputs as buddies, keeps the visible rows and
/// relays the items' attribute changes as row changes.
class CFilesCollectionList : public QObject, public IFileItemReceiverInterface
{
    Q_OBJECT
public:
    explicit CFilesCollectionList(CFileItemAttributesProvider* provider, QObject* parent = nullptr);
    ~CFilesCollectionList() override;

    /// Called by the scanner on its worker threads, one file at a time.
    bool receive(const QFileInfo& file) override;
    /// Reads the file and makes its item, on any number of scanner threads at
    /// once; the receive() of the same file takes the item in.
    void prepare(const QFileInfo& file) override;
    bool addProcessedOutput(const QFileInfo& output, const CAbstractFileItemPtr& source);
    void addProcessedResult(const CAbstractFileItemPtr& source);

    int count() const;
    CFileItem* itemAt(int row) const;
    const CAbstractFileItemPtr& itemPtrAt(int row) const;
    int indexOf(const CFileItem* item) const;
    int indexOfFile(const QFileInfo& file) const;
    bool containsFile(const QFileInfo& file) const;
    CFileItem* itemForFile(const QFileInfo& file) const;
    CFileItem* itemForKey(const QString& key) const;
    void clear();
    void squeeze();
    int tryLockPending();
    /// Makes the pending items rows; `visit` sees each new row's item once,
    /// in row order, while the merge has it at hand.
    int mergePending(const std::function<void(const CFileItem&)>& visit = {});

signals:
    void beginRemoveItems(int first, int last, bool bEraseItemsFromDiskCache);
    void endRemoveItems();
    void itemAttributeChanged(int nLineIndex, int nAttribute);
    void mergeNewItemRequired();
    /// A file already in the collection, and there on disk, was received
    /// again; emitted on the receiving thread.
    void fileReceivedAgain(QFileInfo file);

public slots:
    bool removeAt(int nLineIndex, int nCount, bool bEraseItemsFromDiskCache);
    bool removeBySourcePath(QFileInfo source, bool bEraseItemsFromDiskCache);
    bool doRemoveFromApproved(CFileItem* pItm, bool bEraseItemsFromDiskCache);
    void itemAttributeChanged(QString strKey, int nAttribute);

private:
    struct PreparedOutput;
    struct Prepared;
    bool receiveFile(const QFileInfo& file);
    Prepared prepareFile(const QFileInfo& file) const;
    PreparedOutput prepareOutput(const QFileInfo& output) const;
    bool linkProcessedOutput(const PreparedOutput& output, const CAbstractFileItemPtr& source);
    void forgetOutputsSpelledOtherwise(const QFileInfo& output, const CFileItem* source);

    struct Private;
    std::unique_ptr<Private> d;
};
