/*
 * Publishes a collection of photo items as a flat Qt list model and keeps views in step with a
 * background folder scan. Files the scanner finds wait in the collection until
 * refreshNewReceivedData() merges them as one row insertion; removals and attribute changes come
 * back as collection signals and become row signals or dataChanged. Beside the rows runs a table
 * of one packed byte per row for fast filtering, which counts only while its size and the global
 * facts generation both match. A running merge also lends its freshly read facts and group dates
 * to this model's handlers and to callers above. Row signals must therefore stay paired, and the
 * table must be marked stale before rows move.
 */
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"
#include "modules/qvStandalone/common/IFilesSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelUtils.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace {
const char* const kSource = "FileDataModel";
// Looked up by name at run time by both the queued and the delayed call, so it must match the
// slot's name exactly; the compiler does not notice a rename.
const char* const kRefreshMember = "refreshNewReceivedData";
/// Rows of the largest merge whose working space is kept for the next.
constexpr std::size_t kKeptMergeRows = 1 << 14;

// One shared object holds the delayed calls of all its users, which is why this model discards its
// own by passing itself as the receiver.
ORVO_Lumetrav1::CDelayedCall* delayedCalls()
{
    return Singleton<ORVO_Lumetrav1::CDelayedCall>::instance();
}

// Marks a byte as filled. Without it, an item whose other bits are all zero would look the same as
// 0, which means that the item itself must be read.
constexpr quint8 kFactsPacked = 0x80;
constexpr quint8 kFactsOutput = 0x01;
constexpr quint8 kFactsBuddy = 0x02;
constexpr quint8 kFactsProcessedPath = 0x04;
// The status sits above the three flag bits. An output item with a processed path, no buddy and a
// status of 2 packs to 0x80 + 0x01 + 0x04 + 0x10 = 0x95.
constexpr int kFactsStatusShift = 3;

// The one place where facts are read from an item. Both the packing and the direct answer of
// filterFacts() go through it, so the table and the fallback cannot differ in what they test.
CFileDataModel::FilterFacts readFilterFacts(const CFileItem& item)
{
    CFileDataModel::FilterFacts facts;
    facts.kind = item.kind;
    facts.hasBuddy = item.hasCurrentBuddy();
    facts.hasProcessedPath = !item.processedFilePath().isEmpty();
    facts.status = item.processingStatus();
    return facts;
}

/// 0 when the facts do not fit a byte; the item is then read every time.
quint8 packedFilterFacts(const CFileItem* item)
{
    // One bit tells only two kinds apart, so an item of any other kind stays unpacked instead of
    // being taken for a source item.
    if (!item || (item->kind != SourceItem && item->kind != ProcessedOutputItem))
        return 0;
    const CFileDataModel::FilterFacts facts = readFilterFacts(*item);
    if (facts.status < ItemNotProcessed || facts.status > ItemProcessed)
        return 0;
    return quint8(kFactsPacked | (facts.kind == ProcessedOutputItem ? kFactsOutput : 0) |
                  (facts.hasBuddy ? kFactsBuddy : 0) | (facts.hasProcessedPath ? kFactsProcessedPath : 0) |
                  (facts.status << kFactsStatusShift));
}

} // namespace

