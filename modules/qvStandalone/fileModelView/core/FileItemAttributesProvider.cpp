/*
 * Gathers what the file system, the EXIF block and the import database say about a photo and
 * stores it in the item's attributes and flags. The order matters: fillFileAttributes reads the
 * shooting date that fillExifAttributes stores, picks the group date from it, and then searches
 * the database by that group date. The maker string kept from EXIF later decides in
 * cameraOriginalPath whether a row has a camera file to offer. Without a live database reader the
 * lookup leaves the item untouched.
 */
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "modules/qvStandalone/dbManager/DbManager.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QDateTime>
#include <QFile>
#include <QSize>

#include <stdexcept>

namespace {

const QString kMakerName = QStringLiteral("Orvo");
const std::string kSceneModeKey = "M:16";

// The whole maker string has to match once outer blanks are cut and case is ignored, so a longer
// maker name fails. A null item gives false, which lets cameraOriginalPath pass in a missing
// buddy.
bool isMakersCamera(const CFileItem* item)
{
    return item &&
           item->attribute(faBodyMaker).toString().trimmed().compare(kMakerName, Qt::CaseInsensitive) == 0;
}

} // namespace

CFileItemAttributesProvider::CFileItemAttributesProvider(QObject* databaseReader)
    : m_databaseReader(databaseReader)
{
}

void CFileItemAttributesProvider::fillFileAttributes(CFileItem* item, const QFileInfo& file, bool notify)
{
    if (!item)
        return;
    item->setAttribute(faLastModified, file.lastModified(), notify);
    item->setAttribute(faCreated, fileCreationTime(file), notify);
    item->setAttribute(faFileSize, qint64(file.size()), notify);
    item->setAttribute(faBaseName, file.completeBaseName(), notify);
    item->setAttribute(faSuffix, file.suffix(), notify);

    // The shooting date counts only if it is already on the item. A photo shot on Monday whose
    // file was created on Friday is grouped under Monday; without a valid shooting date it goes
    // under Friday.
    const QDateTime shot = item->attribute(faShootDateTime).toDateTime();
    const QDateTime creation = item->attribute(faCreated).toDateTime();
    ORVO_ASSERT(creation.isValid(), "FileItemAttributesProvider", 33, nullptr);
    item->setAttribute(faGroupDateTime, shot.isValid() ? shot : creation, notify);

    // Has to come after the group date is set, because the lookup searches by it.
    lookupCameraDatabase(item);
}

QString CFileItemAttributesProvider::cameraOriginalPath(const CFileItem* item) const
{
    if (!item)
        return QString();
    // A processed output answers with its own path, while any other kind answers with the path of
    // its buddy.
    if (item->kind == ProcessedOutputItem)
        return isMakersCamera(item) ? item->sourcePath() : QString();
    const QSharedPointer<CFileItem> buddy = item->currentBuddy();
    return isMakersCamera(buddy.data()) ? buddy->sourcePath() : QString();
}

void CFileItemAttributesProvider::itemMerged(CFileItem*) {}

void CFileItemAttributesProvider::itemRemoved(CFileItem*) {}

void CFileItemAttributesProvider::lookupCameraDatabase(CFileItem* item)
{
    if (!item || item->kind != SourceItem)
        return;
    auto* reader = qobject_cast<CDbManager*>(m_databaseReader.data());
    if (!reader)
        return;
    QPair<QString, QString> copies;
    if (!reader->findImported(item->sourcePath(), item->attribute(faGroupDateTime).toDateTime(), copies))
        return;
    // Only the second path counts, and only while that file exists on disk. Nothing here resets
    // the key or the flag, so an unsuccessful lookup keeps what the item held before.
    if (!copies.second.isEmpty() && QFile::exists(copies.second)) {
        item->makerNoteProcessingKey = 0;
        item->knownInCameraDatabase = true;
    }
}

void CFileItemAttributesProvider::fillExifAttributes(const std::shared_ptr<const Orvo::Exif>& exif,
                                                     CFileItem* item)
{
    if (!exif || !item) {
        ORVO_LOG('E', "Both exif ptr and item ptr must be valid, got "
                          << static_cast<const void*>(exif.get()) << ", " << static_cast<const void*>(item));
        throw std::runtime_error("Got null ptrs, check your code");
    }
    using Orvo::Exif;
    item->setAttribute(faShootDateTime, exifDateTime(exif), false);
    item->setAttribute(
        faBodyMaker, QString::fromLatin1(exif->GetValue(Exif::kMetaDataMakerKey).AsCStr()).trimmed(), false);
    item->setAttribute(faIsoLevel, exif->GetValue(Exif::kMetaDataIsoSpeedRatingKey).AsUInt(), false);
    item->setAttribute(faExposureTime, exif->GetValue(Exif::kMetaDataExposureTimeKey).AsDouble(), false);
    item->setAttribute(faAperture, exif->GetValue(Exif::kMetaDataApertureKey).AsDouble(), false);
    item->setAttribute(faExposureBias, exif->GetValue(Exif::kMetaDataExposureBiasKey).AsDouble(), false);
    item->setAttribute(faMeteringMode, exif->GetValue(Exif::kMetaDataMeteringModeKey).AsUInt(), false);
    const Orvo::Value scene = exif->GetValue(kSceneModeKey);
    // A scene value that is not numeric is stored as 12.
    item->setAttribute(faSceneMode, scene.IsNumber() ? scene.AsUInt() : 12u, false);
    const unsigned height = exif->GetValue(Exif::kMetaDataOrvoImageHeightKey).AsUInt();
    const unsigned width = exif->GetValue(Exif::kMetaDataOrvoImageWidthKey).AsUInt();
    item->setAttribute(faImageSize, QSize(int(width), int(height)), false);

    double zoomRatio = 0.0;
    const bool zoomed = isDigitallyZoomed(exif, &zoomRatio);
    // Only a zoomed source item gets the crop flag and the EXIF width; the ratio below is stored
    // for every kind of item.
    if (item->kind == SourceItem && zoomed) {
        item->setAttribute(faDigitalZoomCrop, true, false);
        item->setAttribute(faExifImageWidth, exif->GetValue(Exif::kMetaDataExifImageWidthKey).AsUInt(),
                           false);
    }
    item->setAttribute(faDigitalZoom, zoomRatio, false);
    item->setAttribute(faRequiredModules,
                       Singleton<CAFModulesManager>::instance()->modulesForImage(exif.get()), false);
}

// A null item gives an empty map, otherwise the map holds exactly one entry.
QMap<QString, QVariant>
CFileItemAttributesProvider::makerNoteProcessingSettings(const CAbstractFileItemPtr& item)
{
    QMap<QString, QVariant> settings;
    if (item)
        settings.insert(QString::fromLatin1(Orvo::Exif::kMetaDataOrvoDNGMakerNoteTandemProcessingKey),
                        int(item->makerNoteProcessingKey));
    return settings;
}
