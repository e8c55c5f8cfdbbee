#pragma once

#include "modules/qvStandalone/externalAppsLauncher/HostApplicationLauncher.h"

/// Launcher of the film-emulation application. None is installed on Linux
/// until the installed-applications store exists, so it finds nothing.
class COrvoTavellaLauncher : public CHostApplicationLauncher
{
public:
    QString executablePath() const override;
    QString commandLine(const QString& executable, const QList<QFileInfo>& files,
                        const QVariant& datum) const override;
    bool launch(const QList<QFileInfo>& files, const QVariant& datum) override;
};
