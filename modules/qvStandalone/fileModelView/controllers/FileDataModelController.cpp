/*
 * Connects the photo model, its proxies and the thumbnail view, and turns clicks, menus and scans
 * into signals for the window around them. Rows run from the model through m_headerProxy, which
 * adds the day headers, into m_viewFilter for the grid and a second filter for the film strip, so
 * an index has to be mapped along that chain before the view can use it. The view's selection
 * model is the one record of what is selected. Size changes are laid out at once, other changes
 * through a delayed call.
 */
#include "modules/qvStandalone/fileModelView/controllers/FileDataModelController.h"

#include "modules/qvStandalone/dbManager/DbManager.h"
#include "modules/qvStandalone/fileModelView/controllers/FileDataContextMenu.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/delegates/FileDataModelDelegate.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelUtils.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelView.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelViewSelectionModel.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/ProgressPainter.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QAbstractItemView>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <cmath>
#include <map>

using ORVO_Lumetrav1::CDelayedCall;

namespace {
const char kSource[] = "FileDataModelController.cpp";
constexpr int kNullViewAssertLine = 72;
constexpr int kContainerAssertLine = 134;
constexpr int kPlacedAssertLine = 136;
constexpr int kNullModelAssertLine = 149;
constexpr int kDeselectAssertLine = 163;
constexpr int kDisplayItemAssertLine = 262;
constexpr int kOutputBuddyAssertLine = 271;
constexpr int kSetSelectedColumnAssertLine = 322;
constexpr int kSelectedItemAssertLine = 301;
constexpr int kNavigationAssertLine = 377;
constexpr int kSourceItemAssertLine = 446;
constexpr int kFilterAssertLine = 480;
constexpr int kDelegateAssertLine = 520;
constexpr int kDoubleClickAssertLine = 548;
constexpr int kResizeEventAssertLine = 606;
constexpr int kCellAssertLine = 640;
constexpr int kColumnsAssertLine = 643;

constexpr int kMinimumCell = 206;
constexpr int kFreeWidth = 2;
constexpr int kHeaderHeight = 25;
constexpr int kAllThumbnails = tqfExifThumbnails | tqfHiResThumbnails | tqfAnimations;

// These slots are called by name through the delayed caller, so the compiler does not notice a
// mismatch: renaming a slot means changing its text here too.
const char kRelayoutSlot[] = "updateModelItemSizeHint";
const char kHeaderRefreshSlot[] = "updateHeaderSelectionForAll";

CDelayedCall* delayedCalls()
{
    return Singleton<CDelayedCall>::instance();
}

// Day headers carry no item kind, which is how they are told from photos here and in the layout.
bool isItemRow(const QModelIndex& index)
{
    return index.isValid() && index.data(ItemKindRole).isValid();
}

// The cell side that lets a whole number of cells of at least the minimum
// side fill the width; narrower widths get one cell as wide as they allow.
int cellSideFor(int width)
{
    // A width of 1000 leaves 998, which holds 4 cells of 206, so each side becomes 249. A width of
    // 150 leaves 148, too little for one minimum cell, and gives one cell of 148. Both limits of 1
    // keep the division from meeting zero.
    const int usable = qMax(1, width - kFreeWidth);
    const int columns = qMax(1, usable / kMinimumCell);
    return usable / columns;
}
} // namespace

