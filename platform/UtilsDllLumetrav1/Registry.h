#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace ORVO_Lumetrav1 {

/// The views of the system's list of installed software: the process's own,
/// the one 32-bit programs see and the one 64-bit programs see.
enum class RegistryView
{
    Native,
    Bits32,
    Bits64,
};

/// Stand-in for the system registry in which installers record themselves:
/// an INI file in the program's config folder, holding keys such as
/// "HKEY_LOCAL_MACHINE\SOFTWARE\Orvo\Orvo Tavella 5" as nested groups. The
/// 32-bit view of "HKEY_LOCAL_MACHINE\SOFTWARE" lies under its
/// "WOW6432Node" subkey; the native view is the 64-bit one. Nothing writes it
/// but installers (and tests): a key that is absent reads as empty.
class CRegistry
{
public:
    static QString filePath();
    /// The group path of `keyPath` in `view`: separators as '/', empty parts
    /// dropped.
    static QString groupPath(const QString& keyPath, RegistryView view);
    /// Settings opened on the key: values and child groups are the key's
    /// values and subkeys ("Sub/Value" reads a subkey's value).
    static std::unique_ptr<QSettings> openKey(const QString& keyPath,
                                              RegistryView view = RegistryView::Native);
};

} // namespace ORVO_Lumetrav1
