#pragma once

#include "modules/qvStandalone/settingsManager/ISettingsManager.h"

#include <QObject>

/// Facade over the settings store for the output folder, its date
/// subfolders, the default output format and the statistics opt-in. Keeps
/// no state: every call reads or writes the store. GUI thread only.
class CSettingsManager : public QObject, public ISettingsManager
{
    Q_OBJECT
public:
    CSettingsManager();

    QString hierarchyExportPath(const QDate& date) const override;

public slots:
    QString getPicturesDestDir(bool createDir) override;
    void setUploadDirectory(QString path) override;
    void setFolderHierarhy(int idx) override;
    void setProcessingEnabled(bool processingEnabled);
    QString getPicturesDir() override;
};

bool isStatisticsSendingEnabled();
void setStatisticsSendingEnabled(bool enabled);
