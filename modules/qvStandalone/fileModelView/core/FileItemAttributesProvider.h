#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

/// Fills new file items with their file facts, EXIF facts, matching optical
/// modules and what the import database knows of them; answers the camera
/// file of a row and the maker-note setting an item takes to the saver.
class CFileItemAttributesProvider : public QObject
{
public:
    /// `databaseReader` is the import-database reader (a CDbManager); it is
    /// watched, so lookups stop once it is gone.
    explicit CFileItemAttributesProvider(QObject* databaseReader);

    virtual void fillFileAttributes(CFileItem* item, const QFileInfo& file, bool notify);
    virtual QString cameraOriginalPath(const CFileItem* item) const;
    virtual void itemMerged(CFileItem* item);
    virtual void itemRemoved(CFileItem* item);
    virtual void lookupCameraDatabase(CFileItem* item);

    /// The EXIF facts of a new item, without notification. Throws
    /// std::runtime_error when `exif` or `item` is null.
    static void fillExifAttributes(const std::shared_ptr<const Orvo::Exif>& exif, CFileItem* item);

    static QMap<QString, QVariant> makerNoteProcessingSettings(const CAbstractFileItemPtr& item);

protected:
    QObject* databaseReader() const { return m_databaseReader.data(); }

private:
    QPointer<QObject> m_databaseReader;
};
