#pragma once

#include "RiVurezaDizev/modules/downloadManager/DownloadManager.h"

#include <QObject>
#include <QString>

/// One candidate module of a group in the module selection dialog (or its
/// "None of the above" row): its state, the download that runs for it and
/// that download's progress.
class CCafItem : public QObject
{
    Q_OBJECT
public:
    enum ModuleState
    {
        eDownloaded = 0,
        eToBeDownloaded = 1,
        eOutOfDate = 2,
        eNotApplied = 3,
        eDownloading = 4,
        eNetworkFailure = 5,
    };
    Q_ENUM(ModuleState)

    enum Flags
    {
        CurrentlyUsed = 1,
        NoneOfTheAbove = 2,
    };

    /// The state is then corrected from the module manager: out of date, or
    /// downloaded when the module file is there (not for the "None" row).
    CCafItem(const QString& cid, const QString& name, ModuleState state, int flags,
             QObject* parent = nullptr);
    ~CCafItem() override;

    bool isChecked() const { return m_checked; }
    QString name() const { return m_name; }
    QString cid() const { return m_cid; }
    qint64 downloadedBytes() const { return m_received; }
    qint64 totalBytes() const { return m_total; }
    /// "<received> / <total> " once bytes arrived, else "Waiting...".
    QString progressText() const;
    bool isCurrentlyUsed() const { return m_currentlyUsed; }
    ModuleState state() const { return m_state; }
    ModuleState previousState() const { return m_previousState; }
    QString downloadId() const { return m_downloadId; }

    void setChecked(bool checked);
    void setState(ModuleState state);

signals:
    void itemChecked(CCafItem* item);
    void moduleStateChanged(CCafItem::ModuleState state);
    void itemStateChanged();
    void itemProgressChanged();

public slots:
    void onDownloadStarted(QString downloadID);
    void onProgressChanged(QString downloadID, qlonglong downloaded, qlonglong total);
    void onDownloadCanceled();
    void onDownloadError(QString downloadID, CDownloadManager::DownloadStatus error);
    void onDownloaded(QString downloadID);

private:
    ModuleState m_state;
    ModuleState m_previousState;
    QString m_name;
    QString m_cid;
    QString m_downloadId;
    qint64 m_received = 0;
    qint64 m_total = 0;
    bool m_checked = false;
    bool m_currentlyUsed = false;
};

Q_DECLARE_METATYPE(CCafItem::ModuleState)

/// A byte count for the progress label: "1.5MB", "2.0KB", "512B".
QString formatDataSize(qint64 bytes);
