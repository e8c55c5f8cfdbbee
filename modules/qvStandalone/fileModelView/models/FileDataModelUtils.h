#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QDateTime>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QRect>
#include <QString>

#include <set>

class QAbstractItemView;

/// The items of the rows, in order; header rows (no item) are left out.
QList<CAbstractFileItemPtr> itemsFromIndexes(const QModelIndexList& indexes);
/// The row's item; null for a header row.
CAbstractFileItemPtr itemFromIndex(const QModelIndex& index);

/// True when the row's photo is being processed now.
bool isIndexBeingProcessed(const QModelIndex& index);

/// Runs of consecutive numbers as (first, last), ascending. A -1 at the head
/// marks "no run yet" and is reported only when it is the only number.
QList<QPair<int, int>> rowsToRanges(const std::set<int>& rows);

/// The key under which the collection and the scanner know a file: the
/// cleaned path. Letter case is kept: names that differ only in case are
/// different files here.
QString normalizedPathKey(const QString& path);

/// A capture time as its clock reads it, in milliseconds counted as if that
/// clock ran on UTC: the grid orders a day's photos by it (a camera's clock
/// through the change to summer time names times no moment has).
qint64 captureClockMSecs(const QDateTime& time);

/// The leftmost 30 pixels of a header row, where its fold icon is drawn and
/// clicked; a null rectangle without a view or a valid index.
QRect headerFoldIconRect(const QAbstractItemView* view, const QModelIndex& index);
