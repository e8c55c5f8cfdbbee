#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelUtils.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <vector>

namespace {
const char* const kSource = "FileDataModelProxy";
} // namespace

int CFileDataModelProxy::compare(const RowEntry& a, const RowEntry& b) const
{
    if (&a == &b || a == b)
        return 0;
    const QDate dayA = a.time.date();
    const QDate dayB = b.time.date();
    if (dayA != dayB)
        return dayA > dayB ? -1 : 1;
    if (a.isHeader() != b.isHeader())
        return a.isHeader() ? -1 : 1;
    // Within a day the clock decides, as it names the day: a camera that
    // keeps its clock through the change to summer time writes times of the
    // hour the change skips, which as moments fall among the hour before.
    const QTime clockA = a.time.time();
    const QTime clockB = b.time.time();
    if (clockA != clockB)
        return clockA > clockB ? -1 : 1;
    if (a.time != b.time)
        return a.time > b.time ? -1 : 1;
    return QString::compare(sourceIndexOf(a).data(Qt::DisplayRole).toString(),
                            sourceIndexOf(b).data(Qt::DisplayRole).toString(), Qt::CaseSensitive);
}

bool CFileDataModelProxy::RowEntry::operator==(const RowEntry& other) const
{
    return isHeader() == other.isHeader() && time == other.time && sourceRow == other.sourceRow;
}

