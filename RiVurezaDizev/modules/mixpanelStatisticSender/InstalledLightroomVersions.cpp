/*
 * Searches the registry's uninstall entries for products whose display name starts with one of a
 * fixed set of prefixes and gathers their version strings. findInstalledLightroomVersions()
 * supplies the key, the value names, the prefixes and the list to fill. The two-view function then
 * chooses the registry view, and scanUninstallEntries() does the matching and appends to that
 * list. Nothing is kept between calls, so a new call reads the registry again.
 */
#include "RiVurezaDizev/modules/mixpanelStatisticSender/InstalledLightroomVersions.h"

#include <QSettings>

namespace {
const QString kUninstallKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
}

QStringList lightroomDisplayNames()
{
    return {QStringLiteral("Adobe Photoshop Lightroom 3"),
            QStringLiteral("Adobe Photoshop Lightroom 4"),
            QStringLiteral("Adobe Photoshop Lightroom 5"),
            QStringLiteral("Adobe Photoshop Lightroom 6"),
            QStringLiteral("Adobe Lightroom"),
            QStringLiteral("Adobe Lightroom CC"),
            QStringLiteral("Adobe Lightroom Classic CC")};
}

bool scanUninstallEntries(const QString& subkeyPath, ORVO_Lumetrav1::RegistryView view,
                          const QStringList& prefixes, const QString& nameValue, const QString& versionValue,
                          std::list<std::wstring>* result)
{
    const auto key =
        ORVO_Lumetrav1::CRegistry::openKey(QStringLiteral("HKEY_LOCAL_MACHINE\\") + subkeyPath, view);
    bool matched = false;
    for (const QString& subkey : key->childGroups()) {
        if (matched && !result)
            break;
        // The path "subkey/value" reads a value of a child group without opening that group. An
        // entry that has no such value is skipped.
        const QVariant name = key->value(subkey + QLatin1Char('/') + nameValue);
        if (!name.isValid())
            continue;
        const QString text = name.toString();
        bool found = false;
        for (const QString& prefix : prefixes) {
            // "Adobe Lightroom Classic CC" already matches at "Adobe Lightroom", and the search
            // stops there, so an entry is handled once however many prefixes fit it.
            if (text.startsWith(prefix, Qt::CaseSensitive)) {
                found = true;
                break;
            }
        }
        if (!found)
            continue;
        // Set before the version is looked up: an entry with a fitting name but no version still
        // makes the scan return true, and the 64-bit view is then not read.
        matched = true;
        if (!result)
            continue;
        const QVariant version = key->value(subkey + QLatin1Char('/') + versionValue);
        if (version.isValid())
            result->push_back(version.toString().toStdWString());
    }
    return matched;
}

bool scanUninstallEntriesBothViews(const QString& subkeyPath, const QString& nameValue,
                                   const QString& versionValue, const QStringList& prefixes,
                                   std::list<std::wstring>* result)
{
    if (scanUninstallEntries(subkeyPath, ORVO_Lumetrav1::RegistryView::Bits32, prefixes, nameValue,
                             versionValue, result))
        return true;
    return scanUninstallEntries(subkeyPath, ORVO_Lumetrav1::RegistryView::Bits64, prefixes, nameValue,
                                versionValue, result);
}

std::list<std::wstring> findInstalledLightroomVersions()
{
    std::list<std::wstring> versions;
    scanUninstallEntriesBothViews(kUninstallKey, QStringLiteral("DisplayName"),
                                  QStringLiteral("DisplayVersion"), lightroomDisplayNames(), &versions);
    return versions;
}
