/*
 * Reads desktop entry files, turns their Exec lines into argument lists and starts the programs.
 * Parsing fills an entry and validates its Exec line once; program lookup, installation checks and
 * launching then build on that result. A launch resolves the program on disk, expands the field
 * codes into one or more commands and starts each detached, without a shell. The free functions at
 * the end accept either an entry file or a plain executable and choose by the file suffix.
 * Failures are reported through return values, and several are also logged.
 */
#include "UtilsDllLumetrav1/DesktopEntry.h"

#include "UtilsDllLumetrav1/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace ORVO_Lumetrav1 {
namespace {

/// Entries are a few kilobytes of text, translations included.
constexpr qint64 kMaxEntryBytes = 1024 * 1024;

// The keys of an entry's name in the user's language for messages, best
// first: Name[lang_COUNTRY@MODIFIER], Name[lang_COUNTRY], Name[lang@MODIFIER],
// Name[lang], as desktop menus pick them. QLocale's default follows the
// program's own interface language instead, which may be another.
QStringList localizedNameKeys()
{
    // The first variable that is not empty decides, in the POSIX order of precedence. With none
    // set there are no localized keys and the plain Name is used.
    QString value;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = QString::fromLocal8Bit(qgetenv(variable));
        if (!value.isEmpty())
            break;
    }
    if (value.isEmpty())
        return {};
    // For "sr_RS.UTF-8@latin" the modifier is "latin", the locale "sr_RS" and the language "sr",
    // which gives Name[sr_RS@latin], Name[sr_RS], Name[sr@latin] and Name[sr], in that order.
    const QString modifier = value.section(QLatin1Char('@'), 1);
    const QString locale = value.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0); // de_DE
    const QString language = locale.section(QLatin1Char('_'), 0, 0);                              // de
    QStringList names;
    // Without a country both strings are equal, and adding the locale too would list the same keys
    // twice.
    if (locale != language) {
        if (!modifier.isEmpty())
            names << locale + QLatin1Char('@') + modifier;
        names << locale;
    }
    if (!modifier.isEmpty())
        names << language + QLatin1Char('@') + modifier;
    names << language;
    QStringList keys;
    for (const QString& name : names)
        keys << QStringLiteral("Name[%1]").arg(name);
    return keys;
}

// The escapes of a desktop-entry string value: \s \n \t \r \\ (and \; in lists).
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.toLatin1()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        case ';':
            out += QLatin1Char(';');
            break;
        // An unknown escape keeps its backslash, so no character of the value is lost.
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

// Splits at unescaped semicolons and unescapes each item afterwards. The value "a\;b;c;" gives
// "a;b" and "c": the closing semicolon adds no item, and empty items between two semicolons are
// removed.
QStringList splitList(const QString& value)
{
    QStringList items;
    QString current;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char(';')) {
            current += QLatin1Char(';');
            ++i;
        } else if (c == QLatin1Char(';')) {
            items << unescapeValue(current).trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        items << unescapeValue(current).trimmed();
    items.removeAll(QString());
    return items;
}

bool isFileCode(QChar code)
{
    return code == QLatin1Char('f') || code == QLatin1Char('u');
}

bool isListCode(const QString& argument)
{
    return argument == QLatin1String("%F") || argument == QLatin1String("%U");
}

// Field codes of one argument, checked: false for an unknown code, a list
// code inside a longer argument, or a lone '%' at the end.
bool checkFieldCodes(const QString& argument, bool* takesOneFile)
{
    // A list code counts only as a whole argument and leaves the flag untouched. The flag is only
    // ever set to true, so a caller must initialise it and can gather the answer over several
    // arguments.
    if (isListCode(argument))
        return true;
    for (int i = 0; i < argument.size(); ++i) {
        if (argument.at(i) != QLatin1Char('%'))
            continue;
        // Stepping onto the code here also keeps the second character of "%%" from being read as
        // the start of another code.
        if (++i >= argument.size())
            return false;
        const QChar code = argument.at(i);
        if (isFileCode(code))
            *takesOneFile = true;
        else if (!QStringLiteral("%icdDnNvmk").contains(code))
            return false;
    }
    return true;
}

