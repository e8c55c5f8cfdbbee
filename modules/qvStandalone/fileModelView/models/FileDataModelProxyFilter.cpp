/*
 * Decides row by row what the browser shows, with the same two tests for an item wherever its data
 * comes from: acceptsKind(), then passesFilterBar(). When listModelBelow() finds the list model,
 * filterAcceptsRow() hands top-level rows to acceptsRowDirectly(), which reads stored facts; other
 * rows are read through data(). Both routes must give the same answer, so a rule changed in one
 * has to change in the other. The stored facts are refreshed before a pass over the rows, as
 * setFilterTypes(), hideKind() and countRowsIgnoringFilter() do.
 */
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelUtils.h"

#include <UtilsDllLumetrav1/Assert.h>

namespace {
const char* const kSource = "FileDataModelProxy";

/// The filter-bar test of an item of `kind`; whether it has a processed
/// file and its status are asked for only when the flags need them.
template <typename HasProcessedPath, typename Status>
bool passesFilterBar(QueueBrowser::FilterTypes types, int kind, bool hasBuddy,
                     HasProcessedPath hasProcessedPath, Status status)
{
    using namespace QueueBrowser;
    // Raw and Jpeg judge the kind, the other flags the processing state, and an item must pass
    // both groups; a group with no flag set lets it through. With 36 (Raw | Unprocessed), an
    // output without a buddy fails by kind, and a source that has a processed file fails by state.
    const bool raw = types & Raw;
    const bool jpeg = types & Jpeg;
    bool kindPasses = true;
    if (raw && jpeg)
        kindPasses = hasBuddy || kind == SourceItem || kind == ProcessedOutputItem;
    else if (raw)
        kindPasses = hasBuddy || kind == SourceItem;
    else if (jpeg)
        kindPasses = kind == ProcessedOutputItem;
    if (!kindPasses)
        return false;

    if (types & (NotImported | Imported | Unprocessed | Optimized)) {
        const bool processed = hasProcessedPath();
        // A processed file settles the matter before the status is read: it passes under Optimized
        // and fails under the other state flags, whatever the status says.
        if ((types & Optimized) && processed)
            return true;
        if (processed)
            return false;
        const int current = status();
        // Unprocessed is the wider flag: it takes every status except ItemProcessed, while
        // Imported takes just the two named here.
        return ((types & Imported) && (current == ItemNotProcessed || current == ItemProcessing)) ||
               ((types & Unprocessed) && current != ItemProcessed);
    }
    return true;
}

} // namespace

CFileDataModelProxyFilter::CFileDataModelProxyFilter(bool showHeaderRows, QObject* parent)
    : QSortFilterProxyModel(parent), m_showHeaderRows(showHeaderRows)
{
}

QModelIndex CFileDataModelProxyFilter::parent(const QModelIndex&) const
{
    // The rows form a flat list, so each one is top-level, date headers included.
    return QModelIndex();
}

bool CFileDataModelProxyFilter::canFetchMore(const QModelIndex&) const
{
    return false;
}

QModelIndex CFileDataModelProxyFilter::buddy(const QModelIndex&) const
{
    return QModelIndex();
}

bool CFileDataModelProxyFilter::setFilterTypes(QueueBrowser::FilterTypes types)
{
    if (types == m_filterTypes)
        return false;
    m_filterTypes = types;
    // The facts come first: the re-test that invalidate() brings about reads them, and would
    // otherwise judge rows by old values.
    refreshListModelFacts();
    invalidate();
    return true;
}

void CFileDataModelProxyFilter::hideKind(int kind)
{
    m_hiddenKinds.insert(kind);
    refreshListModelFacts();
    invalidate();
}

bool CFileDataModelProxyFilter::isKindAccepted(const CAbstractFileItemPtr& item) const
{
    return item && acceptsKind(item->kind, !item->currentBuddy().isNull());
}

bool CFileDataModelProxyFilter::acceptsKind(int kind, bool hasBuddy) const
{
    // An attached output is represented by its source's row, so it is dropped even when its kind
    // is not hidden. Once it loses its buddy, only the hidden kinds decide.
    if (kind == ProcessedOutputItem && hasBuddy)
        return false;
    return !m_hiddenKinds.contains(kind);
}

bool CFileDataModelProxyFilter::applyFilter(const QModelIndex& index) const
{
    // With no flags to test, the index is not looked at, so even an invalid one passes.
    if (bypass || m_filterTypes == 0)
        return true;
    ORVO_ASSERT_X_RETURN_VALUE(
        index.isValid(), kSource, 120, "Bug!!!",
        "bool __cdecl CFileDataModelProxyFilter::applyFilter(const class QModelIndex &) const", false);
    const CAbstractFileItemPtr item = itemFromIndex(index);
    ORVO_ASSERT(item, kSource, 122, nullptr);
    return item && passesFilter(index, *item, !item->currentBuddy().isNull());
}

bool CFileDataModelProxyFilter::passesFilter(const QModelIndex& index, const CAbstractFileItem& item,
                                             bool hasBuddy) const
{
    if (bypass || m_filterTypes == 0)
        return true;
    // The two lambdas put off the data() calls until passesFilterBar() needs an answer; with only
    // Raw or Jpeg set, neither runs.
    return passesFilterBar(
        m_filterTypes, item.kind, hasBuddy,
        [&] { return !index.data(ProcessedPathRole).toString().isEmpty(); },
        [&] { return index.data(ProcessingStatusRole).toInt(); });
}

