/*
 * Finds the raw converter through the registry and starts it with a command file that lists the
 * photos. Both ways of handing over run the same path: check the input, write the list with
 * writeCommandFile, then build the arguments with commandFileArguments. They differ in where the
 * list's name comes from: launch takes it from its datum, commandLine from commandFileName. The
 * list has to be on disk before the program starts, because the arguments carry its path and not
 * the photos.
 */
#include "modules/qvStandalone/externalAppsLauncher/OrvoKorrinLauncher.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Registry.h>

#include <QProcess>
#include <QSettings>
#include <QVersionNumber>

namespace {
const char kSource[] = "modules/qvStandalone/externalAppsLauncher/HostApplications";
}

QString COrvoKorrinLauncher::executablePath() const
{
    // The order is the preference: with both versions installed, 11 is tried first and wins. An
    // install recorded as 10.4 is below its minimum of 10.5 and is passed over.
    const struct
    {
        int major;
        QVersionNumber minimum;
    } versions[] = {{11, QVersionNumber(11, 0)}, {10, QVersionNumber(10, 5)}};
    for (const auto& version : versions) {
        const auto key = ORVO_Lumetrav1::CRegistry::openKey(
            QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvoLabs\\Orvo Korrin %1").arg(version.major));
        QString path = key->value(QStringLiteral("InstallPath")).toString();
        if (path.isEmpty())
            continue;
        // Nothing is put between folder and file name, so the recorded folder has to end with a
        // separator.
        path += QStringLiteral("ORVOKorrin.exe");
        const QString installed = key->value(QStringLiteral("Version")).toString();
        if (installed.isEmpty())
            continue;
        ORVO_LOG('D', QStringLiteral("Detected korrin application path: %1").arg(path));
        ORVO_LOG('D', QStringLiteral("Detected korrin application version: %1").arg(installed));
        if (QVersionNumber::fromString(installed) >= version.minimum)
            return path;
    }
    return QString();
}

QString COrvoKorrinLauncher::commandLine(const QString& executable, const QList<QFileInfo>& files,
                                         const QVariant&) const
{
    if (files.isEmpty() || executable.isEmpty())
        return QString();
    const QString path = commandFilePath(commandFileName);
    if (path.isEmpty() || !writeCommandFile(path, files)) {
        ORVO_LOG('E', "Impossible to create KN comand file!!!");
        return QString();
    }
    return commandFileArguments(executable, path).join(QLatin1Char(' '));
}

bool COrvoKorrinLauncher::launch(const QList<QFileInfo>& files, const QVariant& datum)
{
    if (files.isEmpty())
        return false;
    const QString executable = executablePath();
    if (executable.isEmpty() || !QFileInfo::exists(executable)) {
        ORVO_ASSERT(false, kSource, __LINE__, "Something is wrong!!!");
        return false;
    }
    const QString path = commandFilePath(datum.toString());
    if (path.isEmpty() || !writeCommandFile(path, files)) {
        ORVO_LOG('E', "Impossible to create KN comand file!!!");
        return false;
    }
    const QStringList arguments = commandFileArguments(executable, path);
    ORVO_ASSERT(arguments.size() == 2, kSource, __LINE__, "");
    // The first entry is the program and the rest its arguments; a detached start does not wait
    // for the program to end.
    return QProcess::startDetached(arguments.first(), arguments.mid(1));
}
