#include "modules/qvStandalone/fileModelView/views/FileDataModelViewSelectionModel.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <QSignalBlocker>

namespace {
bool beingProcessed(const QModelIndex& index)
{
    return index.data(ProcessingStatusRole).toInt() == ItemProcessing;
}

// Every index the ranges cover, whatever the indexes' flags (rows being
// processed are not enabled, and QItemSelection::indexes would drop them).
void splitByProcessing(const QItemSelection& selection, QItemSelection& processing, QItemSelection& others)
{
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid())
            continue;
        const QModelIndex parent = range.parent();
        const QAbstractItemModel* model = range.model();
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int column = range.left(); column <= range.right(); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                if (!index.isValid())
                    continue;
                (beingProcessed(index) ? processing : others).append(QItemSelectionRange(index));
            }
        }
    }
}
} // namespace

CFileDataModelViewSelectionModel::CFileDataModelViewSelectionModel(QAbstractItemModel* model)
    : QItemSelectionModel(model)
{
    // Qt carries a selection across a layout change (a filter invalidated at
    // a scan's end, rows moved into place) only for enabled rows, and a row
    // being processed is not enabled. These run after Qt's own handlers.
    if (model) {
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &CFileDataModelViewSelectionModel::keepProcessingRows);
        connect(model, &QAbstractItemModel::layoutChanged, this,
                &CFileDataModelViewSelectionModel::restoreProcessingRows);
    }
}

void CFileDataModelViewSelectionModel::keepProcessingRows()
{
    QItemSelection processing;
    QItemSelection others;
    splitByProcessing(selection(), processing, others);
    m_processingRows.clear();
    for (const QItemSelectionRange& range : processing)
        m_processingRows << QPersistentModelIndex(range.topLeft());
}

void CFileDataModelViewSelectionModel::restoreProcessingRows()
{
    QItemSelection lost;
    for (const QPersistentModelIndex& index : qAsConst(m_processingRows))
        if (index.isValid() && !isSelected(index))
            lost.select(index, index);
    m_processingRows.clear();
    if (lost.isEmpty())
        return;
    // Qt dropped them without a signal: they come back the same way, and
    // views repaint after a layout change anyway.
    const QSignalBlocker blocker(this);
    QItemSelectionModel::select(lost, QItemSelectionModel::Select);
    commitPendingChange();
}

void CFileDataModelViewSelectionModel::commitPendingChange()
{
    // Qt keeps the rows of the last change without Current apart, and the
    // next change with Current (a Shift+click) replaces them: fine when they
    // came from the click that set the anchor, but a change the program made
    // (photos a scan added, rows kept through a layout change, a deselect)
    // would be undone. An empty Select merges them into the selection
    // without changing it or emitting anything.
    QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Select);
}

void CFileDataModelViewSelectionModel::select(const QItemSelection& selection,
                                              QItemSelectionModel::SelectionFlags command)
{
    applyChange(selection, command);
    if (command != QItemSelectionModel::NoUpdate && !(command & QItemSelectionModel::Current))
        commitPendingChange();
}

void CFileDataModelViewSelectionModel::applyChange(const QItemSelection& selection,
                                                   QItemSelectionModel::SelectionFlags command)
{
    if (command == QItemSelectionModel::Clear) {
        QItemSelection processing;
        QItemSelection others;
        splitByProcessing(QItemSelectionModel::selection(), processing, others);
        if (processing.isEmpty())
            QItemSelectionModel::select(selection, command);
        else if (!others.isEmpty())
            QItemSelectionModel::select(others, QItemSelectionModel::Deselect);
        return;
    }
    if (command == QItemSelectionModel::Deselect) {
        QItemSelection processing;
        QItemSelection others;
        splitByProcessing(selection, processing, others);
        if (!others.isEmpty())
            QItemSelectionModel::select(others, QItemSelectionModel::Deselect);
        return;
    }
    QItemSelectionModel::select(selection, command);
}
