#include "modules/qvStandalone/localBrowser/LocalDriveFileItemAttributesProvider.h"

namespace {
const std::string kProductName = "Orvo Lumetra";
} // namespace

CLocalDriveFileItemAttributesProvider::CLocalDriveFileItemAttributesProvider()
    : CFileItemAttributesProvider(nullptr)
{
}

void CLocalDriveFileItemAttributesProvider::fillFileAttributes(CFileItem* item, const QFileInfo& file,
                                                               bool notify)
{
    CFileItemAttributesProvider::fillFileAttributes(item, file, notify);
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
    for (const std::string& name :
         {kProductName, std::string("Orvo Correction Engine"), std::string("Orvo Tandem"),
          std::string("Serein"), std::string("Lumetra")}) {
        if (software.find(name) != std::string::npos)
            return true;
    }
    return false;
}
