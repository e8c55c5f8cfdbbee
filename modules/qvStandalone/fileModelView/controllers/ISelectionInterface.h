#pragma once

#include "modules/qvStandalone/fileModelView/controllers/IControllerTypeInterface.h"

#include <QList>
#include <QModelIndexList>

class QAbstractItemModel;

/// The rows of a browser's grid and their selection.
class ISelectionInterface : public IControllerTypeInterface
{
public:
    /// The model the grid shows.
    virtual QAbstractItemModel* model() const = 0;
    virtual bool hasSelection() const = 0;
    /// No rows at all, header rows included.
    virtual bool isEmpty() const = 0;
    /// Photo rows shown; header rows are not counted.
    virtual int itemCount() const = 0;
    /// Selected photo rows, rows being processed included.
    virtual int selectedItemCount() const = 0;
    virtual void toggleSelectAll() = 0;
    virtual bool hasExistingSelectedFile() const = 0;
    /// Whether the file the item shows (its processed output, else its own
    /// file) exists.
    virtual bool displayFileExists(const CAbstractFileItemPtr& item) const = 0;
    virtual bool isScanning() const = 0;
    /// Clearing keeps the rows being processed selected.
    virtual void selectAll(bool select) = 0;
    /// One index per selected photo row, by ascending row.
    virtual QModelIndexList selectedIndexes() const = 0;
    virtual QList<CAbstractFileItemPtr> selectedItems() const = 0;
    virtual bool isSelected(const QModelIndex& index) const = 0;
    /// False (and nothing changes) for an index of another model.
    virtual bool setSelected(bool select, const QModelIndex& index) = 0;
    virtual bool isSelectable(const QModelIndex& index) const = 0;
};