// The order matters: the model comes first, then the two proxies on top of it, then the view, and
// the signal connections last, because they need the final selection model. Without a view only
// the model and the proxies are set up.
CFileDataModelController::CFileDataModelController(IProcessManager* processManager, QAbstractItemView* view,
                                                   CFileDataModel* model, QAbstractItemDelegate* delegate,
                                                   QObject* parent)
    : QObject(parent), m_processManager(processManager), m_view(view)
{
    ORVO_ASSERT(view, kSource, kNullViewAssertLine, "null view");
    if (model) {
        // A model passed in becomes a child of the controller and is deleted with it, so the
        // caller must not delete it later or keep using it beyond that.
        model->setParent(this);
        m_model = model;
    } else {
        // The import-database reader is handed over by the processing manager.
        auto* provider =
            new CFileItemAttributesProvider(processManager ? processManager->dbManager() : nullptr);
        m_model = new CFileDataModel(provider, this);
    }
    m_headerProxy = new CFileDataModelProxy(this);
    m_headerProxy->setSourceModel(m_model);
    m_viewFilter = new CFileDataModelProxyFilter(true, this);
    m_viewFilter->setSourceModel(m_headerProxy);

    if (!m_view)
        return;
    m_view->setModel(m_viewFilter);
    // Setting the model made Qt create a selection model of its own, and replacing that one does
    // not delete it. The replacement has to be built on m_viewFilter, the model the view shows,
    // because Qt refuses a selection model that belongs to another model.
    QItemSelectionModel* oldSelectionModel = m_view->selectionModel();
    auto* selectionModel = new CFileDataModelViewSelectionModel(m_viewFilter);
    selectionModel->setParent(m_view);
    m_view->setSelectionModel(selectionModel);
    delete oldSelectionModel;

    if (!delegate)
        delegate = new CFileDataModelDelegate(
            QStringLiteral(":/icons/processingStatus/optimized_thumbnail_icon_localDrive.svg"));
    // A view does not take ownership of its delegate, so the parent set here is what deletes it.
    delegate->setParent(m_view);
    m_view->setItemDelegate(delegate);

    // Another kind of view is accepted, but without these signals it offers no click, menu key or
    // header handling through this class.
    if (auto* grid = qobject_cast<CFileDataModelView*>(m_view)) {
        connect(grid, &CFileDataModelView::itemLeftClick, this,
                &CFileDataModelController::onViewItemLeftClick);
        connect(grid, &CFileDataModelView::itemRightClick, this,
                &CFileDataModelController::onViewItemRightClick);
        connect(grid, &CFileDataModelView::itemMenuKey, this, &CFileDataModelController::onViewItemMenuKey);
        connect(grid, &CFileDataModelView::itemDoubleClick, this,
                &CFileDataModelController::onItemDoubleClick);
        connect(grid, &CFileDataModelView::clearSelectionRequest, this,
                &CFileDataModelController::onClearSelectionRequest);
        connect(grid, &CFileDataModelView::headerToggled, this,
                &CFileDataModelController::delayedRelayoutModelSizeHint);
        connect(grid, &CFileDataModelView::startDragAction, this,
                &CFileDataModelController::startDragActionRequired);
    }
    // This has to follow the exchange of selection models above; connected earlier, it would
    // listen to the deleted one.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFileDataModelController::onSelectionChanged);
    // The filter is watched and not the source model, so rows that a changed filter shows or hides
    // are handled like rows added or removed.
    connect(m_viewFilter, &QAbstractItemModel::rowsInserted, this,
            &CFileDataModelController::onThumbnailsInserted);
    connect(m_viewFilter, &QAbstractItemModel::rowsRemoved, this,
            &CFileDataModelController::onThumbnailsRemoved);
    connect(m_model, &CFileDataModel::thumbnailProcessingPermissionsHasChanged, m_view->viewport(),
            QOverload<>::of(&QWidget::update));
    connect(m_model, &CFileDataModel::scanningWasStarted, this,
            &CFileDataModelController::onModelScaningStarted);
    connect(m_model, &CFileDataModel::scanningWasFinished, this,
            &CFileDataModelController::onModelScaningFinished);
    // eventFilter depends on this for the view's size, visibility and language changes.
    m_view->installEventFilter(this);
}

// The view may already be gone (its owner deletes it); Qt drops the event
// filter of a deleted controller by itself.
CFileDataModelController::~CFileDataModelController()
{
    // A delayed relayout may still be waiting, and must not be delivered to a deleted controller.
    delayedCalls()->discard(this);
}

void CFileDataModelController::installViewInto(QWidget* container)
{
    ORVO_ASSERT(container && container->layout(), kSource, kContainerAssertLine, "no container layout");
    if (!container || !container->layout() || !m_view)
        return;
    ORVO_ASSERT_X_RETURN(!m_viewPlaced, kSource, kPlacedAssertLine, "view already placed", Q_FUNC_INFO);
    m_viewPlaced = true;
    container->layout()->addWidget(m_view);
    // Focus given to the container passes on to the view, so the keyboard works in the grid
    // without a click.
    container->setFocusProxy(m_view);
}

CFilesCollectionList* CFileDataModelController::filesCollection() const
{
    ORVO_ASSERT(m_model, kSource, kNullModelAssertLine, "Null model");
    return m_model ? m_model->filesCollection() : nullptr;
}

// Collects the rows into one selection and removes them in a single step, so listeners hear of one
// change and not one for each photo. Photos the filter hides have no index in the view and are
// skipped.
void CFileDataModelController::deselectItems(const QList<CAbstractFileItemPtr>& items)
{
    if (items.isEmpty())
        return;
    ORVO_ASSERT_X_RETURN(m_view && m_view->selectionModel(), kSource, kDeselectAssertLine, "Bug!!!",
                         Q_FUNC_INFO);
    QItemSelection selection;
    for (const CAbstractFileItemPtr& item : items) {
        const QModelIndex index = indexOfItem(item);
        if (index.isValid())
            selection.merge(QItemSelection(index, index), QItemSelectionModel::Select);
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::Deselect);
}

// The strip's filter is made at the first request and kept. It sits beside the grid's filter on
// the same header proxy, not on top of it, so a later change of filter has to be given to both, as
// setFilter does.
CFilmStripModelProxyFilter* CFileDataModelController::filmStripFilter()
{
    if (!m_filmStripFilter) {
        auto* filter = new CFilmStripModelProxyFilter(this);
        filter->setFilterTypes(m_viewFilter->filterTypes());
        // The strip shows the grid's photos: without the grid's kind rules an
        // output whose source was removed would show there alone.
        for (int kind : m_viewFilter->hiddenKinds())
            filter->hideKind(kind);
        // The source is attached after the rules are set, so the rows are filtered by the right
        // rules from the start.
        filter->setSourceModel(m_headerProxy);
        m_filmStripFilter = filter;
    }
    return m_filmStripFilter;
}

QModelIndex CFileDataModelController::indexOfFile(const QFileInfo& file) const
{
    if (!m_model)
        return QModelIndex();
    return mapToView(m_model->indexForFile(file));
}