namespace {

/// What the sort of new rows compares first, read once a row: its day and
/// its time of day. Ties fall back to the full comparison, which this order
/// never contradicts. Twelve bytes: a large merge writes one a row to pages
/// that each fault on their first write.
struct SortKey
{
    /// The Julian day, or kNoDay for an invalid date or one beyond 32 bits.
    qint32 day;
    /// For a valid time, its milliseconds of the day with kHasTime set
    /// above them; else 0.
    quint32 timeOfDay;
    qint32 index;
};
constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();
constexpr quint32 kHasTime = 1u << 31;

SortKey sortKeyOf(const QDateTime& time, int index)
{
    const qint64 day = time.date().toJulianDay();
    const bool fits = day > kNoDay && day <= std::numeric_limits<qint32>::max();
    SortKey key{fits ? qint32(day) : kNoDay, 0, index};
    if (time.isValid())
        key.timeOfDay = quint32(time.time().msecsSinceStartOfDay()) | kHasTime;
    return key;
}

/// The exact Julian day of a new row.
qint64 dayOf(const SortKey& key, const QDateTime& time)
{
    return key.day != kNoDay ? key.day : time.date().toJulianDay();
}

/// Whether the keys alone order two rows of the same day: valid times at
/// different times of day.
bool timesOfDayDecide(const SortKey& a, const SortKey& b)
{
    return (a.timeOfDay & kHasTime) && (b.timeOfDay & kHasTime) && a.timeOfDay != b.timeOfDay;
}

/// Below this many new rows one comparison sort is as quick as sorting by
/// day first.
constexpr std::size_t kDaySortRows = 256;
/// The most days a sort by day spans for each key it sorts.
constexpr qint64 kDaysPerKey = 4;

/// Sorts keys by `order`, which puts different days newest first. Many
/// keys are first put under their days, in place and in linear time, and
/// each day's keys then sorted on their own, within the processor's nearest
/// cache: one sort of a whole folder's keys took two to three times as long.
template <typename Order> void sortNewestFirst(std::vector<SortKey>& keys, const Order& order)
{
    if (keys.size() < kDaySortRows) {
        std::sort(keys.begin(), keys.end(), order);
        return;
    }
    // Rows without a day of their own are compared in full, then merged in.
    const auto dated =
        std::partition(keys.begin(), keys.end(), [](const SortKey& key) { return key.day != kNoDay; });
    const auto [oldest, newest] = std::minmax_element(
        keys.begin(), dated, [](const SortKey& a, const SortKey& b) { return a.day < b.day; });
    const std::size_t count = std::size_t(dated - keys.begin());
    if (count == 0 || qint64(newest->day) - oldest->day >= kDaysPerKey * qint64(count)) {
        std::sort(keys.begin(), keys.end(), order);
        return;
    }
    const qint32 newestDay = newest->day;
    const std::size_t days = std::size_t(newestDay - oldest->day) + 1;
    // Where each day's keys start, the newest day first.
    std::vector<std::size_t> starts(days + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        ++starts[std::size_t(newestDay - keys[i].day) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t day = 0; day < days; ++day) {
        while (next[day] < starts[day + 1]) {
            SortKey& key = keys[next[day]];
            const std::size_t home = std::size_t(newestDay - key.day);
            if (home == day)
                ++next[day];
            else
                std::swap(key, keys[next[home]++]);
        }
    }
    for (std::size_t day = 0; day < days; ++day) {
        if (starts[day + 1] - starts[day] > 1)
            std::sort(keys.begin() + std::ptrdiff_t(starts[day]),
                      keys.begin() + std::ptrdiff_t(starts[day + 1]), order);
    }
    if (dated != keys.end()) {
        std::sort(dated, keys.end(), order);
        std::inplace_merge(keys.begin(), dated, keys.end(), order);
    }
}

/// The most runs of new rows among old ones that are announced one by one:
/// filters above and views handle each insertion by walking their own rows.
constexpr int kMaxAnnouncedRuns = 32;

/// How many runs of adjacent new rows a final list holds.
int newRowRuns(const std::vector<bool>& isNew)
{
    int runs = 0;
    for (std::size_t i = 0; i < isNew.size(); ++i) {
        if (isNew[i] && (i == 0 || !isNew[i - 1]))
            ++runs;
    }
    return runs;
}

} // namespace

/// Rows of the largest insertion whose working space is kept for the next.
constexpr std::size_t kKeptWorkRows = 1 << 14;

struct CFileDataModelProxy::Insertion
{
    /// The group dates of the new rows in source order, when the list
    /// model has not read them already; their sort keys.
    std::vector<QDateTime> times;
    std::vector<SortKey> keys;
    /// The final rows, and which of them are new.
    std::vector<RowEntry> ordered;
    std::vector<bool> isNew;
};

CFileDataModelProxy::CFileDataModelProxy(QObject* parent)
    : QAbstractProxyModel(parent), m_insertion(std::make_unique<Insertion>())
{
    m_rows.reserve(1000);
}

CFileDataModelProxy::~CFileDataModelProxy() = default;

QModelIndex CFileDataModelProxy::sourceIndexOf(const RowEntry& entry) const
{
    if (entry.isHeader() || !sourceModel())
        return QModelIndex();
    return sourceModel()->index(entry.sourceRow, 0);
}

QModelIndex CFileDataModelProxy::index(int row, int column, const QModelIndex& parent) const
{
    // The list is flat: rows outside it or below a row do not exist.
    if (parent.isValid() || row < 0 || row >= rowTotal() || column != 0)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex CFileDataModelProxy::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int CFileDataModelProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowTotal();
}

bool CFileDataModelProxy::hasChildren(const QModelIndex& parent) const
{
    // The base class asks the source, which knows neither the header rows
    // nor, while a removal is announced, the rows still shown here.
    return rowCount(parent) > 0;
}

int CFileDataModelProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant CFileDataModelProxy::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    QVariant result;
    if (dateHeaderData(index.row(), role, result))
        return result;
    if (index.row() >= rowTotal())
        return QVariant();
    const QModelIndex source = sourceIndexOf(m_rows.at(std::size_t(index.row())));
    if (role == Qt::SizeHintRole) {
        const QDate day = source.data(GroupDateRole).toDateTime().date();
        return m_foldedDates.contains(day) ? QSize(-1, -1) : m_cellSizeHint;
    }
    return source.data(role);
}

