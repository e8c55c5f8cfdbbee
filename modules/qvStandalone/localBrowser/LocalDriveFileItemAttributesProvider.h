#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"

#include <string>

/// The attributes provider of the local-drive browser: a source item takes
/// its processing state from its processed output, no camera original and no
/// camera-database lookup.
class CLocalDriveFileItemAttributesProvider : public CFileItemAttributesProvider
{
    Q_OBJECT
public:
    CLocalDriveFileItemAttributesProvider();

    void fillFileAttributes(CFileItem* item, const QFileInfo& file, bool notify) override;
    QString cameraOriginalPath(const CFileItem* item) const override;
    void lookupCameraDatabase(CFileItem* item) override;
};

/// Whether an EXIF Software text names this application (or its engine).
bool isProducedByThisApplication(const std::string& software);
