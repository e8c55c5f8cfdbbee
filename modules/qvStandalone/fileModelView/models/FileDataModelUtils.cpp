/*
 * Small helpers that read items and status out of model rows through data() roles, and turn row
 * numbers, paths, times and header positions into the forms the models and views work with. They
 * keep no state.
 */
#include "FileDataModelUtils.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionContainers.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QAbstractItemView>

namespace {

const char* const kSourceFile = "FileDataModelUtils";
constexpr int kHeaderRowLine = 66;
constexpr int kFoldIconWidth = 30;

} // namespace

QList<CAbstractFileItemPtr> itemsFromIndexes(const QModelIndexList& indexes)
{
    QList<CAbstractFileItemPtr> items;
    items.reserve(indexes.size());
    for (const QModelIndex& index : indexes) {
        const CAbstractFileItemPtr item = itemFromIndex(index);
        if (!item) {
            // A row without an item is reported and skipped, so the result can be shorter than
            // `indexes` and positions need not match.
            ORVO_ASSERT(false, kSourceFile, kHeaderRowLine, "");
            continue;
        }
        items.append(item);
    }
    return items;
}

CAbstractFileItemPtr itemFromIndex(const QModelIndex& index)
{
    // An index that yields no value, such as an invalid one, gives a null pointer.
    return index.data(FileItemRole).value<CAbstractFileItemPtr>();
}

bool isIndexBeingProcessed(const QModelIndex& index)
{
    return index.data(ProcessingStatusRole).toInt() == ItemProcessing;
}

QList<QPair<int, int>> rowsToRanges(const std::set<int>& rows)
{
    QList<QPair<int, int>> ranges;
    if (rows.empty())
        return ranges;
    // -1 also means "no run yet", so a leading -1 is replaced by the next number.
    int first = -1;
    int last = -1;
    // The set is ascending and free of duplicates, so one pass is enough: {1, 2, 3, 7} gives (1,
    // 3) and (7, 7).
    for (int row : rows) {
        if (first == -1) {
            first = last = row;
        } else if (row == last + 1) {
            last = row;
        } else {
            ranges.append(qMakePair(first, last));
            first = last = row;
        }
    }
    ranges.append(qMakePair(first, last));
    return ranges;
}

QString normalizedPathKey(const QString& path)
{
    return FilesCollectionContainers::pathKey(path);
}

qint64 captureClockMSecs(const QDateTime& time)
{
    // Date and time are kept and only the zone is replaced: 14:30 at +02:00 counts as 14:30 UTC.
    return time.isValid() ? QDateTime(time.date(), time.time(), Qt::UTC).toMSecsSinceEpoch()
                          : time.toMSecsSinceEpoch();
}

QRect headerFoldIconRect(const QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid())
        return QRect();
    QRect rect = view->visualRect(index);
    // QRect's right edge is inclusive, hence the -1: left 10 gives right 39, a width of 30.
    rect.setRight(rect.left() + kFoldIconWidth - 1);
    return rect;
}
