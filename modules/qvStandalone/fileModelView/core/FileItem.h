#pragma once

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWeakPointer>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Orvo {
class Exif;
}

class CFileItem;
class CFileItemAttributesProvider;

/// What a file item stands for.
enum FileItemKind
{
    ProcessedOutputItem = 0, ///< a processed output recognised by the collection
    SourceItem = 1,          ///< a file handed in by the scanner
};

/// Values of faProcessingStatus.
enum ItemProcessingStatus
{
    ItemNotProcessed = 0, ///< also while queued
    ItemProcessing = 1,
    ItemProcessed = 2,
};

/// Attribute ids of a file item: 0 to 19 file and EXIF facts, 200 and up
/// processing and view state.
enum FileItemAttribute
{
    faBaseName = 0,
    faSuffix = 1,
    faFileSize = 2,
    faLastModified = 3,
    faCreated = 4,
    faShootDateTime = 5,
    faGroupDateTime = 6,
    faIsoLevel = 7,
    faExposureTime = 8,
    faExposureBias = 9,
    faAperture = 10,
    faMeteringMode = 11,
    faSceneMode = 12,
    faBodyMaker = 13,
    faPresetPath = 14,
    faDigitalZoomCrop = 15,
    faExifImageWidth = 16,
    faDigitalZoom = 17,
    faSourcePath = 18,
    faImageSize = 19,
    faBuddyChanged = 200,
    faProcessingProgress = 201,
    faProcessingStatus = 202,
    faLoadedImageSize = 203,
    faProcessedPath = 204,
    faProcessedFromBuddy = 205,
    faDisplayText = 206,
    faProcessingStartTime = 207,
    faProcessingEndTime = 208,
    faRequiredModules = 209,
    faErrorCode = 210,
    faRowIndex = 211,
    faSavedStatus = 212,
    faSavedProcessedPath = 213,
    faDiskCachedFile = 214,
    faAnimationState = 216,
    faSelectionMark = 217,
};

/// One photo file of the browser: a thread-safe table of attributes plus the
/// item's kind and the values the processing side hands to the saver.
class CAbstractFileItem
{
public:
    explicit CAbstractFileItem(int itemKind) : kind(itemKind) {}
    virtual ~CAbstractFileItem() = default;
    CAbstractFileItem(const CAbstractFileItem&) = delete;
    CAbstractFileItem& operator=(const CAbstractFileItem&) = delete;

    virtual QVariant attribute(int id) const = 0;
    virtual void setAttribute(int id, const QVariant& value, bool notify) = 0;
    virtual void dump(QDebug debug) const;
    virtual QSharedPointer<CFileItem> currentBuddy() const = 0;
    virtual int currentBuddyType() const = 0;

    /// Decimal text of the item's address; names the item while it lives.
    QString itemKey() const;

    const int kind;
    std::atomic<int> makerNoteProcessingKey{3};
    std::atomic<bool> knownInCameraDatabase{false};
    /// Set on the GUI thread when the optical-module choice is applied.
    std::optional<QString> cafModuleFile;
};

using CAbstractFileItemPtr = QSharedPointer<CAbstractFileItem>;
Q_DECLARE_METATYPE(CAbstractFileItemPtr)
Q_DECLARE_METATYPE(CFileItem*)

/// The concrete file item: attributes, buddy links between a source and the
/// outputs made from it, and notifications to the owning collection.
class CFileItem : public CAbstractFileItem
{
public:
    enum BuddyType
    {
        NoBuddy = 0,
        OriginalBuddy = 1,      ///< held by an output, points to its source
        ProcessedDngBuddy = 2,  ///< held by a source, an output ending in "dng"
        ProcessedJpegBuddy = 3, ///< held by a source, any other output
    };

    /// Fills the item through `provider` (EXIF facts first, then file facts)
    /// when one is given; throws when the provider refuses the EXIF data.
    CFileItem(const QFileInfo& file, int kind, const std::shared_ptr<const Orvo::Exif>& exif,
              CFileItemAttributesProvider* provider);
    ~CFileItem() override;

    QVariant attribute(int id) const override;
    void setAttribute(int id, const QVariant& value, bool notify) override;
    QSharedPointer<CFileItem> currentBuddy() const override;
    int currentBuddyType() const override;

    void setBuddy(int type, const QWeakPointer<CFileItem>& buddy, bool notify);
    void clearBuddies(bool notify);
    /// Removes only the links to `buddy`; the others stay.
    void dropBuddy(const CFileItem* buddy, bool notify);
    /// Removes the link of `type` while its output keeps naming this photo
    /// (made again under another name, the older output stays listed, hidden
    /// behind the photo): liveBuddies() still lists it, so that it is freed
    /// with the photo.
    void retireBuddy(int type);
    /// Every linked item still alive: a photo's outputs (retired ones too),
    /// or an output's photo.
    QList<QSharedPointer<CFileItem>> liveBuddies() const;
    CFileItem* hasBuddy() const;
    bool hasCurrentBuddy() const;
    /// Whether the buddy table holds an entry of `type` (live or not).
    bool hasBuddyEntry(int type) const;
    QString buddyFilePath() const;