bool CFileDataModelProxy::dateHeaderData(int row, int role, QVariant& result) const
{
    if (row < 0 || row >= rowTotal() || !m_rows.at(std::size_t(row)).isHeader())
        return false;
    const RowEntry& entry = m_rows.at(std::size_t(row));
    const QDate day = entry.time.date();
    switch (role) {
    case Qt::DisplayRole:
        ORVO_ASSERT(day.isValid(), kSource, 573, nullptr);
        result = QLocale::system().toString(day, QLocale::LongFormat);
        break;
    case Qt::TextAlignmentRole:
        result = int(Qt::AlignLeft);
        break;
    case Qt::CheckStateRole:
        result = entry.checkState;
        break;
    case Qt::SizeHintRole:
        result = m_headerSizeHint;
        break;
    case HeaderRowRole:
        result = true;
        break;
    case GroupDateRole:
        result = day;
        break;
    case HeaderCheckedRole:
        result = entry.headerChecked;
        break;
    default:
        result = QVariant();
        break;
    }
    return true;
}

bool CFileDataModelProxy::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.isValid() && index.row() < rowTotal() && m_rows.at(std::size_t(index.row())).isHeader()) {
        RowEntry& entry = m_rows[std::size_t(index.row())];
        if (role == Qt::CheckStateRole) {
            const int state = value.toInt();
            if (state != entry.checkState) {
                entry.checkState = quint8(state);
                const QDate day = entry.time.date();
                if (state == Qt::Checked)
                    m_foldedDates.removeOne(day);
                else
                    m_foldedDates.append(day);
                emit dataChanged(index, index, {Qt::CheckStateRole});
                return true;
            }
        } else if (role == HeaderCheckedRole) {
            const bool checked = value.toBool();
            if (checked != entry.headerChecked) {
                entry.headerChecked = checked;
                emit dataChanged(index, index, {HeaderCheckedRole});
                return true;
            }
        }
    }
    return QAbstractProxyModel::setData(index, value, role);
}

bool CFileDataModelProxy::canFetchMore(const QModelIndex&) const
{
    return false;
}

Qt::ItemFlags CFileDataModelProxy::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowTotal() || m_rows.at(std::size_t(index.row())).isHeader())
        return Qt::NoItemFlags;
    return sourceIndexOf(m_rows.at(std::size_t(index.row()))).flags();
}

QModelIndex CFileDataModelProxy::buddy(const QModelIndex&) const
{
    return QModelIndex();
}

void CFileDataModelProxy::setSourceModel(QAbstractItemModel* model)
{
    ORVO_ASSERT(model, kSource, 206, nullptr);
    beginResetModel();
    for (const QMetaObject::Connection& connection : qAsConst(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    m_rows.clear();
    m_foldedDates.clear();
    if (model) {
        m_sourceConnections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                       &CFileDataModelProxy::onRowsInsertedToSourceModel)
                            << connect(model, &QAbstractItemModel::rowsRemoved, this,
                                       &CFileDataModelProxy::onRowsRemovedFromSourceModel)
                            << connect(
                                   model, &QAbstractItemModel::dataChanged, this,
                                   QOverload<const QModelIndex&, const QModelIndex&, const QVector<int>&>::of(
                                       &CFileDataModelProxy::onSourceDataChanged))
                            << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                                       &CFileDataModelProxy::onSourceModelAboutToBeReset)
                            << connect(model, &QAbstractItemModel::modelReset, this,
                                       &CFileDataModelProxy::onSourceModelReset);
    }
    QAbstractProxyModel::setSourceModel(model);
    rowsMoved();
    endResetModel();
    // Rows the model already holds arrive as insertions.
    if (model && model->rowCount() > 0)
        insertSourceRows(0, model->rowCount() - 1);
}

QModelIndex CFileDataModelProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= rowTotal())
        return QModelIndex();
    return sourceIndexOf(m_rows.at(std::size_t(proxyIndex.row())));
}

