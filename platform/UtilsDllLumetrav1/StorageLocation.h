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
    /// The modules folder; module files and the module database live there.
    static QString getCafModulesPathCurrent();
    /// File name of the module database, as shipped in the resources.
    static QString getCafDbFileNameDefault();
    /// Where the shipped module database is installed; the same file as the
    /// current database, which a downloaded database replaces.
    static QString getCafDbFilePathDefault();
    static QString getCafDbFilePathCurrent();
    /// Target of a module-database download.
    static QString getCafDbFilePathTemporary();
    /// Settings key of the time of the last module-database update check.
    static QString getCafDbLastCheckForUpdateTimeKeyName();
    /// Product name the module-database update check sends.
    static QString getCafDbCheckForUpdateProductName();
    /// File of the stored module choices.
    static QString CAFUserDecisionsStorageFilePath();
    /// Module folders of the maker's older products; these products do not
    /// exist on Linux, so both are empty.
    static QString cafDataPathOfKorrinLatestVersion();
    static QString cafDataPathOfVantor2();
    /// The module store installed with the program (its "Modules" folder
    /// holds "<cid>.caf"), the default source of module downloads.
    static QString installedModuleStorePath();

    static QString getDefaultPreferencesFilePath();
    /// Loads the preferences file read by CSettings::getStringFromPreferencesFile.
    /// A missing file is no error: every key then reads its default.
    static void initializeFromPreferencesFile(const QString& path);
    static QString getCurrentPreferencesFilePath();
};

} // namespace ORVO_Lumetrav1
