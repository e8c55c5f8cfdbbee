#pragma once

#include "modules/qvStandalone/externalAppsLauncher/HostApplicationLauncher.h"

/// Launcher of the film-emulation application, found through its plug-in
/// folder in the installed-software registry.
class COrvoTavellaLauncher : public CHostApplicationLauncher
{
public:
    QString executablePath() const override;
    /// The executable and the first file (datum true) or its folder.
    QString commandLine(const QString& executable, const QList<QFileInfo>& files,
                        const QVariant& datum) const override;
    bool launch(const QList<QFileInfo>& files, const QVariant& datum) override;
};
