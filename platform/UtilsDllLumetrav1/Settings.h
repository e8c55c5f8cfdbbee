#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QCommandLineParser;
class QSettings;

namespace ORVO_Lumetrav1 {

/// Short-lived handle on the one persistent settings store of the program
/// (an INI file in the config folder, shared with the saver process). Make
/// one per use; every instance sees the same values. Thread-safe.
class CSettings
{
public:
    CSettings();
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    void remove(const QString& key);
    QStringList allKeys() const;
    void beginGroup(const QString& prefix);
    void endGroup();
    /// Writes the changes to the store's file; false when it cannot (they
    /// are then kept in memory for this process only).
    bool sync();
    /// The underlying settings object (for arrays).
    QSettings* qSettings() const { return m_settings.get(); }

    /// Path of the store's file.
    static QString storeFilePath();
    /// Where the store lives: 1 in the test profile (QStandardPaths' test
    /// mode), 0 in the user's profile. Helper processes of the program must
    /// be told to use the same one.
    static int storageMode();

    /// Adds the preferences-file option ("preferences <file>") to a parser.
    static void addPreferencesFileOption(QCommandLineParser& parser);
    static QString preferencesFilePathCommandLineOption();
    static QString getPreferencesFilePathFromCommandLine(const QCommandLineParser& parser,
                                                         const QString& defaultPath);
    /// A key of the current preferences file (CStorageLocation), as text.
    static QString getStringFromPreferencesFile(const QString& key, const QString& defaultValue);

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_changed = false;
};

/// The first start of the program on this profile is over.
void setNotFirstLaunch();
/// The user's anonymous id for the usage statistics: a random UUID made
/// once and stored, never derived from the machine.
QString getUserID();
bool isFirstLaunch();

} // namespace ORVO_Lumetrav1