// The thumbnails and the scanner are given the address of the collection, so it has to be declared
// before them in the class; members are built in declaration order, whatever order is written
// here.
CFileDataModel::CFileDataModel(CFileItemAttributesProvider* provider, QObject* parent)
    : QAbstractListModel(parent), m_collection(provider), m_thumbnails(&m_collection),
      m_scanner(&m_collection), m_provider(provider)
{
    connect(&m_collection, QOverload<int, int>::of(&CFilesCollectionList::itemAttributeChanged), this,
            &CFileDataModel::onItemAttributeChanged);
    connect(&m_collection, &CFilesCollectionList::beginRemoveItems, this,
            &CFileDataModel::onBeginRemoveItems);
    connect(&m_collection, &CFilesCollectionList::endRemoveItems, this, &CFileDataModel::onEndRemoveItems);
    connect(&m_collection, &CFilesCollectionList::mergeNewItemRequired, this,
            &CFileDataModel::refreshNewReceivedData);
    // Queued from the scanner's threads: only the GUI thread reads thumbnails.
    connect(&m_collection, &CFilesCollectionList::fileReceivedAgain, this,
            [this](const QFileInfo& file) { m_thumbnails.retryFailed(m_collection.itemForFile(file)); });
    connect(&m_scanner, &CFilesScanner::scanningStarted, this, &CFileDataModel::onEnumerationWasStarted);
    connect(&m_scanner, &CFilesScanner::scanningFinished, this, &CFileDataModel::onEnumerationWasFinished);
    connect(&m_thumbnails, &CThumbnailsManager::pixmapLoaded, this, &CFileDataModel::onPixmapLoaded);
    connect(&m_thumbnails, &CThumbnailsManager::processingPermissionsHasChanged, this,
            &CFileDataModel::thumbnailProcessingPermissionsHasChanged);
    // As a child object the provider is deleted by the QObject base destructor, after the members.
    // The collection and the items that were built with it are gone by then.
    if (provider)
        provider->setParent(this);
    // Connected before anyone else can connect: the table is set aside
    // before any other receiver hears of a change, and brought up to date
    // before they hear that it is done.
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, &CFileDataModel::onRowsAboutToChange);
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CFileDataModel::onRowsAboutToChange);
    // Moves, resets and layout changes have no handler for their end, unlike insertions and
    // removals. The table stays stale after them until refreshFilterFacts() or a large enough
    // insertion fills it again.
    connect(this, &QAbstractItemModel::rowsAboutToBeMoved, this, &CFileDataModel::onRowsAboutToChange);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, &CFileDataModel::onRowsAboutToChange);
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, &CFileDataModel::onRowsAboutToChange);
    connect(this, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInsertedHere(first, last); });
    connect(this, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsRemovedHere(first, last); });
    // An empty table is already correct for an empty collection, so the first insertion can extend
    // it at once instead of filling it from nothing.
    m_filterFactsGeneration = fileItemFilterFactsGeneration();
    m_filterFactsValid = m_collection.count() == 0;
}

CFileDataModel::~CFileDataModel()
{
    // The thumbnails wait for the engine's work with events handled, and
    // those events may reach this model through its views (a delayed
    // selection update, a repaint): they are handled here, while it is whole,
    // not in the thumbnails' destructor, after other members are gone.
    m_thumbnails.shutDown();
    // A delayed refresh still waiting in the shared object would otherwise be invoked on a
    // destroyed model.
    delayedCalls()->discard(this);
    // The members go after this body: a scan stopped by its scanner's
    // destructor, thumbnails cancelled by theirs and items dropped by the
    // collection's would otherwise call this model's handlers on members
    // already destroyed.
    m_scanner.disconnect(this);
    m_thumbnails.disconnect(this);
    m_collection.disconnect(this);
}

int CFileDataModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children: views ask every row for its own rows.
    return parent.isValid() ? 0 : m_collection.count();
}

