/*
 * Maps backslash-separated key paths to groups of one INI file; openKey() returns settings already
 * inside the group, so callers name values relative to the key.
 */
#include "UtilsDllLumetrav1/Registry.h"

#include "UtilsDllLumetrav1/StorageLocation.h"

#include <QSettings>
#include <QStringList>

namespace ORVO_Lumetrav1 {

QString CRegistry::filePath()
{
    return CStorageLocation::configFolder() + QStringLiteral("/registry.ini");
}

QString CRegistry::groupPath(const QString& keyPath, RegistryView view)
{
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For the 32-bit view, "HKEY_LOCAL_MACHINE\SOFTWARE\Orvo" becomes
    // "HKEY_LOCAL_MACHINE/SOFTWARE/WOW6432Node/Orvo". A path that already names the node is left
    // alone, as are paths under other roots.
    if (view == RegistryView::Bits32 && parts.size() >= 2 &&
        parts.at(0).compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0 &&
        parts.at(1).compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0 &&
        (parts.size() < 3 || parts.at(2).compare(QLatin1String("WOW6432Node"), Qt::CaseInsensitive) != 0))
        parts.insert(2, QStringLiteral("WOW6432Node"));
    return parts.join(QLatin1Char('/'));
}

std::unique_ptr<QSettings> CRegistry::openKey(const QString& keyPath, RegistryView view)
{
    auto settings = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    settings->beginGroup(groupPath(keyPath, view));
    return settings;
}

} // namespace ORVO_Lumetrav1
