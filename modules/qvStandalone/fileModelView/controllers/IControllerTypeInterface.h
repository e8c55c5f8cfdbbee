#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QModelIndex>

/// The root of a browser controller's interfaces: where an item shows.
class IControllerTypeInterface
{
public:
    /// The view-model row of the item; invalid for a null or hidden item.
    virtual QModelIndex indexOfItem(const CAbstractFileItemPtr& item) const = 0;
    virtual ~IControllerTypeInterface() = default;
};
