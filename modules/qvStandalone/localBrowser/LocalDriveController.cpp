#include "modules/qvStandalone/localBrowser/LocalDriveController.h"

#include "modules/qvStandalone/Dialogs/FramelessMessageBox.h"
#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/delegates/LocalDriveModelDelegate.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/localBrowser/LocalDriveFileItemAttributesProvider.h"
#include "modules/qvStandalone/localBrowser/LocalDriveView.h"
#include "modules/qvStandalone/mainWindow/MimeDataHelpers.h"
#include "modules/qvStandalone/processManager/ProcessManager.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/FileUtils.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/ProgressPainter.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QItemSelection>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardPaths>

#include <algorithm>

namespace {
const char kSource[] = "LocalDriveController.cpp";
constexpr int kOverlayAssertLine = 301;
constexpr int kClearedAssertLine = 498;

const char kProductName[] = "Orvo Lumetra";

CLocalDriveModelDelegate* makeDelegate()
{
    return new CLocalDriveModelDelegate;
}

// The dialog's filter in Qt's form, a name and its patterns separated by
// blanks. Each letter is written in both cases: GTK's chooser, which Qt uses
// on GNOME and its kin, matches patterns by case, and cameras mostly write
// "IMG_1.CR2". The chooser shows the name alone (HideNameFilterDetails).
QString dialogFilter()
{
    QStringList patterns;
    for (const QString& pattern : supportedFilesFilter().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString anyCase;
        for (const QChar c : pattern) {
            if (c.toLower() != c.toUpper())
                anyCase += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
            else
                anyCase += c;
        }
        patterns << anyCase;
    }
    return QCoreApplication::translate("CLocalDriveController", "Photos") + QStringLiteral(" (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The indexes still valid as ranges of neighbouring rows, which a selection
// model merges far faster than one range for each.
QItemSelection rowRuns(const QList<QPersistentModelIndex>& persistent)
{
    QModelIndexList indexes;
    indexes.reserve(persistent.size());
    for (const QPersistentModelIndex& index : persistent) {
        if (index.isValid())
            indexes.append(index);
    }
    std::sort(indexes.begin(), indexes.end());
    QItemSelection runs;
    for (int first = 0; first < indexes.size();) {
        int last = first;
        while (last + 1 < indexes.size() && indexes.at(last + 1).parent() == indexes.at(first).parent() &&
               indexes.at(last + 1).column() == indexes.at(first).column() &&
               indexes.at(last + 1).row() <= indexes.at(last).row() + 1)
            ++last;
        runs.select(indexes.at(first), indexes.at(last));
        first = last + 1;
    }
    return runs;
}

QString realFolder(const QString& folder, QHash<QString, QString>& realFolders)
{
    auto real = realFolders.find(folder);
    if (real == realFolders.end())
        real = realFolders.insert(folder, QDir(folder).canonicalPath());
    return *real;
}

// The file's real path, as QFileInfo::canonicalFilePath() gives it. A file
// that is not a link is its folder's real path plus its name: each folder is
// resolved once, not each of its thousands of photos.
QString canonicalFilePath(const QFileInfo& file, QHash<QString, QString>& realFolders)
{
    if (file.isSymLink())
        return file.canonicalFilePath();
    if (!file.exists())
        return QString();
    const QString real = realFolder(file.absolutePath(), realFolders);
    return real.isEmpty() ? QString() : ORVO_Lumetrav1::filePathInFolder(real, file.fileName());
}
} // namespace

QString CLocalDriveController::s_multiplePathsText;

CLocalDriveController::CLocalDriveController(IProcessManager* processManager, QObject* parent)
    : CFileDataModelController(processManager, new CLocalDriveView,
                               new CFileDataModel(new CLocalDriveFileItemAttributesProvider), makeDelegate(),
                               parent)
{
    viewFilter()->hideKind(ProcessedOutputItem);
    viewFilter()->invalidate();
    connect(localDriveView(), &CLocalDriveView::openFolderRequest, this,
            &CLocalDriveController::onAddFilesRequest);
    connect(this, &CLocalDriveController::showAddingFilesError, this,
            &CLocalDriveController::onShowAddingFilesError, Qt::QueuedConnection);
    s_multiplePathsText = tr("Multiple paths");
    m_ownView = localDriveView();
}

CLocalDriveController::~CLocalDriveController()
{
    if (m_ownView && !m_ownView->parentWidget())
        delete m_ownView.data();
}

CLocalDriveView* CLocalDriveController::localDriveView() const
{
    return static_cast<CLocalDriveView*>(view());
}

QString CLocalDriveController::lastUsedLocalDriveKey()
{
    return QStringLiteral("lastUsedLocalDrive");
}

bool CLocalDriveController::canDelete(const CAbstractFileItemPtr& item) const
{
    return item && QFile::exists(item->attribute(faSourcePath).toString());
}

QString CLocalDriveController::addPhotosStartFolder() const
{
    const ORVO_Lumetrav1::CSettings settings;
    QString folder = settings.value(lastUsedLocalDriveKey(), QString()).toString();
    if (!folder.isEmpty() && QDir().exists(folder))
        return folder;
    if (const QSharedPointer<ISettingsManager> manager =
            Singleton<CProcessManager>::instance()->settingsManager())
        folder = manager->getPicturesDestDir(false);
    if (!folder.isEmpty() && QDir().exists(folder))
        return folder;
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && !pictures.first().isEmpty() && QDir().exists(pictures.first()))
        return pictures.first();
    return QString();
}

void CLocalDriveController::onAddFilesRequest()
{
    const QStringList paths = ORVO_Lumetrav1::CNativeDialogs::getInstance()->getOpenFileNamesFromOneDirectory(
        view(), tr("Add photos"), dialogFilter(), addPhotosStartFolder(), QFileDialog::HideNameFilterDetails);
    if (paths.isEmpty())
        return;
    ORVO_Lumetrav1::CSettings settings;
    settings.setValue(lastUsedLocalDriveKey(), QFileInfo(paths.first()).absolutePath());
    m_checkFilteredImport = true;
    enqueueFiles(supportedFileInfos(paths));
}

bool CLocalDriveController::addFilesAndFolders(const DroppedFiles& dropped)
{
    if (dropped.files.isEmpty() && dropped.folders.isEmpty())
        return false;
    m_checkFilteredImport = true;
    // One hand-over for the whole drop, so that a link in one folder to a
    // photo dropped with it is known as that photo.
    QList<QFileInfo> files = dropped.files;
    for (const QDir& folder : dropped.folders)
        files += supportedFilesInFolder(folder);
    enqueueFiles(files);
    return true;
}

void CLocalDriveController::enqueueFiles(const QList<QFileInfo>& given)
{
    if (given.isEmpty() || !dataModel())
        return;
    // A file is kept in its folder's real path, as added folders are: the
    // same photo reached through a linked folder is then one item. The file
    // itself keeps its name; a link to it stays the link, unless the photo
    // it leads to is given too (a folder holding both).
    QHash<QString, QString> realFolders;
    QStringList canonicals;
    canonicals.reserve(given.size());
    QSet<QString> photos;
    for (const QFileInfo& file : given) {
        canonicals.append(canonicalFilePath(file, realFolders));
        if (!file.isSymLink())
            photos.insert(canonicals.last());
    }
    // A file handed over earlier under another path (a link to it, or the
    // photo an earlier link leads to) is that item, while the item stands or
    // the scan that takes it in still runs.
    CFilesCollectionList* collection = dataModel()->filesCollection();
    const bool scanning = !m_pendingFiles.isEmpty();
    QList<QFileInfo> files;
    files.reserve(given.size());
    for (int i = 0; i < given.size(); ++i) {
        const QFileInfo& file = given.at(i);
        const QString& canonical = canonicals.at(i);
        if (file.isSymLink()) {
            if (!canonical.isEmpty() && photos.contains(canonical))
                continue;
            photos.insert(canonical);
        }
        // The earlier path must still lead here: a link may have gone or
        // been pointed elsewhere since.
        const auto known = canonical.isEmpty() ? m_handedOver.constEnd() : m_handedOver.constFind(canonical);
        if (known != m_handedOver.constEnd() && (scanning || collection->containsFile(QFileInfo(*known))) &&
            (*known == canonical || QFileInfo(*known).canonicalFilePath() == canonical)) {
            files << QFileInfo(*known);
            continue;
        }
        const QString folder = file.absolutePath();
        const QString real = realFolder(folder, realFolders);
        files << (real.isEmpty() || real == folder
                      ? file
                      : QFileInfo(ORVO_Lumetrav1::filePathInFolder(real, file.fileName())));
        if (!canonical.isEmpty())
            m_handedOver.insert(canonical, files.last().absoluteFilePath());
    }
    m_pendingFiles.append(files);
    dataModel()->addFilesSource(new CFilesListSource(files));
}

void CLocalDriveController::onModelScaningStarted()
{
    ORVO_ASSERT(!m_progressPainter, kSource, kOverlayAssertLine, "progress overlay exists");
    auto* painter = new ORVO_Lumetrav1::ProgressPainter(view(), view());
    m_progressPainter = painter;
    painter->setText(tr("Adding files"));
    painter->moveToCenter(0);
    painter->onStartProgress(true);
    dataModel()->setThumbnailPermissions(tqfExifThumbnails | tqfAnimations, CThumbnailsManager::StopCancel);
    emit scanStarting();
    setViewScanState(Scanning);
    view()->viewport()->repaint();
}

void CLocalDriveController::onModelScaningFinished()
{
    const bool visible = view()->isVisible();
    dataModel()->setThumbnailPermissions(visible ? (tqfExifThumbnails | tqfHiResThumbnails | tqfAnimations)
                                                 : (tqfExifThumbnails | tqfHiResThumbnails),
                                         0);
    setViewScanState(Scanned);
    invalidateFilters();
    scheduleRelayout(100);
    emit scanWasFinished();
    if (m_progressPainter) {
        m_progressPainter->onStopProgress(false);
        delete m_progressPainter.data();
    }

    QMap<int, bool> arrivedKinds;
    if (!m_pendingFiles.isEmpty())
        verifyPendingFiles(arrivedKinds);

    if (m_checkFilteredImport) {
        const QueueBrowser::FilterTypes filter = viewFilter()->filterTypes();
        if ((filter == QueueBrowser::Optimized && arrivedKinds.contains(QueueBrowser::Unprocessed)) ||
            (filter == QueueBrowser::Unprocessed && arrivedKinds.contains(QueueBrowser::Optimized)))
            emit sigFilteredFilesImported();
        m_checkFilteredImport = false;
    }
}

void CLocalDriveController::verifyPendingFiles(QMap<int, bool>& arrivedKinds)
{
    // One pass with a set: comparing each file with all before it took minutes
    // for a hand-over of some ten thousand photos. Files are the same when
    // QFileInfo would say so: the same path, or the same file behind links.
    QList<QFileInfo> pending;
    QSet<QString> seen;
    QHash<QString, QString> realFolders;
    for (const QFileInfo& file : qAsConst(m_pendingFiles)) {
        const QString canonical = canonicalFilePath(file, realFolders);
        if (seen.contains(file.absoluteFilePath()) || (!canonical.isEmpty() && seen.contains(canonical)))
            continue;
        seen.insert(file.absoluteFilePath());
        if (!canonical.isEmpty())
            seen.insert(canonical);
        pending.append(file);
    }
    QSet<QString> folderSet;
    QStringList folders;
    // Selected at once: each single selection is merged with all the ones
    // before it, and tells the view on its own. Kept as persistent indexes, as
    // files that did not become items leave the model meanwhile.
    QList<QPersistentModelIndex> toSelect;
    QStringList notAdded;
    CFilesCollectionList* collection = filesCollection();
    QItemSelectionModel* selection = view()->selectionModel();
    {
        const QSignalBlocker outer(this);
        {
            const QSignalBlocker inner(this);
            for (const QFileInfo& file : qAsConst(pending)) {
                CFileItem* found = collection->itemForFile(file);
                const int row = found ? collection->indexOf(found) : -1;
                const QModelIndex modelIndex = row >= 0 ? dataModel()->index(row, 0) : QModelIndex();
                const CAbstractFileItemPtr item = modelIndex.data(FileItemRole).value<CAbstractFileItemPtr>();
                if (item) {
                    const int status = static_cast<CFileItem*>(item.data())->processingStatus();
                    arrivedKinds.insert(
                        status == ItemProcessed ? QueueBrowser::Optimized : QueueBrowser::Unprocessed, true);
                }
                if (item && viewFilter()->isKindAccepted(item)) {
                    const QString folder = file.absolutePath();
                    if (!folderSet.contains(folder)) {
                        folderSet.insert(folder);
                        folders.append(folder);
                    }
                    const QModelIndex viewIndex = mapToView(modelIndex);
                    if (viewIndex.isValid() && selection)
                        toSelect.append(viewIndex);
                } else {
                    if (modelIndex.isValid() && (!item || !item->currentBuddy()))
                        collection->removeBySourcePath(file, true);
                    notAdded.append(file.fileName());
                    ORVO_LOG('D', QStringLiteral("Ignored of %1").arg(file.absoluteFilePath()));
                }
            }
            if (selection && !toSelect.isEmpty())
                selection->select(rowRuns(toSelect), QItemSelectionModel::Select);
        }
        if (selection)
            QMetaObject::invokeMethod(selection, "selectionChanged",
                                      Q_ARG(QItemSelection, selection->selection()),
                                      Q_ARG(QItemSelection, QItemSelection()));
    }
    if (notAdded.size() < pending.size())
        emit selectionChanged();

    if (folders.size() == 1) {
        const QString& folder = folders.first();
        if (m_currentFolder.isEmpty())
            setCurrentFolder(folder);
        else if (m_currentFolder != s_multiplePathsText && m_currentFolder != folder)
            setCurrentFolder(s_multiplePathsText);
    } else if (folders.size() > 1 && m_currentFolder != s_multiplePathsText) {
        setCurrentFolder(s_multiplePathsText);
    }
    if (!notAdded.isEmpty())
        emit showAddingFilesError(pending.size(), notAdded);
    m_pendingFiles.clear();
}

void CLocalDriveController::setCurrentFolder(const QString& folder)
{
    m_currentFolder = folder;
    emit directoryForModelChanged(m_currentFolder);
}

void CLocalDriveController::onShowAddingFilesError(int nWantsToAddCount, QStringList notAddedFiles)
{
    const QString mainText =
        tr("%1 of %2 image(s) could not be imported.").arg(notAddedFiles.size()).arg(nWantsToAddCount);
    const QString additionalText = tr("These images are either not supported or already processed in %1, or "
                                      "the files might be corrupted")
                                       .arg(QLatin1String(kProductName));
    // The box lists the names below its texts, between 3 and 17 pixels of space.
    FramelessMessageBox* box = FramelessMessageBox::createWarning(
        qobject_cast<QWidget*>(parent()), tr("Sorry!"), mainText,
        QStringLiteral("font-family: RobotoBold; font-size: 15px; text-align: center;"), additionalText,
        QString(), notAddedFiles, Qt::AlignCenter);
    FramelessMessageBox::Button ok;
    ok.text = tr("OK");
    ok.objectName = QStringLiteral("pbClose");
    ok.receiver = box;
    ok.member = SLOT(accept());
    ok.role = FramelessMessageBoxButtonRole::OkRole;
    ok.alignment = 1;
    box->addButton(ok);
    box->setFixedSize(388, 467);
    connect(qApp, &QCoreApplication::aboutToQuit, box, &QDialog::reject);
    connect(this, &CFileDataModelController::scanWasFinished, box, &QDialog::reject);
    box->exec();
    delete box;
}

void CLocalDriveController::onClearRequest()
{
    m_pendingFiles.clear();
    m_handedOver.clear();
    if (!dataModel() || dataModel()->rowCount() == 0)
        return;
    m_currentFolder.clear();
    clearContent(true);
    localDriveView()->resetScanStateIfEmpty();
    ORVO_ASSERT(view()->model()->rowCount() == 0, kSource, kClearedAssertLine, "rows left after clearing");
    scheduleRelayout(100);
    emit directoryForModelChanged(QString());
    emit selectionChanged();
    emit galleryIsCleared();
}

void CLocalDriveController::retranslateStaticTexts()
{
    s_multiplePathsText = tr("Multiple paths");
}

void CLocalDriveController::retranslate()
{
    const bool multiple = m_currentFolder == s_multiplePathsText;
    retranslateStaticTexts();
    if (multiple)
        setCurrentFolder(s_multiplePathsText);
}