bool CFileDataModelProxyFilter::acceptsItem(const QModelIndex& index, const CAbstractFileItemPtr& item) const
{
    if (!item)
        return false;
    // The buddy is looked up once for both tests.
    const bool hasBuddy = !item->currentBuddy().isNull();
    // The kind rule stands outside passesFilter(), so it still holds while `bypass` is set, and a
    // row it rejects costs no data() call.
    return acceptsKind(item->kind, hasBuddy) && passesFilter(index, *item, hasBuddy);
}

bool CFileDataModelProxyFilter::acceptsFacts(const CFileDataModel::FilterFacts& facts) const
{
    if (!acceptsKind(facts.kind, facts.hasBuddy))
        return false;
    if (bypass || m_filterTypes == 0)
        return true;
    return passesFilterBar(
        m_filterTypes, facts.kind, facts.hasBuddy, [&] { return facts.hasProcessedPath; },
        [&] { return facts.status; });
}

void CFileDataModelProxyFilter::refreshListModelFacts() const
{
    const CFileDataModelProxy* dates = nullptr;
    if (const CFileDataModel* items = listModelBelow(&dates))
        items->refreshFilterFacts();
}

const CFileDataModel* CFileDataModelProxyFilter::listModelBelow(const CFileDataModelProxy** dates) const
{
    const QAbstractItemModel* source = sourceModel();
    *dates = qobject_cast<const CFileDataModelProxy*>(source);
    // Without a source model both casts give null, and callers fall back to their other path.
    // `dates` may be set even when the result is null, if the date proxy sits on some other model.
    return qobject_cast<const CFileDataModel*>(*dates ? (*dates)->sourceModel() : source);
}

bool CFileDataModelProxyFilter::acceptsRowDirectly(int sourceRow, const CFileDataModelProxy* dates,
                                                   const CFileDataModel& items) const
{
    CFileDataModel::FilterFacts facts;
    // Under the date proxy, row numbers count headers too and must be translated; a negative
    // result marks a row without an item.
    const int itemRow = dates ? dates->sourceRowAt(sourceRow) : sourceRow;
    if (itemRow >= 0) {
        const bool known = items.filterFacts(itemRow, facts);
        ORVO_ASSERT(known, kSource, 31, nullptr);
        return known && acceptsFacts(facts);
    }
    if (!dates || sourceRow < 0 || sourceRow >= dates->rowCount())
        return false;

    // A date header passes while at least one item of its day does.
    if (!m_showHeaderRows)
        return false;
    const int rows = dates->rowCount();
    // The day's items follow their header, up to the next header. With headers at rows 0 and 3,
    // testing row 0 looks at rows 1 and 2 and stops at the first that passes.
    for (int row = sourceRow + 1; row < rows; ++row) {
        const int next = dates->sourceRowAt(row);
        if (next < 0)
            return false;
        if (items.filterFacts(next, facts) && acceptsFacts(facts))
            return true;
    }
    return false;
}

int CFileDataModelProxyFilter::countRowsIgnoringFilter()
{
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return 0;
    refreshListModelFacts();
    // Only the filter-bar flags are switched off: hidden kinds and attached outputs stay out of
    // the count, and a date header is counted if it would be shown.
    bypass = true;
    int count = 0;
    const int rows = source->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (filterAcceptsRow(row, QModelIndex()))
            ++count;
    }
    bypass = false;
    return count;
}

bool CFileDataModelProxyFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const CFileDataModelProxy* dates = nullptr;
    if (!sourceParent.isValid()) {
        if (const CFileDataModel* items = listModelBelow(&dates))
            return acceptsRowDirectly(sourceRow, dates, *items);
    }

    const QAbstractItemModel* source = sourceModel();
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    const QVariant value = index.data(FileItemRole);
    // A valid value marks an item row even if the pointer in it is null; such a row is rejected by
    // acceptsItem() and not taken for a header.
    if (value.isValid()) {
        const CAbstractFileItemPtr item = value.value<CAbstractFileItemPtr>();
        ORVO_ASSERT(item, kSource, 31, nullptr);
        return acceptsItem(index, item);
    }

    // A date header passes while at least one item of its day does.
    if (!m_showHeaderRows)
        return false;
    const int rows = source->rowCount(sourceParent);
    // The same search as in acceptsRowDirectly(), except that the end of the day is told by
    // HeaderRowRole.
    for (int row = sourceRow + 1; row < rows; ++row) {
        const QModelIndex next = source->index(row, 0, sourceParent);
        if (next.data(HeaderRowRole).toBool())
            return false;
        if (acceptsItem(next, itemFromIndex(next)))
            return true;
    }
    return false;
}

CFilmStripModelProxyFilter::CFilmStripModelProxyFilter(QObject* parent)
    : CFileDataModelProxyFilter(false, parent)
{
}

QVariant CFilmStripModelProxyFilter::data(const QModelIndex& index, int role) const
{
    // The size is answered here for every index, so the source's own size hint never reaches the
    // view.
    if (role == Qt::SizeHintRole)
        return m_itemSize;
    return QSortFilterProxyModel::data(index, role);
}
