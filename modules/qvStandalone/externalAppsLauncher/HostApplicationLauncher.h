#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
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

/// Our own folder for command files (per user, 0700, in the temporary
/// folder); empty when it cannot be made or is not ours.
QString commandFileFolder();
/// Where a command file goes: `name`'s file name inside commandFileFolder(),
/// or a new braced UUID there when no usable name is given. Empty when the
/// folder is unusable.
QString commandFilePath(const QString& name);
/// Writes the absolute path of every file, one per line; false on failure.
bool writeCommandFile(const QString& path, const QList<QFileInfo>& files);
/// The executable and "-filelist=<path>".
QStringList commandFileArguments(const QString& executable, const QString& commandFile);
