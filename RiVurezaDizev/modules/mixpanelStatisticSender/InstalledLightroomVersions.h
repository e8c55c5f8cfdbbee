#pragma once

#include <UtilsDllLumetrav1/Registry.h>

#include <QString>
#include <QStringList>

#include <list>
#include <string>

/// Product-name prefixes of the photo catalogue application whose installed
/// versions the start-up statistics report, in the order they are tried.
QStringList lightroomDisplayNames();

/// The display versions of every installed-software entry whose display name
/// begins with one of lightroomDisplayNames(), in the order the registry
/// lists them; the 64-bit view is read only when the 32-bit one matched
/// nothing.
std::list<std::wstring> findInstalledLightroomVersions();

/// Scans the subkeys of `subkeyPath` (under HKEY_LOCAL_MACHINE) in one view:
/// an entry matches when its `nameValue` begins with one of `prefixes`
/// (case-sensitive); its `versionValue`, when present, is appended to
/// `result`. Without a result list the scan stops at the first match. True
/// when anything matched.
bool scanUninstallEntries(const QString& subkeyPath, ORVO_Lumetrav1::RegistryView view,
                          const QStringList& prefixes, const QString& nameValue, const QString& versionValue,
                          std::list<std::wstring>* result);
/// The two-view sequence of findInstalledLightroomVersions for any key.
bool scanUninstallEntriesBothViews(const QString& subkeyPath, const QString& nameValue,
                                   const QString& versionValue, const QStringList& prefixes,
                                   std::list<std::wstring>* result);
