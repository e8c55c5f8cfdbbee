#pragma once

#include "modules/qvStandalone/fileModelView/controllers/FileDataModelController.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

struct DroppedFiles;
class CLocalDriveView;

/// The controller of the local-drive browser, the application's only one:
/// adding photos by dialog or drop, the scan overlay, what a scan really
/// added, the folder text, clearing, and the permission to remove an item.
class CLocalDriveController : public CFileDataModelController
{
    Q_OBJECT
public:
    CLocalDriveController(IProcessManager* processManager, QObject* parent);
    /// Deletes the grid unless a page of the window holds it.
    ~CLocalDriveController() override;

    /// Queues dropped or forwarded files and folders; false when both are empty.
    bool addFilesAndFolders(const DroppedFiles& dropped);
    void enqueueFiles(const QList<QFileInfo>& files);
    bool canDelete(const CAbstractFileItemPtr& item) const override;

    void retranslateStaticTexts() override;
    void retranslate() override;

    CLocalDriveView* localDriveView() const;
    QString currentFolder() const { return m_currentFolder; }
    static QString multiplePathsText() { return s_multiplePathsText; }
    /// The settings key of the folder last used in the "Add photos" dialog.
    static QString lastUsedLocalDriveKey();
    /// Where the "Add photos" dialog starts.
    QString addPhotosStartFolder() const;

signals:
    void directoryForModelChanged(QString newFolder);
    void showAddingFilesError(int nWantsToAddCount, QStringList notAddedFiles);
    void sigFilteredFilesImported();
    void galleryIsCleared();

public slots:
    void onAddFilesRequest();
    void onClearRequest();
    void onModelScaningStarted() override;
    void onModelScaningFinished() override;
    void onShowAddingFilesError(int nWantsToAddCount, QStringList notAddedFiles);

private:
    void verifyPendingFiles(QMap<int, bool>& arrivedKinds);
    void setCurrentFolder(const QString& folder);

    QString m_currentFolder;
    QList<QFileInfo> m_pendingFiles;
    /// Each file handed over, by its real path: the path its item has.
    QHash<QString, QString> m_handedOver;
    bool m_checkFilteredImport = false;
    QPointer<CLocalDriveView> m_ownView;

    static QString s_multiplePathsText;
};