    QString sourcePath() const;
    QDateTime groupDateTime() const;
    double megapixels() const;
    qint64 fileSize() const;
    bool isSource() const;
    int errorCode() const;
    void setErrorCode(int code);
    void setProcessingStatus(int status);
    double processingProgress() const;
    void clearProcessingProgress(bool alsoBuddy);
    /// The status a view shows: a source processed through its buddy counts
    /// as processed while it is not running.
    int processingStatus() const;
    QString processedFilePath() const;
    QStringList relatedFilePaths(bool withOwn) const;
    QFileInfo firstExistingFile(bool withOwn) const;
    QList<qlonglong> fileSizes() const;
    void notifyAttributeChanged(int id) const;
    void setReceiver(QObject* receiver);
    void setCafModule(const QString& moduleId);

    /// Starts loading the fields that passes over every row read (kind, row,
    /// group date, filter facts, receiver): a loop over many items asks a
    /// few items ahead, so that it does not wait on each item in turn.
    void prefetch() const;
    /// What setAttribute(faRowIndex, row, false) does, without its
    /// dispatch: a removal renumbers every row after it.
    void setRowIndex(int row) { m_rowIndex.store(row, std::memory_order_relaxed); }
    /// Starts loading only what setRowIndex() writes: renumbering touches
    /// nothing else of an item, and prefetch() would fetch five lines more.
    void prefetchRowIndex() const { __builtin_prefetch(&m_rowIndex, 1); }

    /// The file as handed to the constructor.
    const QFileInfo& fileInfo() const { return m_fileInfo; }

private:
    /// m_rowIndex of an item no row was ever given to.
    static constexpr int kNoRowIndex = std::numeric_limits<int>::min();

    // Plain (non-recursive) locks: a recursive one carries a heap block of
    // several hundred bytes, which at a hundred thousand items is most of
    // the model's memory. No code path takes one of them twice.
    //
    // The fields read of every row come first: the filter's facts (current
    // buddy, status, processed path) and, between them, the merge's row and
    // group date and the buddy links. The processed path is kept here
    // rather than in the table, whose lookup is a chain of cache misses.
    mutable QReadWriteLock m_currentBuddyTypeLock;
    int m_currentBuddyType = NoBuddy;

    // The row and the group date are what the model's merge writes and reads
    // of every new item; slots of their own spare it the table's node
    // allocation and chained lookups. The row is kept as an int.
    std::atomic<int> m_rowIndex{kNoRowIndex};
    mutable QReadWriteLock m_groupDateTimeLock;
    QVariant m_groupDateTime;

    mutable QReadWriteLock m_buddiesLock;
    QMap<int, QWeakPointer<CFileItem>> m_buddies;
    QList<QWeakPointer<CFileItem>> m_retiredBuddies;

    mutable QReadWriteLock m_processingStatusLock;
    QVariant m_processingStatus;

    mutable QReadWriteLock m_processedFromBuddyLock;
    QVariant m_processedFromBuddy;

    mutable QReadWriteLock m_processedPathLock;
    QVariant m_processedPath;

    // Held while a notification is delivered, which may run the receiver's
    // slot on this thread and notify again: it must allow re-entry.
    mutable std::recursive_mutex m_receiverLock;
    QObject* m_receiver = nullptr;

    mutable QReadWriteLock m_attributesLock;
    std::unordered_map<int, QVariant> m_attributes;

    mutable QReadWriteLock m_sourcePathLock;
    QVariant m_sourcePath;

    QFileInfo m_fileInfo;
    /// False while the constructor fills the item: nothing else sees it yet.
    bool m_constructed = false;
};

/// How many items ahead a loop over many items calls prefetch().
constexpr int kFileItemPrefetchDistance = 8;

/// Goes up whenever a fact the browser's filter reads of an item may have
/// changed once the item was made: its processed path, source path or
/// status, its buddies, or an item going away (a buddy link dies with it).
/// A copy of these facts is current while the number stays the same.
quint64 fileItemFilterFactsGeneration();

/// The file's creation time where the file system keeps one, else its last
/// status change.
QDateTime fileCreationTime(const QFileInfo& file);
/// False for a null item, else whether the item's source path exists.
bool sourceFileExists(const CAbstractFileItemPtr& item);
/// Counts outputs, sources without and with a current buddy (any counter may
/// be null); returns the number of non-null items.
int countFileItemKinds(const QList<CAbstractFileItemPtr>& items, int* processedOutputs,
                       int* sourcesWithoutBuddy, int* sourcesWithBuddy);
/// Items whose effective status is processed, and all others.
QPair<int, int> countProcessedItems(const QList<CAbstractFileItemPtr>& items);