// Each role is worked out from the item when it is asked for; nothing is cached here apart from
// what the thumbnails manager keeps. An index outside the rows or a null item gives an invalid
// QVariant.
QVariant CFileDataModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_collection.count())
        return QVariant();
    const CAbstractFileItemPtr& itemPtr = m_collection.itemPtrAt(row);
    // The cast is unchecked: it relies on the collection holding nothing but CFileItem objects.
    CFileItem* item = static_cast<CFileItem*>(itemPtr.data());
    if (!item)
        return QVariant();

    switch (role) {
    case Qt::DisplayRole:
        return QStringLiteral("%1 - %2").arg(item->attribute(faBaseName).toString(),
                                             item->hasCurrentBuddy() ? QStringLiteral("RAW JPG")
                                                                     : QStringLiteral("RAW"));
    case Qt::DecorationRole:
        return m_thumbnails.thumbnailForRow(row);
    // Shows the file name behind EffectivePathRole, so the buddy's name when there is one. A
    // nonzero error code adds its description after a space.
    case Qt::ToolTipRole: {
        QString text = QFileInfo(data(index, EffectivePathRole).toString()).fileName();
        const int code = item->errorCode();
        if (code != 0)
            text += QStringLiteral(" %1").arg(imageSaveResultDescription(static_cast<ImageSaveResult>(code)));
        return text;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    // The buddy's path wins over the item's own. For a.raw with the current buddy a.jpg this role
    // gives a.jpg and OriginalPathRole gives a.raw; without a buddy this one gives a.raw and the
    // other is invalid.
    case EffectivePathRole: {
        const QSharedPointer<CFileItem> buddy = item->currentBuddy();
        return (buddy ? buddy->attribute(faSourcePath) : item->attribute(faSourcePath)).toString();
    }
    case OriginalPathRole:
        if (item->hasCurrentBuddy())
            return item->attribute(faSourcePath).toString();
        return QVariant();
    case ExistingFileRole: {
        const QFileInfo file = item->firstExistingFile(false);
        return file.filePath().isEmpty() ? QString() : file.absoluteFilePath();
    }
    case ProcessedPathRole:
        return item->processedFilePath();
    case ItemKindRole:
        return item->kind;
    case ProcessingStatusRole:
        return item->processingStatus();
    case HasBuddyRole:
        return item->hasCurrentBuddy();
    case LoadedImageSizeRole:
        return item->attribute(faLoadedImageSize);
    case LastModifiedRole:
        return item->attribute(faLastModified);
    case FileItemRole:
        return QVariant::fromValue(itemPtr);
    case ThumbnailStateRole:
        return m_thumbnails.thumbnailState(item);
    case GroupDateRole:
        return item->attribute(faGroupDateTime).toDateTime();
    case ShootDateTextRole: {
        const QDateTime shot = item->attribute(faShootDateTime).toDateTime();
        return shot.isValid() ? shot.toString(QStringLiteral("dd MMM yyyy hh:mm:ss")) : QString();
    }
    case IsoRole:
        return item->attribute(faIsoLevel);
    // A missing ISO value converts to 0 and gives an empty text, while 400 gives "ISO 400". The
    // text roles are for display; the plain role next to each returns the raw attribute.
    case IsoTextRole: {
        const uint iso = item->attribute(faIsoLevel).toUInt();
        return iso ? QStringLiteral("ISO %1").arg(iso) : QString();
    }
    case ExposureTimeRole:
        return item->attribute(faExposureTime);
    case ExposureTimeTextRole:
        return CQueueBrowserUtils::exposureTimeText(item->attribute(faExposureTime).toDouble());
    case ApertureRole:
        return item->attribute(faAperture);
    case ApertureTextRole:
        return CQueueBrowserUtils::apertureText(item->attribute(faAperture).toDouble());
    case FileSizesRole:
        return QVariant::fromValue(item->fileSizes());
    // Always yields a number, so a caller need not handle an invalid value: 0.0 stands both for
    // items that are not sources and for sources without recorded progress.
    case ProcessingProgressRole: {
        if (item->kind != SourceItem)
            return 0.0;
        const QVariant progress = item->attribute(faProcessingProgress);
        return progress.isValid() ? progress.toDouble() : 0.0;
    }
    case CameraOriginalPathRole:
        if (m_provider)
            return m_provider->cameraOriginalPath(item);
        return QVariant();
    case ItemKeyRole:
        return item->itemKey();
    case ThumbnailAnimationRole:
        return m_thumbnails.animationValue(item);
    case ErrorCodeRole:
        return item->errorCode();
    // HeaderRowRole and HeaderCheckedRole end here, since every row of this model is an item. So
    // does VisibleRole, which can be set but not read back.
    default:
        return QVariant();
    }
}

