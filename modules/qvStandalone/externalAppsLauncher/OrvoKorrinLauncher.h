#pragma once

#include "modules/qvStandalone/externalAppsLauncher/HostApplicationLauncher.h"

/// Launcher of the maker's raw converter: hands it a command file listing
/// the files ("-filelist=<file>").
class COrvoKorrinLauncher : public CHostApplicationLauncher
{
public:
    /// The newest install of major version 11 (at least 11.0) or 10 (at
    /// least 10.5) that the registry records.
    QString executablePath() const override;
    /// Writes the command file named by `commandFileName` and returns the
    /// executable and its argument joined by a blank.
    QString commandLine(const QString& executable, const QList<QFileInfo>& files,
                        const QVariant& datum) const override;
    /// `datum` names the command file (inside our command-file folder).
    bool launch(const QList<QFileInfo>& files, const QVariant& datum) override;

    QString commandFileName;
};