QString fileArgument(const QString& file, bool asUrl)
{
    return asUrl ? QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)
                 : file;
}

QString resolveProgram(const QString& program)
{
    if (program.isEmpty())
        return QString();
    // A name with a slash is accepted only as an absolute path to an executable file. A relative
    // one such as "bin/tool" counts as not found, since its meaning would depend on the current
    // folder. Bare names are looked up in PATH.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath()
                                                                         : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// The XDG rules make a relative folder in these variables count as unset:
// it would read entries from wherever the program was started.
QString dataHome()
{
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList dataDirs()
{
    QStringList dirs;
    // An unset variable splits into one empty string, which is not absolute, so the two standard
    // folders below apply.
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'))) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    if (dirs.isEmpty())
        dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return dirs;
}

} // namespace

// Splits at blanks outside double quotes, then checks the field codes. The value must have had its
// string escapes resolved already, because quoting has its own layer: the file text "\\$HOME" in
// quotes becomes "\$HOME" after the first step and $HOME here. On failure the output list is left
// unchanged.
bool CDesktopEntry::splitExec(const QString& exec, QStringList* arguments)
{
    QStringList out;
    // Which arguments were quoted in whole or in part.
    QVector<bool> wasQuoted;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    bool currentQuoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Closing a quote does not end the argument, so quoted and bare pieces join:
                // --name="My App" becomes the single argument --name=My App and is marked as
                // quoted.
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            currentQuoted = true;
            // Set at the opening quote so that an empty pair of quotes still counts as an
            // argument.
            inArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument) {
                out << current;
                wasQuoted << currentQuoted;
            }
            current.clear();
            inArgument = false;
            currentQuoted = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return false;
    if (inArgument) {
        out << current;
        wasQuoted << currentQuoted;
    }
    // The program name is looked up as it stands and never expanded, so it may be neither empty
    // nor contain a percent sign.
    if (out.isEmpty() || out.first().isEmpty() || out.first().contains(QLatin1Char('%')))
        return false;
    for (int i = 0; i < out.size(); ++i) {
        bool takesFiles = false;
        if (!checkFieldCodes(out.at(i), &takesFiles))
            return false;
        // A quoted argument is often a shell's script ("sh -c \"ed %f\""),
        // where a file's name would be read as commands. Entries may not put
        // field codes in quotes; one that is nothing but a code stays a name.
        if (takesFiles && wasQuoted.at(i) && out.at(i).size() > 2)
            return false;
    }
    if (arguments)
        *arguments = out;
    return true;
}

CDesktopEntry CDesktopEntry::fromFile(const QString& path)
{
    CDesktopEntry entry;
    const QFileInfo info(path);
    entry.m_filePath = info.absoluteFilePath();
    // Opening a pipe would wait for a writer, and a huge file would be read
    // whole, both on the GUI thread: neither is an entry.
    if (info.exists() && (!info.isFile() || info.size() > kMaxEntryBytes)) {
        ORVO_LOG('W', "Desktop entry " << entry.m_filePath << " ignored: not a regular file of at most "
                                       << kMaxEntryBytes << " bytes");
        return entry;
    }
    QFile file(path);
    // An unreadable or missing file gives an invalid entry that still knows its path.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    const QStringList nameKeys = localizedNameKeys();
    QVector<QString> localizedNames(nameKeys.size()); // by rank
    QString type, name;
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those for additional actions, can have their own Name and Exec
            // keys, which must not overwrite the main ones.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // Only the first equals sign separates key and value, so Exec=env A=1 tool keeps "env A=1
        // tool". A line starting with the sign has no key and is skipped.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Name"))
            name = unescapeValue(value);
        else if (nameKeys.contains(key))
            localizedNames[nameKeys.indexOf(key)] = unescapeValue(value);
        else if (key == QLatin1String("Icon"))
            entry.m_icon = unescapeValue(value);
        else if (key == QLatin1String("Exec"))
            entry.m_exec = unescapeValue(value);
        else if (key == QLatin1String("TryExec"))
            entry.m_tryExec = unescapeValue(value);
        else if (key == QLatin1String("Path"))
            entry.m_workingDirectory = unescapeValue(value);
        else if (key == QLatin1String("MimeType"))
            entry.m_mimeTypes = splitList(value);
        else if (key == QLatin1String("Hidden"))
            entry.m_hidden = value == QLatin1String("true");
    }
    const auto best = std::find_if(localizedNames.cbegin(), localizedNames.cend(),
                                   [](const QString& localized) { return !localized.isEmpty(); });
    entry.m_name = best != localizedNames.cend() ? *best : name;
    // The Exec line is split last and only for an application with a name. An entry that fails an
    // earlier test therefore has no stored arguments, and its program() is empty.
    entry.m_valid = type == QLatin1String("Application") && !entry.m_name.isEmpty() &&
                    splitExec(entry.m_exec, &entry.m_execArguments);
    return entry;
}