// VisibleRole is a message from the view rather than stored data: a row going out of sight has its
// pending thumbnail requests cancelled before its animation is told. The base class stores nothing
// and returns false, so the result does not say whether a visibility change was applied.
bool CFileDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role == VisibleRole) {
        if (CFileItem* item = m_collection.itemAt(index.row())) {
            const bool visible = value.toBool();
            if (!visible)
                m_thumbnails.cancelPendingRequests(QStringList(item->itemKey()),
                                                   CThumbnailsManager::StopCancel);
            m_thumbnails.setAnimationState(item, visible ? asRowShown : asRowHidden);
        }
    }
    return QAbstractListModel::setData(index, value, role);
}

// No row signals are sent from here. The collection announces the removal, and
// onBeginRemoveItems() and onEndRemoveItems() turn that into the begin and end calls Qt needs.
bool CFileDataModel::removeRows(int row, int count, const QModelIndex&)
{
    return m_collection.removeAt(row, count, false);
}

// A row without an item cannot be selected, and an item being processed is disabled until its
// status changes.
Qt::ItemFlags CFileDataModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractListModel::flags(index);
    const CFileItem* item = m_collection.itemAt(index.row());
    if (!item)
        result &= ~Qt::ItemIsSelectable;
    else if (item->processingStatus() == ItemProcessing)
        result &= ~Qt::ItemIsEnabled;
    return result;
}

bool CFileDataModel::clearContent(bool)
{
    if (m_collection.count() == 0)
        return false;
    // The collection, the requests, the animations and both caches are all emptied inside the
    // reset, so receivers of modelReset find no leftovers of the old rows. The reset also marks
    // the facts table stale.
    beginResetModel();
    m_collection.clear();
    m_thumbnails.cancelPendingRequests(nullptr, CThumbnailsManager::StopCancel);
    m_thumbnails.stopAllAnimations();
    m_thumbnails.exifCache().clear();
    m_thumbnails.hiResCache().clear();
    endResetModel();
    return true;
}

// The result goes out with dataChanged, and a view may ignore a change whose roles don't concern
// it. A new role computed from an attribute therefore belongs in that attribute's entry.
QVector<int> CFileDataModel::attributeRoles(int attribute)
{
    switch (attribute) {
    case faBaseName:
    case faSuffix:
        return {Qt::DisplayRole, Qt::ToolTipRole};
    case faFileSize:
        return {FileSizesRole};
    case faLastModified:
        return {LastModifiedRole};
    case faCreated:
    case faShootDateTime:
    case faGroupDateTime:
        return {GroupDateRole, ShootDateTextRole};
    case faIsoLevel:
        return {IsoRole, IsoTextRole};
    case faExposureTime:
        return {ExposureTimeRole, ExposureTimeTextRole};
    case faAperture:
        return {ApertureRole, ApertureTextRole};
    case faSourcePath:
        return {EffectivePathRole, OriginalPathRole, ExistingFileRole};
    // Gaining or losing a buddy changes which file stands for the item, so paths, sizes, status,
    // picture and texts are all announced together.
    case faBuddyChanged:
        return {ProcessingProgressRole, ProcessingStatusRole, FileSizesRole,     EffectivePathRole,
                OriginalPathRole,       ExistingFileRole,     ProcessedPathRole, HasBuddyRole,
                Qt::DecorationRole,     Qt::DisplayRole,      Qt::ToolTipRole};
    case faProcessingProgress:
        return {ProcessingProgressRole};
    case faProcessingStatus:
        return {ProcessingStatusRole};
    case faLoadedImageSize:
        return {LoadedImageSizeRole};
    case faProcessedPath:
        return {ExistingFileRole, ProcessedPathRole};
    case faDisplayText:
        return {Qt::DisplayRole};
    default:
        return {};
    }
}

