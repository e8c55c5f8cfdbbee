#pragma once

#include "modules/qvStandalone/fileModelView/delegates/FileDataModelDelegate.h"

/// The grid delegate of the local-drive browser: its own processed badge.
class CLocalDriveModelDelegate : public CFileDataModelDelegate
{
    Q_OBJECT
public:
    CLocalDriveModelDelegate();

    QString statusToolTip(const QModelIndex& index) const override;
};
