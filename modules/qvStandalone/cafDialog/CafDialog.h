#pragma once

#include "RiVurezaDizev/modules/downloadManager/DownloadManager.h"
#include "modules/qvStandalone/cafDialog/CafItem.h"

#include <UtilsDllLumetrav1/VNBaseDialog.h>

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>

class CafListWidget;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// Photos grouped by their candidate modules: the list of module cids (in
/// match order) to the photos that share it.
using CafGroups = QHash<QStringList, QList<QFileInfo>>;
/// Module cid to display name.
using CafNames = QHash<QString, QString>;
/// Group key to the display names of its modules. A module is shared by
/// every body of its mount, so each group names it after its own camera.
using CafGroupNames = QHash<QStringList, CafNames>;

/// The modal dialog in which the user chooses, for each group of photos, the
/// optical module that matches their equipment (or none), downloads the
/// chosen modules that are missing or out of date, and saves the choices.
class CCafDialog : public ORVO_Lumetrav1::CVNBaseDialog
{
    Q_OBJECT
public:
    /// The module button's summary of the choices.
    enum CafModuleUsingState
    {
        eDefaultState = 1,
        eNewModulesAvailable = 2,
        eAllChoicesApplied = 3,
        eNotAllChoicesApplied = 4,
    };
    Q_ENUM(CafModuleUsingState)

    CCafDialog(const CafGroups& groups, const CafGroupNames& names, QWidget* parent = nullptr);
    ~CCafDialog() override;

    /// Per list: its group key (the non-empty cids of its rows) to the cid
    /// of its checked row, empty for "None of the above".
    QHash<QStringList, QString> checkedCafs() const;
    /// eNotAllChoicesApplied when a shown group has no stored choice, else
    /// eAllChoicesApplied.
    CafModuleUsingState cafModuleUsingState() const;

    void fillCafLists(const CafGroups& groups, const CafGroupNames& names);
    void startDownload(CCafItem* item);

    const QList<CafListWidget*>& cafLists() const { return m_lists; }
    CDownloadManager* downloadManager() const { return m_downloadManager; }

public slots:
    void onDownloadButtonPressed();
    void onCancelDownloadButtonPressed();
    void onDownloadError(QString downloadID, CDownloadManager::DownloadStatus error);
    void reject() override;
    void updateBottomButtons();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    /// Marks the other rows of `downloaded`'s module as downloaded.
    void shareDownloadedModule(const CCafItem* downloaded);

    CDownloadManager* m_downloadManager = nullptr;
    QList<CafListWidget*> m_lists;
    QWidget* m_listsHolder = nullptr;
    QVBoxLayout* m_listsLayout = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_cancelDownloadButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};