QStringList CDesktopEntry::applicationFolders()
{
    const QStringList folders = QStringList{dataHome()} + dataDirs();
    QStringList result;
    for (const QString& folder : qAsConst(folders)) {
        // Cleaning the path makes "/usr/share/" and "/usr/share" equal, so a folder listed twice
        // is scanned once.
        const QString applications = QDir::cleanPath(folder + QStringLiteral("/applications"));
        if (!result.contains(applications))
            result << applications;
    }
    return result;
}

QList<CDesktopEntry> CDesktopEntry::installedEntries()
{
    QMap<QString, CDesktopEntry> byId;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
        const QDir root(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id is the path below the folder with slashes turned into dashes:
            // "kde/foo.desktop" becomes "kde-foo.desktop". Entries in different folders are
            // matched by it.
            QString id = root.relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            // An entry of an earlier folder hides the later ones, also when it is itself hidden.
            seen.insert(id);
            // An invalid entry is left out as well, yet its id stays taken, so a later folder
            // cannot supply a replacement.
            const CDesktopEntry entry = fromFile(path);
            if (entry.isValid() && !entry.isHidden())
                byId.insert(id, entry);
        }
    }
    return byId.values();
}

QString CDesktopEntry::program() const
{
    return m_execArguments.isEmpty() ? QString() : resolveProgram(m_execArguments.first());
}

bool CDesktopEntry::isInstalled() const
{
    if (!m_valid || program().isEmpty())
        return false;
    // TryExec is an additional condition; an entry without one depends on its Exec program alone.
    return m_tryExec.isEmpty() || !resolveProgram(m_tryExec).isEmpty();
}

// Expands the field codes separately for each set of files. With "view %f" and the files a.png and
// b.png the result is two commands, "view a.png" and "view b.png"; with "view %F" it is one
// command holding both. Without files there is still one command, so the application can be
// started on its own.
QList<QStringList> CDesktopEntry::commandsForFiles(const QStringList& files) const
{
    QStringList arguments;
    if (!m_valid || !splitExec(m_exec, &arguments))
        return {};
    bool takesOneFile = false;
    bool takesList = false;
    for (const QString& argument : qAsConst(arguments)) {
        // The result can be ignored because splitExec() has already rejected malformed codes; only
        // the flag is wanted here.
        checkFieldCodes(argument, &takesOneFile);
        takesList = takesList || isListCode(argument);
    }
    // One start per file when the line takes a single file.
    QList<QStringList> fileSets;
    if (takesOneFile && !takesList && files.size() > 1) {
        for (const QString& file : files)
            fileSets << QStringList{file};
    } else {
        fileSets << files;
    }

    QList<QStringList> commands;
    for (const QStringList& set : qAsConst(fileSets)) {
        QStringList command;
        for (const QString& argument : qAsConst(arguments)) {
            if (isListCode(argument)) {
                for (const QString& file : set)
                    command << fileArgument(file, argument == QLatin1String("%U"));
                continue;
            }
            // This code stands for two arguments, so it is handled before the text expansion, and
            // it vanishes when the entry has no icon.
            if (argument == QLatin1String("%i")) {
                if (!m_icon.isEmpty())
                    command << QStringLiteral("--icon") << m_icon;
                continue;
            }
            QString expanded;
            bool onlyCodes = true;
            for (int i = 0; i < argument.size(); ++i) {
                const QChar c = argument.at(i);
                if (c != QLatin1Char('%') || i + 1 >= argument.size()) {
                    expanded += c;
                    onlyCodes = false;
                    continue;
                }
                const QChar code = argument.at(++i);
                if (code == QLatin1Char('%')) {
                    expanded += QLatin1Char('%');
                    onlyCodes = false;
                } else if (isFileCode(code)) {
                    if (!set.isEmpty())
                        expanded += fileArgument(set.first(), code == QLatin1Char('u'));
                } else if (code == QLatin1Char('c')) {
                    expanded += m_name;
                } else if (code == QLatin1Char('k')) {
                    // The remaining accepted codes match no branch and expand to nothing.
                    expanded += m_filePath;
                }
            }
            // An argument made only of codes that came out empty is dropped: "%f" without a file
            // adds no empty argument, whereas "--file=%f" stays as "--file=".
            if (!expanded.isEmpty() || !onlyCodes)
                command << expanded;
        }
        if (!takesOneFile && !takesList)
            command << set;
        commands << command;
    }
    return commands;
}

