#pragma once

#include <QItemSelectionModel>

/// The grid's selection model: clearing, deselecting or a layout change
/// never drops a row whose photo is being processed, and a change made
/// without Current is final at once, so a Shift+click cannot take it back;
/// everything else is Qt's behaviour.
class CFileDataModelViewSelectionModel : public QItemSelectionModel
{
    Q_OBJECT
public:
    explicit CFileDataModelViewSelectionModel(QAbstractItemModel* model);

    using QItemSelectionModel::select;

public slots:
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

private:
    void keepProcessingRows();
    void restoreProcessingRows();
    void applyChange(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);
    void commitPendingChange();

    QList<QPersistentModelIndex> m_processingRows;
};
