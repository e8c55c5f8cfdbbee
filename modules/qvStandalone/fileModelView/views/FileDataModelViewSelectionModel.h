#pragma once

#include <QItemSelectionModel>

/// The grid's selection model: clearing, deselecting or a layout change
/// never drops a row whose photo is being processed; everything else is
/// Qt's behaviour.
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

    QList<QPersistentModelIndex> m_processingRows;
};