// Carries an index of the source model up to whichever model the view shows: the source itself,
// the header proxy or the filter above it. The result is invalid when a proxy hides the row, so
// callers must check it even for a photo that is in the model.
QModelIndex CFileDataModelController::mapToView(const QModelIndex& modelIndex) const
{
    if (!modelIndex.isValid() || !m_view)
        return QModelIndex();
    if (m_view->model() == m_model)
        return modelIndex;
    const QModelIndex headerIndex = m_headerProxy->mapFromSource(modelIndex);
    if (!headerIndex.isValid())
        return QModelIndex();
    if (m_view->model() == m_viewFilter)
        return m_viewFilter->mapFromSource(headerIndex);
    return headerIndex;
}

bool CFileDataModelController::noItemMatchesFilter() const
{
    if (!m_viewFilter->sourceModel())
        return true;
    return m_viewFilter->countRowsIgnoringFilter() == 0;
}

QModelIndex CFileDataModelController::indexOfItem(const CAbstractFileItemPtr& item) const
{
    if (!item || !m_model)
        return QModelIndex();
    return mapToView(m_model->indexForItem(item));
}

QAbstractItemModel* CFileDataModelController::model() const
{
    return m_view ? m_view->model() : nullptr;
}

bool CFileDataModelController::hasSelection() const
{
    return selectedItemCount() > 0;
}

bool CFileDataModelController::isEmpty() const
{
    const QAbstractItemModel* viewModel = model();
    return !viewModel || viewModel->rowCount() == 0;
}

// Lists the rows that hold photos, in rising order. With a header in row 0, photos in 1 and 2, a
// header in 3 and a photo in 4, the result is 1, 2, 4. The date searches rely on this order for
// their first and last row.
QList<int> CFileDataModelController::itemRows() const
{
    QList<int> rows;
    const QAbstractItemModel* viewModel = model();
    if (!viewModel)
        return rows;
    const int column = qobject_cast<QListView*>(m_view) ? static_cast<QListView*>(m_view)->modelColumn() : 0;
    for (int row = 0, count = viewModel->rowCount(); row < count; ++row) {
        if (isItemRow(viewModel->index(row, column)))
            rows.append(row);
    }
    return rows;
}

int CFileDataModelController::itemCount() const
{
    if (model() != m_viewFilter)
        return itemRows().size();
    // Each row shown is a photo or a day's header: counting the headers the
    // filter keeps spares reading every photo through both proxies, which
    // the window's count does at each merge of a scan and at each click.
    int headers = 0;
    for (int row : m_headerProxy->headerRows()) {
        // A header the filter hides maps to an invalid index and is not subtracted. With 12 rows
        // shown, 3 of them headers, the result is 9.
        if (m_viewFilter->mapFromSource(m_headerProxy->index(row, 0)).isValid())
            ++headers;
    }
    return m_viewFilter->rowCount() - headers;
}

// Counts from the selection ranges without building a list. A range over rows 0 to 4 whose row 0
// is a header counts 4. The leftmost column stands for the row, so a range several columns wide
// does not count a photo more than once.
int CFileDataModelController::selectedItemCount() const
{
    if (!m_view || !m_view->selectionModel())
        return 0;
    int count = 0;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        if (!range.isValid())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QModelIndex index = range.model()->index(row, range.left(), range.parent());
            if (index.isValid() && !index.data(HeaderRowRole).toBool())
                ++count;
        }
    }
    return count;
}

void CFileDataModelController::toggleSelectAll()
{
    // One selected photo is enough to make this clear the selection; everything is selected when
    // no photo was.
    selectAll(!hasSelection());
}

bool CFileDataModelController::hasExistingSelectedFile() const
{
    return !selectedFilePaths(true, nullptr).isEmpty();
}

// Gives the path of the file to show: for a source, its current buddy while that file exists,
// otherwise the item's own path. An output deleted from disk thus falls back to the source. The
// item is used without a check, so callers must rule out null first.
QString CFileDataModelController::displayPath(const CAbstractFileItemPtr& item) const
{
    if (item->kind == SourceItem) {
        const QSharedPointer<CFileItem> buddy = item->currentBuddy();
        if (buddy) {
            const QString buddyPath = buddy->attribute(faSourcePath).toString();
            if (QFile::exists(buddyPath))
                return buddyPath;
        }
    } else {
        ORVO_ASSERT(!item->currentBuddy(), kSource, kOutputBuddyAssertLine, "output with a current buddy");
    }
    return item->attribute(faSourcePath).toString();
}

bool CFileDataModelController::displayFileExists(const CAbstractFileItemPtr& item) const
{
    ORVO_ASSERT(item, kSource, kDisplayItemAssertLine, "null item");
    if (!item)
        return false;
    return QFile::exists(displayPath(item));
}

bool CFileDataModelController::isScanning() const
{
    return m_model && m_model->isScanning();
}

void CFileDataModelController::selectAll(bool select)
{
    if (!m_view)
        return;
    if (select)
        m_view->selectAll();
    else
        m_view->clearSelection();
}

void CFileDataModelController::selectAll()
{
    selectAll(true);
}

QModelIndexList CFileDataModelController::selectedIndexes() const
{
    QModelIndexList result;
    if (!m_view || !m_view->selectionModel())
        return result;
    // Ranges come in the order they were selected, not in row order. Keying by row sorts them and
    // keeps one index for each row: ranges 7 to 8 and then 2 to 3 come out as 2, 3, 7, 8. Lists of
    // files and the choice of a first photo follow this order.
    std::map<int, QModelIndex> byRow;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        if (!range.isValid())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QModelIndex index = range.model()->index(row, range.left(), range.parent());
            if (index.isValid() && !index.data(HeaderRowRole).toBool())
                byRow[row] = index;
        }
    }
    for (const auto& entry : byRow)
        result.append(entry.second);
    return result;
}

