#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QVariant>

/// Finds one of the maker's other applications and hands it files.
class CHostApplicationLauncher
{
public:
    virtual ~CHostApplicationLauncher() = default;
    /// The installed executable, empty when the application is not installed.
    virtual QString executablePath() const = 0;
    /// The command line that would start `executable` with `files`.
    virtual QString commandLine(const QString& executable, const QList<QFileInfo>& files,
                                const QVariant& datum) const = 0;
    /// Starts the application detached with `files`; true when it started.
    virtual bool launch(const QList<QFileInfo>& files, const QVariant& datum) = 0;
};
