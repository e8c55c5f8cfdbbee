/*
 * Finds the photo editor by walking the child keys of one registry key and building the program's
 * path from the first usable entry. The inherited launch calls this override, so everything about
 * the command file stays in the base class.
 */
#include "modules/qvStandalone/externalAppsLauncher/OrvoMarestaLauncher.h"

#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Registry.h>

#include <QRegularExpression>
#include <QSettings>

QString COrvoMarestaLauncher::executablePath() const
{
    const auto key = ORVO_Lumetrav1::CRegistry::openKey(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo"));
    static const QRegularExpression pattern(QStringLiteral("^Orvo Maresta (\\d+)"));
    QString path;
    QString version;
    for (const QString& subkey : key->childGroups()) {
        const QRegularExpressionMatch match = pattern.match(subkey);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int number = match.captured(1).toInt(&ok, 10);
        // Numbers outside 1 to 4, or too large for an int, are skipped: a subkey ending in 5 does
        // not stop the search.
        if (!ok || number < 1 || number > 4)
            continue;
        const QString installPath =
            key->value(QStringLiteral("Orvo Maresta %1/InstallPath").arg(number)).toString();
        if (installPath.isEmpty())
            continue;
        path = installPath + QStringLiteral("Orvo.Maresta.exe");
        version = key->value(QStringLiteral("Orvo Maresta %1/Version").arg(number)).toString();
        break;
    }
    // The version stays empty both when no subkey fitted and when the chosen one records none, so
    // one test covers both.
    if (version.isEmpty())
        return QString();
    ORVO_LOG('D', QStringLiteral("Detected Maresta application path: %1").arg(path));
    ORVO_LOG('D', QStringLiteral("Detected Maresta application version: %1").arg(version));
    return path;
}