// Resolves the program once for all commands and reports why a start is impossible. When there are
// several commands, a failed one does not stop the rest, but the result is then false although
// some may be running.
bool CDesktopEntry::launch(const QStringList& files) const
{
    if (!m_valid) {
        ORVO_LOG('E', "Cannot start "
                          << m_filePath
                          << ": not an application entry with a name and a well-formed Exec line");
        return false;
    }
    const QString executable = program();
    if (executable.isEmpty()) {
        ORVO_LOG('E',
                 "Cannot start " << m_filePath << ": its program is not installed (Exec=" << m_exec << ")");
        return false;
    }
    const QList<QStringList> commands = commandsForFiles(files);
    if (commands.isEmpty())
        return false;
    bool started = true;
    // The first element is the program as written in the Exec line; it is cut off because the
    // resolved path takes its place.
    for (const QStringList& command : commands) {
        // Programs run through a compatibility layer often need their own folder.
        if (!QProcess::startDetached(executable, command.mid(1), m_workingDirectory)) {
            ORVO_LOG('E', "Cannot start " << executable << " from " << m_filePath);
            started = false;
        }
    }
    return started;
}

QString applicationsFolder()
{
    return QStringLiteral("/usr/bin");
}

QString executableFileFilter()
{
    return QStringLiteral("*");
}

QString getApplicationName(const QString& applicationPath)
{
    const QFileInfo info(applicationPath);
    if (info.suffix() == QLatin1String("desktop")) {
        const CDesktopEntry entry = CDesktopEntry::fromFile(applicationPath);
        // An invalid entry falls through and usually ends up shown under its file name.
        if (entry.isValid())
            return entry.name();
    }
    // Comparing canonical paths lets a symbolic link match the program it points to. The path is
    // empty for a missing file, which skips the scan of all installed entries. If several entries
    // run the same program, the first in id order gives the name.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        for (const CDesktopEntry& entry : CDesktopEntry::installedEntries()) {
            const QString program = entry.program();
            if (!program.isEmpty() && QFileInfo(program).canonicalFilePath() == canonical)
                return entry.name();
        }
    }
    return info.fileName();
}

// An entry file goes through launch() with its field codes and working folder. A plain executable
// gets the files unchanged as its arguments, so relative names depend on the current folder, which
// the new process inherits. A true result means the process was started, not that it opened the
// files.
bool openFilesInApplication(const QString& applicationPath, const QStringList& files)
{
    if (applicationPath.isEmpty())
        return false;
    const QFileInfo info(applicationPath);
    if (info.suffix() == QLatin1String("desktop")) {
        return CDesktopEntry::fromFile(applicationPath).launch(files);
    }
    if (!info.isFile() || !info.isExecutable()) {
        ORVO_LOG('E', "Cannot start " << applicationPath
                                      << (info.exists() ? ": not an executable file" : ": no such file"));
        return false;
    }
    return QProcess::startDetached(info.absoluteFilePath(), files);
}

} // namespace ORVO_Lumetrav1
