/*
 * Finds the film-emulation program beside its plug-in folder and starts it with a single argument
 * made from the first photo; further photos in the list are ignored. Both commandLine and launch
 * refuse an empty list or an unreadable first file, and share argumentFor, so they pass the same
 * path for the same datum.
 */
#include "modules/qvStandalone/externalAppsLauncher/OrvoTavellaLauncher.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Registry.h>

#include <QDir>
#include <QProcess>
#include <QSettings>

namespace {
const char kSource[] = "modules/qvStandalone/externalAppsLauncher/HostApplications";

// The file itself (datum true) or the folder holding it.
QString argumentFor(const QFileInfo& file, const QVariant& datum)
{
    return datum.toBool() ? file.filePath() : file.absolutePath();
}
} // namespace

QString COrvoTavellaLauncher::executablePath() const
{
    const auto key = ORVO_Lumetrav1::CRegistry::openKey(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\%1\\%2\\")
            .arg(QStringLiteral("Orvo"), QStringLiteral("Orvo Tavella 5")));
    const QString folder = key->value(QStringLiteral("OrvoPSQtPlugInDllDir")).toString();
    if (folder.isEmpty())
        return QString();
    // Cleaning the path folds doubled separators, so the recorded folder may end with one or not.
    return QDir::cleanPath(folder + QDir::separator() + QStringLiteral("tavv5") + QStringLiteral(".exe"));
}

QString COrvoTavellaLauncher::commandLine(const QString& executable, const QList<QFileInfo>& files,
                                          const QVariant& datum) const
{
    if (files.isEmpty() || executable.isEmpty() || !files.first().isReadable())
        return QString();
    return executable + QLatin1Char(' ') + argumentFor(files.first(), datum);
}

bool COrvoTavellaLauncher::launch(const QList<QFileInfo>& files, const QVariant& datum)
{
    if (files.isEmpty() || !files.first().isReadable())
        return false;
    const QString executable = executablePath();
    if (executable.isEmpty() || !QFileInfo::exists(executable)) {
        ORVO_ASSERT(false, kSource, __LINE__, "Something is wrong!!!");
        return false;
    }
    // The path travels as one list element, so blanks in it do not split it into several
    // arguments.
    return QProcess::startDetached(executable, {argumentFor(files.first(), datum)});
}
