#pragma once

#include "modules/qvStandalone/externalAppsLauncher/HostApplicationLauncher.h"

/// Launcher of the older raw converter: hands it a command file listing the
/// files. None is installed on Linux until the installed-applications store
/// exists, so it finds nothing.
class COrvoKorrinLauncher : public CHostApplicationLauncher
{
public:
    QString executablePath() const override;
    QString commandLine(const QString& executable, const QList<QFileInfo>& files,
                        const QVariant& datum) const override;
    bool launch(const QList<QFileInfo>& files, const QVariant& datum) override;

    QString commandFileName;
};
