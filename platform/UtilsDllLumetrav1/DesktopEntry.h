#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ORVO_Lumetrav1 {

/// One installed application as its freedesktop desktop entry describes it
/// (the "[Desktop Entry]" group of a ".desktop" file). Its Exec line is
/// turned into argument lists; nothing is ever handed to a shell.
class CDesktopEntry
{
public:
    /// Reads `path`; the entry is valid when it is an application entry with
    /// a name and a well-formed Exec line.
    static CDesktopEntry fromFile(const QString& path);

    bool isValid() const { return m_valid; }
    /// The "applications" folders, most important first: the user's data
    /// folder, then the system's ($XDG_DATA_HOME, $XDG_DATA_DIRS).
    static QStringList applicationFolders();
    /// Every valid, not hidden entry of those folders, each desktop-file id
    /// once (the first folder that holds it wins), in id order.
    static QList<CDesktopEntry> installedEntries();

    QString filePath() const { return m_filePath; }
    QString name() const { return m_name; }
    QString icon() const { return m_icon; }
    QString exec() const { return m_exec; }
    QStringList mimeTypes() const { return m_mimeTypes; }
    bool isHidden() const { return m_hidden; }

    /// The program of the Exec line as found on disk (absolute, or looked up
    /// in PATH); empty when it is not installed.
    QString program() const;
    /// Whether the entry's TryExec (when given) and Exec programs are
    /// installed.
    bool isInstalled() const;

    /// The argument lists (program first) that open `files`: one list, or one
    /// per file when the Exec line takes a single file. A line without a file
    /// code gets the files appended. Empty when the line is malformed.
    QList<QStringList> commandsForFiles(const QStringList& files) const;
    /// Starts the application detached for `files`; true when every start
    /// succeeded.
    bool launch(const QStringList& files) const;

    /// Splits an Exec value into its arguments (field codes kept); false when
    /// it is malformed (an unclosed quote, a bad escape, no program).
    static bool splitExec(const QString& exec, QStringList* arguments);

private:
    bool m_valid = false;
    bool m_hidden = false;
    QString m_filePath;
    QString m_name;
    QString m_icon;
    QString m_exec;
    QString m_tryExec;
    /// The folder the program runs in (Path); empty: ours.
    QString m_workingDirectory;
    QStringList m_mimeTypes;
    QStringList m_execArguments;
};

/// Where the file dialog for choosing an application starts.
QString applicationsFolder();
/// The file-name pattern of applications in that dialog.
QString executableFileFilter();
/// The name an application is shown under: a desktop entry's name; for a
/// program, the name of an installed entry that runs it, else its file name.
QString getApplicationName(const QString& applicationPath);
/// Opens `files` in the application: a desktop entry (".desktop" file) as
/// its Exec line says, else an executable program given the files as its
/// arguments. False when nothing could be started.
bool openFilesInApplication(const QString& applicationPath, const QStringList& files);

} // namespace ORVO_Lumetrav1