void CFileDataModel::addFilesSource(IFilesSource* source)
{
    if (source)
        m_scanner.addSource(source);
}

void CFileDataModel::setThumbnailPermissions(ThumbnailQueryFlags flags,
                                             CThumbnailsManager::StopFlags stopFlags)
{
    m_thumbnails.setProcessingPermissions(flags, stopFlags, true);
}

// The search goes by key, not by pointer: a different object with the same key still finds the row
// of the item that the collection holds.
QModelIndex CFileDataModel::indexForItem(const CAbstractFileItemPtr& item) const
{
    if (!item)
        return QModelIndex();
    const int row = m_collection.indexOf(m_collection.itemForKey(item->itemKey()));
    return row >= 0 ? index(row, 0) : QModelIndex();
}

QModelIndex CFileDataModel::indexForFile(const QFileInfo& file) const
{
    const int row = m_collection.indexOf(m_collection.itemForFile(file));
    return row >= 0 ? index(row, 0) : QModelIndex();
}

bool CFileDataModel::removeEntryBySourcePath(QFileInfo fi, bool bEraseEntryFromDiskCache)
{
    return m_collection.removeBySourcePath(fi, bEraseEntryFromDiskCache);
}

// The order matters: the scanner stops first, then calls already queued for the collection are
// delivered, since they would otherwise reach it after it was emptied. A scan still marked as
// running is then closed, so that receivers get scanningWasFinished() before the reset.
bool CFileDataModel::clear(bool bForce)
{
    m_scanner.stop();
    QCoreApplication::sendPostedEvents(&m_collection, QEvent::MetaCall);
    if (m_scanInProgress)
        onEnumerationWasFinished();
    return clearContent(bForce);
}

void CFileDataModel::clearAndStopAllThumbnailRequests(bool bWaitUntilStopped)
{
    m_thumbnails.cancelPendingRequests(nullptr, bWaitUntilStopped ? CThumbnailsManager::StopCancel |
                                                                        CThumbnailsManager::StopWait
                                                                  : CThumbnailsManager::StopCancel);
}

void CFileDataModel::clearAndStopAllThumbnailRequests()
{
    clearAndStopAllThumbnailRequests(false);
}

void CFileDataModel::onEnumerationWasStarted()
{
    if (m_scanner.isBusy())
        return;
    // Set before the signal, so that a receiver asking isScanning() already gets true.
    m_scanInProgress = true;
    emit scanningWasStarted();
    m_scanTimer.restart();
    // Rows appear every 100 ms while the scan runs, and once at its end.
    delayedCalls()->invoke(100, this, kRefreshMember, false);
    // The first refresh is queued rather than run here, so it starts only after this handler has
    // returned to the event loop, without waiting for the 100 ms delay.
    QMetaObject::invokeMethod(this, kRefreshMember, Qt::QueuedConnection);
}

void CFileDataModel::onEnumerationWasFinished()
{
    if (m_scanner.isBusy())
        return;
    ORVO_LOG('D', QStringLiteral("Scan execution time %1 msecs.")
                      .arg(m_scanTimer.isValid() ? m_scanTimer.elapsed() : 0));
    // Cleared before the last merge: receivers of its row signals already see the scan as over,
    // although scanningWasFinished() comes only after the rows are in.
    m_scanInProgress = false;
    refreshNewReceivedData();
    delayedCalls()->discard(this, kRefreshMember);
    m_collection.squeeze();
    // Delivers what is still queued for this model, such as the refresh posted when the scan
    // started, so that it does not run after receivers were told that the scan is over.
    QCoreApplication::sendPostedEvents(this, 0);
    emit scanningWasFinished();
}