QModelIndex CFileDataModelProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    // Entries hold rows of the first column of the source.
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.column() != 0 ||
        sourceIndex.parent().isValid())
        return QModelIndex();
    updateSourceRows();
    const int row = sourceIndex.row();
    if (row < m_rowOfSource.size()) {
        const int i = m_rowOfSource.at(row);
        if (i >= 0 && m_rows.at(std::size_t(i)).sourceRow == row)
            return createIndex(i, 0);
    }
    ORVO_ASSERT(false, kSource, 370, "You can not be here");
    return QModelIndex();
}

void CFileDataModelProxy::setSizeHints(int headerWidth, int cellSize)
{
    if (headerWidth == m_headerSizeHint.width() && cellSize == m_cellSizeHint.width())
        return;
    m_headerSizeHint.setWidth(headerWidth);
    m_cellSizeHint = QSize(cellSize, cellSize);
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowTotal() - 1, 0), {Qt::SizeHintRole});
}

int CFileDataModelProxy::rowOfSourceRow(int sourceRow) const
{
    if (sourceRow < 0) {
        // Header rows store source row -1.
        for (int i = 0; i < rowTotal(); ++i) {
            if (m_rows.at(std::size_t(i)).sourceRow == sourceRow) {
                ORVO_ASSERT(!m_rows.at(std::size_t(i)).isHeader(), kSource, 394, nullptr);
                return i;
            }
        }
        return -1;
    }
    updateSourceRows();
    return sourceRow < m_rowOfSource.size() ? m_rowOfSource.at(sourceRow) : -1;
}

void CFileDataModelProxy::updateSourceRows() const
{
    if (m_sourceRowsValid)
        return;
    int highest = -1;
    for (const RowEntry& entry : m_rows)
        highest = std::max(highest, entry.sourceRow);
    m_rowOfSource.fill(-1, highest + 1);
    // The first entry of a source row wins, as a search from the top would.
    for (int i = rowTotal() - 1; i >= 0; --i) {
        const int source = m_rows[std::size_t(i)].sourceRow;
        if (source >= 0)
            m_rowOfSource[source] = i;
    }
    m_sourceRowsValid = true;
    ++m_sourceRowsBuilt;
}

void CFileDataModelProxy::sourceRowsRemoved(int first, int last, int erasedFirst, int erasedLast)
{
    if (first < m_rowOfSource.size())
        m_rowOfSource.remove(first, std::min(last + 1, m_rowOfSource.size()) - first);
    const int erased = erasedLast - erasedFirst + 1;
    for (int& row : m_rowOfSource)
        row -= row > erasedLast ? erased : 0;
    m_sourceRowsValid = true;
}

int CFileDataModelProxy::headerRowOf(int row) const
{
    if (row <= 0 || row >= rowTotal())
        return -1;
    ORVO_ASSERT(!m_rows.at(std::size_t(row)).isHeader(), kSource, 518, nullptr);
    for (int i = row - 1; i >= 0; --i) {
        if (m_rows[std::size_t(i)].isHeader())
            return i;
    }
    return -1;
}

const QVector<int>& CFileDataModelProxy::headerRows() const
{
    if (!m_headerRowsValid) {
        m_headerRows.clear();
        for (int i = 0; i < rowTotal(); ++i) {
            if (m_rows[std::size_t(i)].isHeader())
                m_headerRows.append(i);
        }
        m_headerRowsValid = true;
    }
    return m_headerRows;
}

void CFileDataModelProxy::resetInternalData()
{
    QAbstractProxyModel::resetInternalData();
    m_rows.clear();
    rowsMoved();
}

QDateTime CFileDataModelProxy::sourceGroupDate(int sourceRow) const
{
    if (const auto* items = qobject_cast<const CFileDataModel*>(sourceModel()))
        return items->groupDateAtRow(sourceRow);
    return sourceModel()->index(sourceRow, 0).data(GroupDateRole).toDateTime();
}

