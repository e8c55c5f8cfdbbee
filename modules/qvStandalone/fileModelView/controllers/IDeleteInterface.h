#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

/// Whether a browser lets an item be removed.
class IDeleteInterface
{
public:
    virtual bool canDelete(const CAbstractFileItemPtr& item) const = 0;
    virtual ~IDeleteInterface() = default;
};
