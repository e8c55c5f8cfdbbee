/*
 * Extends the common attribute filling for local files by marking source items as processed
 * through their buddy, and answers the camera queries with an empty path and no lookup.
 */
#include "modules/qvStandalone/localBrowser/LocalDriveFileItemAttributesProvider.h"
#include "modules/qvStandalone/utils/qvUtils.h"

CLocalDriveFileItemAttributesProvider::CLocalDriveFileItemAttributesProvider()
    : CFileItemAttributesProvider(nullptr)
{
}

void CLocalDriveFileItemAttributesProvider::fillFileAttributes(CFileItem* item, const QFileInfo& file,
                                                               bool notify)
{
    CFileItemAttributesProvider::fillFileAttributes(item, file, notify);
    // Set after the base filling, so that filling cannot overwrite the mark; items of other kinds
    // do not get it here.
    if (item && item->kind == SourceItem)
        item->setAttribute(faProcessedFromBuddy, true, notify);
}

QString CLocalDriveFileItemAttributesProvider::cameraOriginalPath(const CFileItem*) const
{
    return QString();
}

void CLocalDriveFileItemAttributesProvider::lookupCameraDatabase(CFileItem*) {}

bool isProducedByThisApplication(const std::string& software)
{
    return namesOwnSoftware(software);
}