void CFileDataModelProxy::insertSourceRows(int first, int last)
{
    const int sourceRows = sourceModel()->rowCount();
    ORVO_ASSERT(first >= 0 && last < sourceRows, kSource, 181, nullptr);
    first = std::max(first, 0);
    last = std::min(last, sourceRows - 1);
    if (last < first)
        return;
    Insertion& work = *m_insertion;
    const auto* items = qobject_cast<const CFileDataModel*>(sourceModel());
    const QDateTime* times = items ? items->mergedGroupDates(first, last) : nullptr;
    if (!times) {
        work.times.clear();
        work.times.reserve(std::size_t(last - first + 1));
        for (int s = first; s <= last; ++s)
            work.times.push_back(sourceGroupDate(s));
        times = work.times.data();
    }
    const auto newEntry = [times, first](int index) {
        RowEntry entry;
        entry.time = times[index];
        entry.sourceRow = first + index;
        return entry;
    };
    // The sort moves only the new rows' small keys.
    std::vector<SortKey>& keys = work.keys;
    keys.clear();
    keys.reserve(std::size_t(last - first + 1));
    for (int i = 0; i <= last - first; ++i)
        keys.push_back(sortKeyOf(times[i], i));
    // One at a time, each row would go before the rows that compare equal to
    // it, so among equal new rows the later source row comes first: with
    // that last rule no two keys are equal, and any sort gives that order.
    // Days (newest first) and times of day (latest first) decide most pairs
    // without reading the rows.
    sortNewestFirst(keys, [this, &newEntry](const SortKey& a, const SortKey& b) {
        if (a.day != b.day && a.day != kNoDay && b.day != kNoDay)
            return a.day > b.day;
        if (a.day != kNoDay && a.day == b.day && timesOfDayDecide(a, b))
            return a.timeOfDay > b.timeOfDay;
        const int order = compare(newEntry(a.index), newEntry(b.index));
        return order != 0 ? order < 0 : a.index > b.index;
    });

    // The final order: old rows and new rows merged, a new header before the
    // first item of a day that had none. Days are compared by their exact
    // Julian days, equal exactly when the dates are.
    std::vector<RowEntry>& ordered = work.ordered;
    std::vector<bool>& isNew = work.isNew;
    ordered.clear();
    isNew.clear();
    ordered.reserve(m_rows.size() + 2 * keys.size());
    isNew.reserve(ordered.capacity());
    QSet<int> touchedHeaders;
    int lastOldHeader = -1;
    qint64 lastOldHeaderDay = 0;
    qint64 lastDay = 0;
    std::size_t o = 0;
    auto takeOld = [&] {
        const RowEntry& old = m_rows[o];
        lastDay = old.time.date().toJulianDay();
        if (old.isHeader()) {
            lastOldHeader = int(ordered.size());
            lastOldHeaderDay = lastDay;
        }
        ordered.push_back(old);
        isNew.push_back(false);
        ++o;
    };
    for (const SortKey& key : keys) {
        RowEntry entry = newEntry(key.index);
        const qint64 day = dayOf(key, entry.time);
        while (o < m_rows.size() && compare(m_rows[o], entry) < 0)
            takeOld();
        if (ordered.empty() || lastDay != day) {
            ORVO_ASSERT(!(ordered.empty() && o < m_rows.size() && m_rows[o].time.date() == entry.time.date()),
                        kSource, 475, nullptr);
            RowEntry header;
            header.time = QDateTime(entry.time.date(), QTime());
            ordered.push_back(std::move(header));
            isNew.push_back(true);
            lastDay = day;
        } else if (lastOldHeader >= 0 && lastOldHeaderDay == day) {
            touchedHeaders.insert(lastOldHeader);
        }
        ordered.push_back(std::move(entry));
        isNew.push_back(true);
    }
    while (o < m_rows.size())
        takeOld();
    // A large insertion hands its keys' and dates' pages back before the
    // rows are announced: the filters above then build their tables in them
    // rather than in fresh pages, each of which faults on its first write.
    if (keys.capacity() > kKeptWorkRows) {
        std::vector<SortKey>().swap(keys);
        std::vector<QDateTime>().swap(work.times);
        if (items)
            items->releaseMergedGroupDates();
    }

    // Each run of adjacent new rows goes in at its final place: the runs
    // above it are in already, so the rows before it are exactly those of
    // the final list. New rows spread among many old ones go in as one block.
    const int total = int(ordered.size());
    if (!m_rows.empty() && newRowRuns(isNew) > kMaxAnnouncedRuns) {
        insertAsBlock(ordered, isNew);
    } else {
        for (int i = 0; i < total;) {
            if (!isNew[std::size_t(i)]) {
                ++i;
                continue;
            }
            int end = i;
            while (end + 1 < total && isNew[std::size_t(end + 1)])
                ++end;
            beginInsertRows(QModelIndex(), i, end);
            if (m_rows.empty() && i == 0 && end == total - 1)
                m_rows.swap(ordered);
            else
                m_rows.insert(m_rows.begin() + i, ordered.begin() + i, ordered.begin() + end + 1);
            rowsMoved();
            endInsertRows();
            i = end + 1;
        }
    }
    ordered.clear();
    work.times.clear();
    // Headers whose day gained items are announced again, top to bottom, so
    // that filters above re-test them.
    QList<int> touched = touchedHeaders.values();
    std::sort(touched.begin(), touched.end());
    for (int row : qAsConst(touched))
        touchHeader(row);
}

