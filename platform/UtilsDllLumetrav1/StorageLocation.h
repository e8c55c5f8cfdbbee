#pragma once

#include <QString>

namespace ORVO_Lumetrav1 {

/// The program's folders, on the XDG locations (QStandardPaths). Folders are
/// per user; none lies beside the executable.
class CStorageLocation
{
public:
    /// Folder of the settings store and the default preferences file.
    static QString configFolder();
    /// Folder of the log file.
    static QString logFolder();
    /// Per-user folder (0700) for the single-instance lock and socket.
    static QString sessionSingleAppDirectory();
    /// Folder for crash reports.
    static QString crashTempFilesPath();
    /// Folder of the import database.
    static QString dbDataPath();
    /// Folder of the thumbnail disk cache.
    static QString diskCacheLocation();
    /// Writes every folder above to the log at level I.
    static void logInformation();
    /// Folder of the optical-correction modules.
    static QString cafModulesPath();

    static QString getDefaultPreferencesFilePath();
    /// Loads the preferences file read by CSettings::getStringFromPreferencesFile.
    /// A missing file is no error: every key then reads its default.
    static void initializeFromPreferencesFile(const QString& path);
    static QString getCurrentPreferencesFilePath();
};

} // namespace ORVO_Lumetrav1