// Turns all items waiting in the collection into one insertion at the end of the list. The facts
// and dates are collected during the merge and last until endInsertRows() has returned, so
// handlers of rowsInserted can use them.
void CFileDataModel::refreshNewReceivedData()
{
    // Delivers events already posted to the collection before its pending items are counted.
    QCoreApplication::sendPostedEvents(&m_collection, 0);
    const int pending = m_collection.tryLockPending();
    if (pending < 0)
        return;
    // Each count that is not negative is followed by exactly one mergePending() call. With none
    // pending it runs without an insertion, because Qt accepts no empty row range.
    if (pending == 0) {
        m_collection.mergePending();
        return;
    }
    // A merge run by a receiver of another merge's signals sets that one's
    // rows aside until it is done.
    MergedRows outer;
    const bool nested = !m_merged.filterFacts.empty();
    if (nested)
        std::swap(outer, m_merged);
    const int rows = m_collection.count();
    // New rows go to the end: with 100 rows and 20 pending, the range is 100 to 119. The announced
    // count must equal what mergePending() adds.
    beginInsertRows(QModelIndex(), rows, rows + pending - 1);
    // Read before the items: a change while they are read moves it on.
    m_merged.first = rows;
    m_merged.generation = fileItemFilterFactsGeneration();
    m_merged.filterFacts.reserve(std::size_t(pending));
    m_merged.groupDates.reserve(std::size_t(pending));
    // Both vectors grow by one entry per item, in row order, so the entry of a row is found at row
    // - first. With first = 100, row 105 is entry 5.
    m_collection.mergePending([this](const CFileItem& item) {
        m_merged.filterFacts.push_back(packedFilterFacts(&item));
        m_merged.groupDates.push_back(item.groupDateTime());
    });
    endInsertRows();
    // The space of a large merge (a first one, of a whole folder) is not
    // kept: later merges are small.
    if (m_merged.filterFacts.capacity() > kKeptMergeRows) {
        // Swapping with an empty temporary gives the memory back; clear() alone would keep the
        // capacity.
        std::vector<quint8>().swap(m_merged.filterFacts);
        std::vector<QDateTime>().swap(m_merged.groupDates);
    }
    m_merged.filterFacts.clear();
    m_merged.groupDates.clear();
    if (nested)
        std::swap(outer, m_merged);
}

// Testing both ends is enough, as the merged rows have no gaps. The pointer lasts only until the
// merge ends or releaseMergedGroupDates() frees the dates, so callers must copy what they need.
const QDateTime* CFileDataModel::mergedGroupDates(int first, int last) const
{
    if (first > last || !m_merged.holdsDate(first) || !m_merged.holdsDate(last))
        return nullptr;
    return m_merged.groupDates.data() + (first - m_merged.first);
}

// Once the dates are freed, holdsDate() is false for every row: mergedGroupDates() returns null
// and groupDateAtRow() reads the item instead. Smaller vectors are left for the next merge.
void CFileDataModel::releaseMergedGroupDates() const
{
    if (m_merged.groupDates.capacity() > kKeptMergeRows)
        std::vector<QDateTime>().swap(m_merged.groupDates);
}

QDateTime CFileDataModel::groupDateAtRow(int row) const
{
    if (m_merged.holdsDate(row))
        return m_merged.groupDates[std::size_t(row - m_merged.first)];
    const CFileItem* item = m_collection.itemAt(row);
    return item ? item->groupDateTime() : QDateTime();
}