QList<CAbstractFileItemPtr> CFileDataModelController::selectedItems() const
{
    QList<CAbstractFileItemPtr> items;
    for (const QModelIndex& index : selectedIndexes()) {
        const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
        ORVO_ASSERT(item, kSource, kSelectedItemAssertLine, "row without an item");
        if (item)
            items.append(item);
    }
    return items;
}

bool CFileDataModelController::isSelected(const QModelIndex& index) const
{
    return m_view && m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
}

bool CFileDataModelController::setSelected(bool select, const QModelIndex& index)
{
    // An index of the source model or of another proxy is refused; it has to pass through
    // mapToView first.
    if (!m_view || index.model() != m_view->model() || !m_view->selectionModel())
        return false;
    const int column = qobject_cast<QListView*>(m_view) ? static_cast<QListView*>(m_view)->modelColumn() : 0;
    ORVO_ASSERT(index.column() == column, kSource, kSetSelectedColumnAssertLine, "wrong column");
    m_view->selectionModel()->select(index,
                                     select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    return true;
}

bool CFileDataModelController::isSelectable(const QModelIndex& index) const
{
    return index.data(ProcessingStatusRole).toInt() != ItemProcessing && (index.flags() & Qt::ItemIsEnabled);
}

// Collects the paths of the selected photos whose shown file exists. With three photos selected
// and the second file missing, the counts are 3 selected and 2 existing, with two paths. With
// firstOnly the loop ends at the first hit, so the counts then cover just the rows looked at so
// far.
QStringList CFileDataModelController::selectedFilePaths(bool firstOnly, SelectedFileCounts* counts) const
{
    if (counts)
        *counts = SelectedFileCounts();
    QStringList paths;
    for (const QModelIndex& index : selectedIndexes()) {
        if (counts)
            ++counts->selectedCount;
        const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
        if (!item)
            continue;
        const QString path = displayPath(item);
        if (!QFile::exists(path))
            continue;
        paths.append(path);
        if (counts)
            ++counts->existingCount;
        if (firstOnly)
            break;
    }
    return paths;
}

// Builds the menu from the selection, waits for a choice and passes it on as a signal. It gives
// NoAction while photos are being processed or scanned, when the menu is dismissed, and when the
// photo or the state changed while it was open. The index in the request serves the comparison
// entry and the signal; the other entries depend on the selection, which the caller must have set
// before.
IPreviewInterface::ContextMenuRole
CFileDataModelController::showContextMenu(const ContextMenuRequest& request)
{
    if ((m_processManager && m_processManager->isProcessingInprogress()) || isScanning())
        return NoAction;
    using Info = CFileDataSelectionInfoProvider;
    // Taken once before the menu opens: the same figures label the entries and go out with the
    // signal, so the receiver works with what the user was shown.
    const Info::ExtendedDetailedInfoMap info = Info::selectionInfo(this, Info::ExtendedInfoTypes(511));
    const FileItemsSelectionInfo processable = info.value(Info::ProcessableItems);
    const FileItemsSelectionInfo shell = info.value(Info::DisplayInShellItems);

    CFileDataContextMenu menu;
    CFileDataContextMenu::addProcessEntry(&menu, processable.processedSources.count +
                                                     processable.unprocessedSources.count);
    CFileDataContextMenu::addCompareEntry(&menu, request.index, request.comparisonShown);
    // Export and removal share this sum of files over processed sources, their outputs and
    // unprocessed sources, while the processing entry counts sources and leaves outputs out.
    const int transferable = processable.processedSources.fileCount + processable.processedOutputs.fileCount +
                             processable.unprocessedSources.fileCount;
    CFileDataContextMenu::addExportEntry(&menu, transferable);
    CFileDataContextMenu::addDisplayInShellEntry(
        &menu,
        shell.processedOutputs.fileCount + shell.processedSources.fileCount +
            shell.unprocessedSources.fileCount,
        shell.processedOutputs.count + shell.processedSources.count + shell.unprocessedSources.count > 0);
    CFileDataContextMenu::addRemoveEntry(&menu, transferable);

    // The menu runs its own event loop, in which a later launch may hand
    // photos over: their rows move the photo's, the scan's end rebuilds the
    // filter a plain index points into, and selects the new photos, which
    // the entries chosen here did not count.
    const QPersistentModelIndex photo(request.index);
    bool scanned = false;
    const QMetaObject::Connection scanWatch =
        connect(this, &CFileDataModelController::scanStarting, this, [&scanned] { scanned = true; });
    const auto role = ContextMenuRole(CFileDataContextMenu::execute(&menu, request.globalPos));
    // The connection's function writes to a local variable, so it has to go before this method
    // returns.
    disconnect(scanWatch);
    // The first checks were made before the menu opened and may no longer hold. The flag also
    // catches a scan that both began and ended meanwhile, which isScanning would miss.
    if (role == NoAction || scanned || !photo.isValid() ||
        (m_processManager && m_processManager->isProcessingInprogress()) || isScanning())
        return NoAction;
    emit processContextMenuAction(role, QModelIndex(photo), info);
    return role;
}

QModelIndex CFileDataModelController::nextItemIndex(const QModelIndex& index) const
{
    return neighbourItemIndex(index, 1);
}

QModelIndex CFileDataModelController::previousItemIndex(const QModelIndex& index) const
{
    return neighbourItemIndex(index, -1);
}

// Walks from the row after or before the given one until it meets a photo, stepping over headers.
// With photos in rows 1, 2 and 4 and a header in 3, the next after 2 is 4. There is no wrapping
// round: past either end the result is invalid. The index has to belong to the view's model.
QModelIndex CFileDataModelController::neighbourItemIndex(const QModelIndex& index, int step) const
{
    const QAbstractItemModel* viewModel = model();
    ORVO_ASSERT_X_RETURN_VALUE(viewModel && index.model() == viewModel, kSource, kNavigationAssertLine,
                               "index of another model", Q_FUNC_INFO, QModelIndex());
    const int column = qobject_cast<QListView*>(m_view) ? static_cast<QListView*>(m_view)->modelColumn() : 0;
    for (int row = index.row() + step, count = viewModel->rowCount(); row >= 0 && row < count; row += step) {
        const QModelIndex candidate = viewModel->index(row, column);
        if (isItemRow(candidate))
            return candidate;
    }
    return QModelIndex();
}

void CFileDataModelController::scrollTo(const QModelIndex& index)
{
    if (!m_view)
        return;
    // A grid hidden behind the preview gets a resize of the window as it comes
    // back, and would put the row that was at its top there again after this.
    delayedCalls()->discard(m_view, "onResizeTimer");
    m_view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

// Finds the photo closest to the given time among those not later than it. For photos at 100, 300
// and 500 and a time of 400, the differences are 300, 100 and -100, so the one at 300 wins. Equal
// dates keep the earlier row.
QModelIndex CFileDataModelController::indexAtOrBeforeDate(qint64 msecsSinceEpoch) const
{
    const QAbstractItemModel* viewModel = model();
    const QList<int> rows = itemRows();
    if (!viewModel || rows.isEmpty())
        return QModelIndex();
    // The search starts as if the epoch itself had been found.
    qint64 bestDifference = msecsSinceEpoch;
    int bestRow = -1;
    for (int row : rows) {
        const qint64 date = captureClockMSecs(viewModel->index(row, 0).data(GroupDateRole).toDateTime());
        const qint64 difference = msecsSinceEpoch - date;
        if (difference >= 0 && difference < bestDifference) {
            bestDifference = difference;
            bestRow = row;
        }
    }
    // When no photo qualified, the first photo stands in, so the result is invalid just when there
    // is no model or no photo.
    return viewModel->index(bestRow >= 0 ? bestRow : rows.first(), 0);
}

// The counterpart for photos not earlier than the time, searched from the last row upwards, so
// equal dates keep the later row. For photos at 100, 300 and 500 and a time of 400, the one at 500
// wins; for 600 none qualifies and the last photo is returned.
QModelIndex CFileDataModelController::indexAtOrAfterDate(qint64 msecsSinceEpoch) const
{
    const QAbstractItemModel* viewModel = model();
    const QList<int> rows = itemRows();
    if (!viewModel || rows.isEmpty())
        return QModelIndex();
    // No start value serves as a limit here, so the flag lets the first fitting photo in whatever
    // its difference.
    bool found = false;
    qint64 bestDifference = 0;
    int bestRow = -1;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const qint64 date = captureClockMSecs(viewModel->index(*it, 0).data(GroupDateRole).toDateTime());
        const qint64 difference = date - msecsSinceEpoch;
        if (difference >= 0 && (!found || difference < bestDifference)) {
            found = true;
            bestDifference = difference;
            bestRow = *it;
        }
    }
    return viewModel->index(bestRow >= 0 ? bestRow : rows.last(), 0);
}

bool CFileDataModelController::anySelectedSourceFileExists() const
{
    for (const QModelIndex& index : selectedIndexes()) {
        const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
        ORVO_ASSERT(item, kSource, kSourceItemAssertLine, "row without an item");
        // The leading colons pick the free function; without them the name would mean the member
        // of the same name below.
        if (item && ::sourceFileExists(item))
            return true;
    }
    return false;
}

bool CFileDataModelController::sourceFileExists(const CAbstractFileItemPtr& item) const
{
    ORVO_ASSERT(item, kSource, kSourceItemAssertLine, "null item");
    return item && QFile::exists(item->attribute(faSourcePath).toString());
}

// Returns one list for each row, the effective path first and then the original, keeping files
// that exist. A row with neither file adds no list, so positions in the result need not match
// positions in the selection. An empty index list means the current selection. During a scan or
// processing the result is empty, and counts and thumbnail are left untouched.
QList<QList<QFileInfo>> CFileDataModelController::filesForTransfer(QPixmap* firstThumbnail,
                                                                   SelectionTransferCounts* counts,
                                                                   const QModelIndexList& indexes) const
{
    QList<QList<QFileInfo>> files;
    if (isScanning() || (m_processManager && m_processManager->isProcessingInprogress()))
        return files;
    const QModelIndexList rows = indexes.isEmpty() ? selectedIndexes() : indexes;
    for (const QModelIndex& index : rows) {
        QList<QFileInfo> rowFiles;
        for (int role : {int(EffectivePathRole), int(OriginalPathRole)}) {
            const QString path = index.data(role).toString();
            if (!path.isEmpty() && QFile::exists(path))
                rowFiles.append(QFileInfo(path));
        }
        if (!rowFiles.isEmpty())
            files.append(rowFiles);
    }
    // The counts cover each row that has an item, including rows whose files are missing, so they
    // can exceed the number of lists returned.
    if (counts) {
        QList<CAbstractFileItemPtr> items;
        for (const QModelIndex& index : rows) {
            const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
            if (item)
                items.append(item);
        }
        counts->itemCount = countFileItemKinds(items, &counts->processedOutputs, &counts->sourcesWithoutBuddy,
                                               &counts->sourcesWithBuddy);
    }
    // A pixmap the caller has already filled is kept. Otherwise the first row that has an image
    // supplies it, which need not be the first row.
    if (firstThumbnail && firstThumbnail->isNull()) {
        for (const QModelIndex& index : rows) {
            const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
            if (!pixmap.isNull()) {
                *firstThumbnail = pixmap;
                break;
            }
        }
    }
    return files;
}

void CFileDataModelController::setThumbnailProcessingAllowed(bool allowed)
{
    if (!m_model)
        return;
    // When thumbnails are switched off, waiting requests are cleared before the permissions go to
    // 0; when switched on, the permissions alone change.
    m_model->setScanPriority(allowed ? 1 : 0);
    if (!allowed)
        m_model->clearAndStopAllThumbnailRequests(false);
    m_model->setThumbnailPermissions(allowed ? kAllThumbnails : 0, 0);
}

bool CFileDataModelController::isItemSelected(const CAbstractFileItemPtr& item) const
{
    return isSelected(indexOfItem(item));
}

// Applies a filter to the grid and, if it exists, the film strip, then resets the selection to
// suit. A filter other than 0 selects all rows it leaves; 0 clears the selection except for photos
// being processed. Setting the current filter again does nothing, so the user's selection survives
// that.
void CFileDataModelController::setFilter(QueueBrowser::FilterTypes filter)
{
    ORVO_ASSERT_X_RETURN(m_viewFilter, kSource, kFilterAssertLine, "Bug!!!", Q_FUNC_INFO);
    if (filter == m_viewFilter->filterTypes())
        return;
    m_viewFilter->setFilterTypes(filter);
    if (m_filmStripFilter && m_filmStripFilter->filterTypes() != filter)
        m_filmStripFilter->setFilterTypes(filter);
    if (auto* grid = qobject_cast<CFileDataModelView*>(m_view))
        grid->setFilterActive(filter != 0);
    if (filter != 0) {
        selectAll(true);
    } else {
        {
            // Blocking holds back this controller's own signals while rows are changed one by one;
            // its slots still run. The block ends with the inner braces, so the single signal
            // after them gets out. Widening the scope would silence that one too.
            const QSignalBlocker blocker(this);
            selectAll(false);
            QAbstractItemModel* viewModel = model();
            // A model is returned just when there is a view, so testing the model also covers the
            // use of m_view here.
            if (viewModel && m_view->selectionModel()) {
                for (int row = 0, count = viewModel->rowCount(); row < count; ++row) {
                    const QModelIndex index = viewModel->index(row, 0);
                    if (index.data(ProcessingStatusRole).toInt() == ItemProcessing)
                        m_view->selectionModel()->select(index, QItemSelectionModel::Select);
                }
            }
        }
        emit selectionChanged();
    }
    scheduleRelayout(100);
}

void CFileDataModelController::removeSelectedItems()
{
    if (!m_model)
        return;
    // Compared with the count after the removal, so that nothing is announced when no row left the
    // model.
    const int rowsBefore = m_model->rowCount();
    {
        // The window recounts the whole list at each of these signals; told
        // once for all rows, removing thousands of photos no longer takes minutes.
        const QSignalBlocker blocker(this);
        // The items are gathered into a list of shared pointers before the first removal, so the
        // loop is not disturbed as rows and selection change under it.
        for (const CAbstractFileItemPtr& item : selectedItems())
            m_model->filesCollection()->removeBySourcePath(
                QFileInfo(item->attribute(faSourcePath).toString()), true);
    }
    if (m_model->rowCount() != rowsBefore) {
        emit selectionChanged();
        emit someThumbnailsWereRemoved();
    }
}

bool CFileDataModelController::clearContent(bool bForce)
{
    // The model may refuse to clear; then no removal is announced and the caller learns it from
    // the result.
    if (!m_model || !m_model->clear(bForce))
        return false;
    if (m_filmStripFilter)
        m_filmStripFilter->invalidate();
    emit someThumbnailsWereRemoved();
    return true;
}

bool CFileDataModelController::clearContent()
{
    return clearContent(false);
}

// Places the enlarge box in the lower right corner of a cell. For a cell at 0, 0 of 200 by 200,
// the inner right edge is 196, because QRect::right is 199 and 3 come off; the box starts at 155
// and ends at 192 in both directions. The hit test for left clicks uses this rectangle, so
// whatever draws the box has to match it.
QRect CFileDataModelController::enlargeBoxRect(const QRect& rVisual)
{
    const QRect inner = rVisual.adjusted(4, 4, -3, -3);
    return QRect(inner.right() - 41, inner.bottom() - 41, 38, 38);
}

void CFileDataModelController::onViewItemLeftClick(QRect rVisual, QPoint eventPos,
                                                   bool& clickWasProcessedInSlot)
{
    // Set first, so that each early return reports the click as not handled; it turns true just
    // for a click inside the enlarge box.
    clickWasProcessedInSlot = false;
    if (!m_view)
        return;
    const QModelIndex index = m_view->indexAt(eventPos);
    if (!index.isValid())
        return;
    ORVO_ASSERT_X_RETURN(qobject_cast<CFileDataModelDelegate*>(m_view->itemDelegate(index)), kSource,
                         kDelegateAssertLine, "wrong delegate type", Q_FUNC_INFO);
    if (enlargeBoxRect(rVisual).contains(eventPos)) {
        clickWasProcessedInSlot = true;
        emit previewRequested(index, FromBrowser, false);
    }
}

void CFileDataModelController::onViewItemRightClick(QPoint eventPos)
{
    // Two positions are needed: one in the view to find the photo, one on the screen to place the
    // menu.
    openItemMenu(eventPos, QCursor::pos());
}

void CFileDataModelController::onViewItemMenuKey(QPoint eventPos)
{
    // The pointer may be anywhere: the menu opens on the photo.
    if (m_view)
        openItemMenu(eventPos, m_view->viewport()->mapToGlobal(eventPos));
}

void CFileDataModelController::openItemMenu(QPoint eventPos, QPoint globalPos)
{
    if (!m_view)
        return;
    const QModelIndex index = m_view->indexAt(eventPos);
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    // The menu's counts come from the selection, so the photo has to be in it before the menu is
    // built. Select adds it and leaves the other selected photos as they are.
    if (m_view->selectionModel())
        m_view->selectionModel()->select(index, QItemSelectionModel::Select);
    ContextMenuRequest request;
    request.index = index;
    request.globalPos = globalPos;
    request.comparisonShown = false;
    showContextMenu(request);
}

void CFileDataModelController::onItemDoubleClick(QPoint eventPos)
{
    const QModelIndex index = m_view ? m_view->indexAt(eventPos) : QModelIndex();
    ORVO_ASSERT(index.isValid(), kSource, kDoubleClickAssertLine, "invalid index");
    emit previewRequested(index, FromBrowser, false);
}

// Works out the cell size in two steps. It first lays the photos out at full width to learn
// whether they need a scroll bar, then computes the cells again for the width that remains. For 30
// photos under one header in a view of 1000 by 600, 4 columns of 249 need 8 rows, 2017 high with
// the header. The bar is shown; if it takes 17, the 983 left give cells of 245.
void CFileDataModelController::updateModelItemSizeHint(int viewWidth, int viewHight)
{
    if (!m_view)
        return;
    // A size below 1 means the view's present size, which is what the shorter overloads rely on
    // when they pass 0.
    const int w = viewWidth >= 1 ? viewWidth : m_view->width();
    const int h = viewHight >= 1 ? viewHight : m_view->height();

    const int cell = cellSideFor(w);
    ORVO_ASSERT(cell >= 1, kSource, kCellAssertLine, "cell below 1");
    const int columns = qMax(1, w / qMax(1, cell));
    ORVO_ASSERT(w / qMax(1, cell) >= 1, kSource, kColumnsAssertLine, "no column");

    const QAbstractItemModel* viewModel = m_view->model();
    int inGroup = 0;
    int rowTotal = 0;
    int headers = 0;
    if (viewModel) {
        const int column =
            qobject_cast<QListView*>(m_view) ? static_cast<QListView*>(m_view)->modelColumn() : 0;
        for (int row = 0, count = viewModel->rowCount(); row < count; ++row) {
            const QModelIndex index = viewModel->index(row, column);
            if (index.data(ItemKindRole).isValid()) {
                const QSize hint = index.data(Qt::SizeHintRole).toSize();
                // A photo without a valid size hint takes up no cell, so it must not add to the
                // height.
                if (hint.width() >= 0 && hint.height() >= 0)
                    ++inGroup;
            } else {
                // Each header closes the group before it, and a group fills whole rows: 5 photos
                // in 4 columns take 2 rows, and the next group starts on a new one. Rounding the
                // total of all photos instead would give too small a height.
                rowTotal += int(std::ceil(double(inGroup) / columns));
                inGroup = 0;
                ++headers;
            }
        }
    }
    // No header follows the last group, so its rows are added here.
    rowTotal += int(std::ceil(double(inGroup) / columns));
    // The wider type keeps the product from overflowing an int with very long lists.
    const qint64 contentHeight = qint64(rowTotal) * cell + qint64(headers) * kHeaderHeight;

    int usableWidth = w;
    if (contentHeight > h) {
        // The bar is forced on or off rather than left to the view, so the width reckoned with
        // here is the width the cells get.
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        usableWidth = w - m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                       m_view->verticalScrollBar());
    } else {
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    usableWidth = qMax(1, usableWidth);
    const int side = cellSideFor(usableWidth);
    m_headerProxy->setSizeHints(usableWidth, side);
    // Every cell the view can show at once, a row cut at each edge included;
    // no more than its screens hold, since the budgets never shrink again
    // after a view laid out larger for a moment.
    int shownWidth = usableWidth;
    int shownHeight = h;
    if (const QScreen* screen = m_view->screen()) {
        shownWidth = qMin(shownWidth, screen->virtualSize().width());
        shownHeight = qMin(shownHeight, screen->virtualSize().height());
    }
    // The two extra rows are those cut at the top and bottom edges. Cells of 245 in a width of 983
    // and a height of 600 give 4 columns and 2 + 2 rows, so thumbnails for 16 cells are kept.
    m_model->keepThumbnailsForCells(qMax(1, shownWidth / side) * (shownHeight / side + 2));
}

void CFileDataModelController::updateModelItemSizeHint(int viewWidth)
{
    updateModelItemSizeHint(viewWidth, 0);
}

// The delayed relayout calls this overload by its name, so it reads the size when the call
// arrives, not when it was queued.
void CFileDataModelController::updateModelItemSizeHint()
{
    updateModelItemSizeHint(0, 0);
}

void CFileDataModelController::setViewScanState(int state)
{
    if (auto* grid = qobject_cast<CFileDataModelView*>(m_view))
        grid->setScanState(state);
}

void CFileDataModelController::scheduleRelayout(int ms)
{
    delayedCalls()->invoke(ms, this, kRelayoutSlot, true);
}

void CFileDataModelController::scheduleHeaderRefresh(int ms)
{
    if (m_view)
        delayedCalls()->invoke(ms, m_view, kHeaderRefreshSlot, true);
}

// The strip's filter does not sit on the grid's, so renewing one leaves the other as it was. It is
// absent until the strip is first asked for.
void CFileDataModelController::invalidateFilters()
{
    m_viewFilter->invalidate();
    if (m_filmStripFilter)
        m_filmStripFilter->invalidate();
}

void CFileDataModelController::onModelScaningStarted()
{
    // Sent before the view changes its state; an open context menu listens for it and drops its
    // choice, as its figures no longer fit.
    emit scanStarting();
    setViewScanState(Scanning);
    // A repaint draws at once, where an update would wait for the event loop to come round.
    if (m_view)
        m_view->viewport()->repaint();
}

void CFileDataModelController::onModelScaningFinished()
{
    setViewScanState(Scanned);
    // The filters are rebuilt before the layout is queued, because the rows they let through
    // decide the height and the scroll bar. Listeners are told last and find the rebuilt rows.
    invalidateFilters();
    scheduleRelayout(100);
    emit scanWasFinished();
}

void CFileDataModelController::delayedRelayoutModelSizeHint()
{
    scheduleRelayout(100);
}

void CFileDataModelController::onClearSelectionRequest()
{
    selectAll(false);
}

void CFileDataModelController::onSelectionChanged()
{
    scheduleHeaderRefresh(10);
    // Passing the selection model's signal on through this object is what lets a blocker on the
    // controller gather many changes into one.
    emit selectionChanged();
}

// Selects new rows whose photos are being processed, so the selection keeps covering the running
// batch, also when a filter brings them back. The blocker holds the signal for each row back; one
// signal follows for the whole insertion, even if no row was selected.
void CFileDataModelController::onThumbnailsInserted(QModelIndex parent, int first, int last)
{
    {
        const QSignalBlocker blocker(this);
        QAbstractItemModel* viewModel = model();
        for (int row = first; viewModel && row <= last; ++row) {
            const QModelIndex index = viewModel->index(row, 0, parent);
            if (index.isValid() && index.data(ProcessingStatusRole).toInt() == ItemProcessing &&
                !isSelected(index))
                setSelected(true, index);
        }
    }
    emit selectionChanged();
    scheduleHeaderRefresh(100);
    // Rows a filter lets in (photos a batch finishes under "Optimized") come
    // without a scan's end: the grid may need its scroll bar now. A scan's
    // rows wait for its end.
    if (!isScanning())
        scheduleRelayout(100);
}

void CFileDataModelController::onThumbnailsRemoved()
{
    scheduleRelayout(100);
    emit selectionChanged();
    emit someThumbnailsWereRemoved();
}

void CFileDataModelController::applyThumbnailFlag(int flag, bool on)
{
    if (!m_model)
        return;
    const int flags = m_model->thumbnailPermissions();
    // Nothing is sent to the model when the flag already has the wanted state, so repeated show
    // events do not set the permissions again.
    if (bool(flags & flag) == on)
        return;
    // The other permissions are kept: switching bit 4 on in flags of 3 gives 7, and switching it
    // off again gives 3.
    m_model->setThumbnailPermissions(on ? (flags | flag) : (flags & ~flag), 0);
}

// Watches the view's events without taking them: the result is false throughout, so the view still
// handles each one itself.
bool CFileDataModelController::eventFilter(QObject* watched, QEvent* event)
{
    ORVO_ASSERT(event, kSource, kResizeEventAssertLine, "null event");
    if (!m_view || watched != m_view || !event)
        return false;
    switch (event->type()) {
    case QEvent::Resize: {
        if (m_progressPainter)
            m_progressPainter->moveToCenter(0);
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The size is taken from the event and laid out at once, so the cells fit the new width
        // without waiting for a delayed call.
        updateModelItemSizeHint(resize->size().width(), resize->size().height());
        break;
    }
    case QEvent::Show:
        if (m_progressPainter)
            m_progressPainter->moveToCenter(0);
        // The layout is queued rather than run here, so it takes the view's size a moment after it
        // appears.
        scheduleRelayout(10);
        applyThumbnailFlag(tqfAnimations, true);
        break;
    case QEvent::Hide:
        // Animations are switched off while the view is hidden and allowed again when it is shown;
        // the other thumbnail kinds keep their permissions.
        applyThumbnailFlag(tqfAnimations, false);
        break;
    case QEvent::LanguageChange:
        retranslate();
        break;
    default:
        break;
    }
    return false;
}
