/*
 * Reuses the common cell painting, supplying a processed badge of its own and passing the status
 * tool-tip through unchanged.
 */
#include "modules/qvStandalone/fileModelView/delegates/LocalDriveModelDelegate.h"

CLocalDriveModelDelegate::CLocalDriveModelDelegate()
    : CFileDataModelDelegate(
          QStringLiteral(":/icons/processingStatus/optimized_thumbnail_icon_localDrive.svg"))
{
}

QString CLocalDriveModelDelegate::statusToolTip(const QModelIndex& index) const
{
    return CFileDataModelDelegate::statusToolTip(index);
}