// Only the decoration is announced, so the other roles need not be read again. A row number
// outside the collection is dropped.
void CFileDataModel::onPixmapLoaded(int nLineIndex)
{
    if (nLineIndex < 0 || nLineIndex >= m_collection.count())
        return;
    const QModelIndex changed = index(nLineIndex, 0);
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

void CFileDataModel::onItemAttributeChanged(int nLineIndex, int nAttribute)
{
    CFileItem* item = m_collection.itemAt(nLineIndex);
    if (!item)
        return;
    // A removal unlinks the buddies of the removed items while the rows are
    // in flux (the row given may not be the item's yet); those buddies are
    // told once the removal is over.
    if (!m_openRemovals.isEmpty())
        return;
    // The thumbnail is refreshed before dataChanged goes out, because views may ask for the
    // decoration while handling that signal.
    if (nAttribute == faBuddyChanged)
        m_thumbnails.refreshItem(item);
    const QSharedPointer<CFileItem> buddy = item->currentBuddy();
    notifyRows(nLineIndex, buddy.data(), attributeRoles(nAttribute));
}

// The buddy's row shows data that depends on this item, so it is announced too if it has one. The
// set sorts the rows and drops a duplicate, and each resulting run gets one signal with the same
// roles.
void CFileDataModel::notifyRows(int row, const CFileItem* buddy, const QVector<int>& roles)
{
    std::set<int> rows{row};
    if (buddy) {
        const int buddyRow = m_collection.indexOf(buddy);
        if (buddyRow >= 0)
            rows.insert(buddyRow);
    }
    for (const auto& run : rowsToRanges(rows)) {
        const QModelIndex first = index(run.first, 0);
        const QModelIndex last = index(run.second, 0);
        ORVO_ASSERT(first.isValid(), kSource, 331, nullptr);
        ORVO_ASSERT(last.isValid(), kSource, 332, nullptr);
        // Views must never see a change of rows that do not exist.
        if (first.isValid() && last.isValid())
            emit dataChanged(first, last, roles);
    }
}

void CFileDataModel::onBeginRemoveItems(int f, int l, bool bEraseItemsFromDiskCache)
{
    // A removal of no rows is announced by the collection too; Qt allows no
    // empty row range, so it opens nothing here.
    const bool removing = f <= l;
    // Recorded even for an empty removal, because the collection's end signal comes for it as well
    // and onEndRemoveItems() has to take exactly one entry off for each.
    m_openRemovals.append(removing);
    if (!removing)
        return;
    beginRemoveRows(QModelIndex(), f, l);
    for (int row = f; row <= l; ++row) {
        CFileItem* item = m_collection.itemAt(row);
        ORVO_ASSERT(item, kSource, 307, nullptr);
        if (!item)
            continue;
        // Keys are kept rather than rows or pointers: row numbers shift with the removal, and a
        // buddy may itself be among the removed items.
        for (const QSharedPointer<CFileItem>& buddy : item->liveBuddies())
            m_buddiesToRefresh.append(buddy->itemKey());
        m_thumbnails.removeItem(item, bEraseItemsFromDiskCache);
    }
}

void CFileDataModel::onEndRemoveItems()
{
    if (m_openRemovals.isEmpty())
        return;
    const bool removing = m_openRemovals.takeLast();
    if (removing)
        endRemoveRows();
    // With removals nested, buddies are told only when the outermost one has closed and row
    // numbers can be relied on again.
    if (!m_openRemovals.isEmpty())
        return;
    // The list is emptied before it is walked, so that a removal started by one of the
    // notifications below collects into a fresh list.
    const QStringList buddies = std::exchange(m_buddiesToRefresh, {});
    for (const QString& key : buddies) {
        // A buddy that was removed as well no longer has a row and is skipped.
        const int row = m_collection.indexOf(m_collection.itemForKey(key));
        if (row >= 0 && row < m_collection.count())
            onItemAttributeChanged(row, faBuddyChanged);
    }
}

void CFileDataModel::packFilterFacts(int first, quint8* packed, int count) const
{
    for (int i = 0; i < count; ++i) {
        const int row = first + i;
        // Rows of the running merge were read moments ago, so their bytes are copied without
        // touching the items again.
        if (m_merged.holds(row)) {
            packed[i] = m_merged.filterFacts[std::size_t(row - m_merged.first)];
            continue;
        }
        // Asks for an item several rows ahead to be brought into the cache while the current one
        // is read. The test against count keeps this inside the requested rows.
        if (i + kFileItemPrefetchDistance < count) {
            if (const CFileItem* ahead = m_collection.itemAt(row + kFileItemPrefetchDistance))
                ahead->prefetch();
        }
        packed[i] = packedFilterFacts(m_collection.itemAt(row));
    }
}

// A single generation covers all items: a change to one item's facts makes the whole table stale,
// not just its row. The size test catches rows added or removed without the table following.
bool CFileDataModel::filterFactsCurrent() const
{
    return m_filterFactsValid && m_filterFacts.size() == m_collection.count() &&
           m_filterFactsGeneration == fileItemFilterFactsGeneration();
}

bool CFileDataModel::filterFacts(int row, FilterFacts& facts) const
{
    if (row < 0 || row >= m_collection.count())
        return false;
    // The unchecked-looking access is covered by filterFactsCurrent(), which requires the table to
    // have as many entries as there are rows. A stale table gives 0 and so leads to the item.
    const quint8 packed = filterFactsCurrent() ? m_filterFacts.at(row) : quint8(0);
    if (packed & kFactsPacked) {
        facts.kind = packed & kFactsOutput ? ProcessedOutputItem : SourceItem;
        facts.hasBuddy = packed & kFactsBuddy;
        facts.hasProcessedPath = packed & kFactsProcessedPath;
        // The mask also strips the marker bit: 0x95 shifted right by 3 is 0x12, and its low two
        // bits give status 2.
        facts.status = (packed >> kFactsStatusShift) & 0x3;
        return true;
    }
    const CFileItem* item = m_collection.itemAt(row);
    if (!item)
        return false;
    facts = readFilterFacts(*item);
    return true;
}

void CFileDataModel::refreshFilterFacts() const
{
    if (filterFactsCurrent())
        return;
    // Read before the items: a change while they are read moves it on, and
    // the table is then no longer current. The rows of a running merge were
    // read after its own, earlier reading.
    const quint64 generation =
        m_merged.filterFacts.empty() ? fileItemFilterFactsGeneration() : m_merged.generation;
    const int rows = m_collection.count();
    m_filterFacts.resize(rows);
    packFilterFacts(0, m_filterFacts.data(), rows);
    m_filterFactsGeneration = generation;
    m_filterFactsValid = true;
}

// Remembers whether the table could be trusted before the change and marks it stale for its
// duration, so filterFacts() reads items while rows are in flux. The handlers for the end of the
// change restore it if they can patch it.
void CFileDataModel::onRowsAboutToChange()
{
    m_filterFactsValidBeforeChange = filterFactsCurrent();
    m_filterFactsValid = false;
}

void CFileDataModel::onRowsInsertedHere(int first, int last)
{
    // A table that was not current is filled again when the insertion at
    // least doubles the rows (so at most twice the rows over a whole scan):
    // filters above are about to test every new row, and one pass over the
    // items in row order costs less than their reads in their own order.
    // After a smaller insertion it stays stale until it is next refreshed.
    if (!m_filterFactsValidBeforeChange) {
        const int inserted = last - first + 1;
        // Adding 60 rows to 40 gives 120 >= 100 and fills the table; adding 10 to 60 gives 20 < 70
        // and leaves it stale.
        if (inserted > 0 && 2 * inserted >= m_collection.count())
            refreshFilterFacts();
        return;
    }
    if (first < 0 || first > m_filterFacts.size() || last < first)
        return;
    // Opens a gap of zero bytes and then packs just the new rows, so older entries only shift. The
    // stored generation is left alone: if an item changed meanwhile, it no longer matches and the
    // table still counts as stale.
    m_filterFacts.insert(first, last - first + 1, 0);
    packFilterFacts(first, m_filterFacts.data() + first, last - first + 1);
    m_filterFactsValid = true;
}

void CFileDataModel::onRowsRemovedHere(int first, int last)
{
    // A table that was stale, or a range that does not fit it, is left marked stale rather than
    // patched.
    if (!m_filterFactsValidBeforeChange || first < 0 || last < first || last >= m_filterFacts.size())
        return;
    m_filterFacts.remove(first, last - first + 1);
    m_filterFactsValid = true;
}