void CFileDataModelProxy::insertAsBlock(std::vector<RowEntry>& ordered, const std::vector<bool>& isNew)
{
    const int oldTotal = rowTotal();
    const int total = int(ordered.size());
    beginInsertRows(QModelIndex(), oldTotal, total - 1);
    m_rows.reserve(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (isNew[i])
            m_rows.push_back(ordered[i]);
    }
    rowsMoved();
    endInsertRows();

    // Filters above test every row again after the move: the list model's
    // table of filter facts, made current once, spares them a read of each
    // photo.
    if (const auto* items = qobject_cast<const CFileDataModel*>(sourceModel()))
        items->refreshFilterFacts();
    emit layoutAboutToBeChanged();
    // The final row of each row as it stands: old rows keep their order, and
    // so do the new ones.
    std::vector<int> finalRow(ordered.size());
    int oldRow = 0;
    int newRow = oldTotal;
    for (int i = 0; i < total; ++i)
        finalRow[std::size_t(isNew[std::size_t(i)] ? newRow++ : oldRow++)] = i;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const bool inList = index.row() >= 0 && index.row() < total;
        to << (inList ? createIndex(finalRow[std::size_t(index.row())], index.column()) : QModelIndex());
    }
    m_rows.swap(ordered);
    rowsMoved();
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

void CFileDataModelProxy::touchHeader(int headerRow)
{
    if (headerRow < 0)
        return;
    const QModelIndex header = index(headerRow, 0);
    emit dataChanged(header, header);
}

void CFileDataModelProxy::onRowsInsertedToSourceModel(const QModelIndex&, int first, int last)
{
    if (!sourceModel() || last < first)
        return;
    insertSourceRows(first, last);
}

