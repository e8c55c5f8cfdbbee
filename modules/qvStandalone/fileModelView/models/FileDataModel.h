#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/fileModelView/models/FilesScanner.h"
#include "modules/qvStandalone/fileModelView/models/ThumbnailsManager.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

#include <vector>

class CFileItemAttributesProvider;
class IFilesSource;

/// The item-data roles of the photo browser's models.
enum FileDataRole
{
    EffectivePathRole = Qt::UserRole + 1, // 257
    OriginalPathRole = 258,
    ExistingFileRole = 259,
    ProcessedPathRole = 260,
    ItemKindRole = 261,
    ProcessingStatusRole = 262,
    HasBuddyRole = 263,
    LoadedImageSizeRole = 264,
    LastModifiedRole = 265,
    FileItemRole = 266,
    HeaderRowRole = 267,
    ThumbnailStateRole = 268,
    GroupDateRole = 270,
    ShootDateTextRole = 271,
    IsoRole = 272,
    IsoTextRole = 273,
    ExposureTimeRole = 274,
    ExposureTimeTextRole = 275,
    ApertureRole = 276,
    ApertureTextRole = 277,
    FileSizesRole = 278,
    HeaderCheckedRole = 279,
    ProcessingProgressRole = 280,
    CameraOriginalPathRole = 281,
    ItemKeyRole = 282,
    ThumbnailAnimationRole = 283,
    VisibleRole = 284,
    ErrorCodeRole = 285,
};

/// The photo browser's list model: one row per item of the collection's
/// visible list, in merge order. It owns the item pipeline of one browser
/// (collection, folder scanner, thumbnails) and publishes every item fact
/// through the roles above.
class CFileDataModel : public QAbstractListModel
{
    Q_OBJECT
public:
    /// A non-null `provider` becomes the model's child.
    explicit CFileDataModel(CFileItemAttributesProvider* provider, QObject* parent = nullptr);
    ~CFileDataModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Resets the model to empty; false (and no reset) when it has no rows.
    virtual bool clearContent(bool bForce);

    /// The roles a change of `attribute` invalidates; empty means all.
    static QVector<int> attributeRoles(int attribute);

    /// Hands a source to the folder scanner, which owns it from now on.
    void addFilesSource(IFilesSource* source);
    bool isScanning() const { return m_scanInProgress; }
    /// Raises the scanner's thread-pool priorities by `base`.
    void setScanPriority(quint8 base) { m_scanner.setPriorityBase(base); }
    CFilesCollectionList* filesCollection() { return &m_collection; }

    /// ThumbnailQueryFlags of the thumbnails manager.
    ThumbnailQueryFlags thumbnailPermissions() const { return m_thumbnails.processingPermissions(); }
    void setThumbnailPermissions(ThumbnailQueryFlags flags, CThumbnailsManager::StopFlags stopFlags);
    /// See CThumbnailsManager::keepRoomForCells.
    void keepThumbnailsForCells(int cells) { m_thumbnails.keepRoomForCells(cells); }

    /// The group date of a row's item; an invalid date outside the rows.
    /// While rows are being added, theirs is the one the merge read.
    QDateTime groupDateAtRow(int row) const;
    /// The group dates the running merge read of the rows first..last, in
    /// row order; null unless all those rows are being merged.
    const QDateTime* mergedGroupDates(int first, int last) const;
    /// For a proxy that has copied out the dates of a large running merge:
    /// their pages go back before the filters above build their tables,
    /// which would otherwise take fresh ones. Later reads go to the items.
    void releaseMergedGroupDates() const;

    /// What the browser's filter tests of a row's item: the values of
    /// ItemKindRole, HasBuddyRole, ProcessedPathRole (set or not) and
    /// ProcessingStatusRole.
    struct FilterFacts
    {
        int kind = SourceItem;
        bool hasBuddy = false;
        bool hasProcessedPath = false;
        int status = ItemNotProcessed;
    };
    /// The facts of `row`; false outside the rows. They come from a packed
    /// table while no item changed since it was filled, else from the item.
    bool filterFacts(int row, FilterFacts& facts) const;
    /// Fills the table again unless it is current; for callers about to test
    /// every row.
    void refreshFilterFacts() const;

    QModelIndex indexForItem(const CAbstractFileItemPtr& item) const;
    QModelIndex indexForFile(const QFileInfo& file) const;

signals:
    void scanningWasStarted();
    void scanningWasFinished();
    void thumbnailProcessingPermissionsHasChanged();

public slots:
    bool removeEntryBySourcePath(QFileInfo fi, bool bEraseEntryFromDiskCache);
    bool clear(bool bForce);
    void clearAndStopAllThumbnailRequests(bool bWaitUntilStopped);
    void clearAndStopAllThumbnailRequests();
    /// The scanner's scanningFinished(); also run by clear() while a scan is
    /// in progress.
    void onEnumerationWasFinished();

private slots:
    void onEnumerationWasStarted();
    void refreshNewReceivedData();
    void onPixmapLoaded(int nLineIndex);
    void onItemAttributeChanged(int nLineIndex, int nAttribute);
    void onBeginRemoveItems(int f, int l, bool bEraseItemsFromDiskCache);
    void onEndRemoveItems();

private:
    void notifyRows(int row, const CFileItem* buddy, const QVector<int>& roles);

    bool filterFactsCurrent() const;
    /// Packs the filter facts of `count` rows from `first`; rows of the
    /// running merge come from what it read.
    void packFilterFacts(int first, quint8* packed, int count) const;
    /// Keeps the facts table in step with this model's own row changes.
    void onRowsAboutToChange();
    void onRowsInsertedHere(int first, int last);
    void onRowsRemovedHere(int first, int last);

    // Declared in reverse order of destruction: the scanner stops first, then
    // the thumbnails go, then the collection with its items.
    CFilesCollectionList m_collection;
    /// Asking for a decoration may queue its loading, even from data().
    mutable CThumbnailsManager m_thumbnails;
    CFilesScanner m_scanner;
    CFileItemAttributesProvider* m_provider;
    bool m_scanInProgress = false;
    QElapsedTimer m_scanTimer;
    /// One entry per open removal: whether rows are being removed (a removal
    /// of no rows opens nothing).
    QVector<bool> m_openRemovals;
    /// Keys of the items that a running removal unlinks from removed items.
    QStringList m_buddiesToRefresh;

    /// One byte of packed facts a row (0: read the item), valid for the items
    /// as they were at m_filterFactsGeneration.
    mutable QVector<quint8> m_filterFacts;
    mutable quint64 m_filterFactsGeneration = 0;
    mutable bool m_filterFactsValid = false;
    /// Whether the table was current when the running row change began.
    bool m_filterFactsValidBeforeChange = false;

    /// What the running merge read of its new rows in its one pass over
    /// their items, for this model's handlers and the proxies above, which
    /// would otherwise each visit every item again. Empty outside a merge;
    /// the capacity of a small one is kept for the next.
    struct MergedRows
    {
        int first = 0;
        /// The facts generation read before the items.
        quint64 generation = 0;
        std::vector<quint8> filterFacts;
        /// Given up early by releaseMergedGroupDates().
        mutable std::vector<QDateTime> groupDates;

        bool holds(int row) const { return row >= first && row - first < int(filterFacts.size()); }
        bool holdsDate(int row) const { return row >= first && row - first < int(groupDates.size()); }
    };
    MergedRows m_merged;
};
