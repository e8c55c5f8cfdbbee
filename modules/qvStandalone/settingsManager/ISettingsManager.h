#pragma once

#include <QDate>
#include <QString>

/// The output-folder settings as the processing and preferences dialogs see
/// them.
class ISettingsManager
{
public:
    virtual ~ISettingsManager() = default;
    /// The user's default pictures folder, ending with a separator; without
    /// one (logged), the working folder as Qt gives it, with no separator.
    virtual QString getPicturesDir() = 0;
    /// The chosen output folder when it exists, else the default pictures
    /// folder (created when `createDir`; empty when that fails).
    virtual QString getPicturesDestDir(bool createDir) = 0;
    virtual void setUploadDirectory(QString path) = 0;
    /// 0 year-month-day subfolders, 1 year-month, 2 none; others are refused.
    virtual void setFolderHierarhy(int idx) = 0;
    /// The output folder with the date subfolder of `date`, ending with a
    /// separator; empty when it cannot be formed.
    virtual QString hierarchyExportPath(const QDate& date) const = 0;
    /// The statistics opt-in ("OrvoSendStat"); a missing key reads as off.
    virtual bool isStatisticsSendingEnabled();
    /// Stores the opt-in; callers read it back to know whether it was kept.
    virtual void setStatisticsSendingEnabled(bool enabled);
};