void CFileDataModelProxy::onRowsRemovedFromSourceModel(const QModelIndex&, int first, int last)
{
    ORVO_ASSERT(sourceModel() && last >= first, kSource, 455, nullptr);
    if (!sourceModel() || last < first)
        return;
    std::set<int> doomed;
    for (int s = first; s <= last; ++s) {
        const int i = rowOfSourceRow(s);
        ORVO_ASSERT(i > 0, kSource, 434, nullptr);
        if (i > 0)
            doomed.insert(i);
    }
    if (doomed.empty())
        return;
    // The table was just read for the doomed rows. When they are one run of
    // rows, they lie in one day, and with its header when the day empties
    // they leave one run of rows: the table is then updated in place, unless
    // someone rebuilt it while the removal was announced.
    const quint64 built = m_sourceRowsBuilt;
    int erasedFirst = *doomed.begin();
    const int erasedLast = *doomed.rbegin();
    const bool oneRun =
        int(doomed.size()) == last - first + 1 && erasedLast - erasedFirst + 1 == int(doomed.size());
    // Every day that loses a row has its header at or below the topmost
    // doomed row's header, and the erasures all lie below that header.
    const int headersFrom = std::max(0, headerRowOf(*doomed.begin()));

    // The survivors take their new source rows before anyone is told of a
    // removal, so that nothing reads a stale index in between. (The doomed
    // entries hold rows up to `last`, so they keep theirs.)
    const int n = last - first + 1;
    for (RowEntry& entry : m_rows) {
        if (!entry.isHeader() && entry.sourceRow > last)
            entry.sourceRow -= n;
    }
    rowsMoved();

    QList<QDate> thinnedDays;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        const int i = *it;
        const bool lastOfDay =
            m_rows[std::size_t(i - 1)].isHeader() && (i == rowTotal() - 1 || m_rows[std::size_t(i + 1)].isHeader());
        if (lastOfDay) {
            erasedFirst = std::min(erasedFirst, i - 1);
            beginRemoveRows(QModelIndex(), i - 1, i);
            const QDate day = m_rows[std::size_t(i - 1)].time.date();
            m_foldedDates.removeOne(day);
            thinnedDays.removeAll(day);
            m_rows.erase(m_rows.begin() + i - 1, m_rows.begin() + i + 1);
            rowsMoved();
            endRemoveRows();
        } else {
            if (!thinnedDays.contains(m_rows[std::size_t(i)].time.date()))
                thinnedDays.append(m_rows[std::size_t(i)].time.date());
            beginRemoveRows(QModelIndex(), i, i);
            m_rows.erase(m_rows.begin() + i);
            rowsMoved();
            endRemoveRows();
        }
    }
    if (oneRun && m_sourceRowsBuilt == built)
        sourceRowsRemoved(first, last, erasedFirst, erasedLast);
    for (int i = headersFrom; i < rowTotal() && !thinnedDays.isEmpty(); ++i) {
        if (m_rows[std::size_t(i)].isHeader() && thinnedDays.removeOne(m_rows[std::size_t(i)].time.date()))
            touchHeader(i);
    }
}

void CFileDataModelProxy::onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                              const QVector<int>& roles)
{
    std::set<int> rows;
    for (int s = topLeft.row(); s <= bottomRight.row(); ++s) {
        const int row = rowOfSourceRow(s);
        ORVO_ASSERT(row >= 0, kSource, 537, nullptr);
        const int header = headerRowOf(row);
        ORVO_ASSERT(header >= 0, kSource, 541, nullptr);
        rows.insert(row);
        rows.insert(header);
    }
    for (const auto& run : rowsToRanges(rows)) {
        // A failed look-up alone yields (-1, -1): no row to announce.
        if (run.first >= 0)
            emit dataChanged(index(run.first, 0), index(run.second, 0), roles);
    }
}

void CFileDataModelProxy::onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    onSourceDataChanged(topLeft, bottomRight, QVector<int>());
}

void CFileDataModelProxy::onSourceModelAboutToBeReset()
{
    beginResetModel();
}

void CFileDataModelProxy::onSourceModelReset()
{
    m_rows.clear();
    m_foldedDates.clear();
    rowsMoved();
    endResetModel();
    // Rows a reset leaves in the source come back as insertions once the
    // reset is over.
    if (sourceModel() && sourceModel()->rowCount() > 0)
        insertSourceRows(0, sourceModel()->rowCount() - 1);
}
