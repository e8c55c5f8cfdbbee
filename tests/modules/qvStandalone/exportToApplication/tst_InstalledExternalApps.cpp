/*
 * Checks how installed image programs are found through freedesktop desktop entries and how files
 * are handed to them. Tests write small entry files into a temporary home and system data folder,
 * which initTestCase puts into the XDG environment variables, and then ask
 * findInstalledExternalApps, CDesktopEntry or openFilesInApplication about them. Detection tests
 * share those two folders, so they clear them before writing their own entries, while the parsing
 * tests read a single file from a temporary folder of their own. Launch tests start a real
 * recorder program or look for the reason of a failed start in the log.
 */
#include "modules/qvStandalone/exportToApplication/InstalledExternalApps.h"

#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/DesktopEntry.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

using ORVO_Lumetrav1::CDesktopEntry;

namespace {
// Missing parent folders are created first, so callers can name entries in subfolders directly. A
// failed QVERIFY returns from this helper only: the failure is recorded, but the calling test runs
// on. The file is closed, and its text flushed, when it goes out of scope.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// All four values go in through one arg() call, which substitutes in a single pass, so percent
// signs inside exec are not taken for further placeholders. The extra text gets its own line in
// the main group, for example Hidden=true.
QByteArray entry(const QString& name, const QString& exec, const QString& mime, const QString& extra = {})
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3\n%4\n")
        .arg(name, exec, mime, extra)
        .toUtf8();
}

// Only the entries the test wrote: the system's own folder stays in the search path, for its
// MIME database.
QString g_tempRoot;

// Here executablePath holds the path of the desktop entry, not of the program it starts, which is
// why the temporary root works as a filter. The order of the search result is kept, as
// userEntryHidesSystemEntry compares it.
QStringList names(const QList<InstalledAppInfo>& apps)
{
    QStringList list;
    for (const InstalledAppInfo& app : apps)
        if (app.executablePath.startsWith(g_tempRoot))
            list << app.displayName;
    return list;
}
} // namespace

/// Host applications found among the desktop entries of a private XDG data folder.
class tst_InstalledExternalApps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Both paths are built from m_root, so they must stay declared after it: members are
    // initialized in order of declaration.
    QString m_homePath = m_root.filePath("home");
    QString m_systemPath = m_root.filePath("system");
    QString m_recorder;

    // The result ends in a slash, so callers append the entry's file name directly.
    QString applications(const QString& dir) const { return dir + QStringLiteral("/applications/"); }

    // Removes just the applications folders. The bin folder beside them under the home path has to
    // survive, since initTestCase fills it once for all rows.
    void clearEntries()
    {
        QDir(applications(m_homePath)).removeRecursively();
        QDir(applications(m_systemPath)).removeRecursively();
    }

private slots:
    // Qt Test runs this once before the other tests. A failure here skips them, as they rely on
    // the environment and on the files made below.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The closing slash keeps a sibling folder whose name merely begins with the same
        // characters from matching the prefix test.
        g_tempRoot = m_root.path() + "/";
        qputenv("XDG_DATA_HOME", m_homePath.toUtf8());
        qputenv("XDG_DATA_DIRS", (m_systemPath + ":/usr/local/share:/usr/share").toUtf8());
        m_recorder = LumTest::binaryDir() + QStringLiteral("/argsRecorder");
        QVERIFY2(QFileInfo(m_recorder).isExecutable(), qPrintable(m_recorder));
        // This program's own entry is never offered: a copy of a program under its name.
        QVERIFY(QDir().mkpath(m_homePath + "/bin"));
        // The link leads to the recorder, which can be run, so an entry naming it cannot be
        // refused for a missing or unusable program.
        QVERIFY(QFile::link(m_recorder, m_homePath + "/bin/Lumetrav1"));
        // A file that cannot be run.
        writeFile(m_homePath + "/bin/plain", "#!/bin/sh\n");
    }

    // Each refused row differs from an acceptable entry in one point, so a wrong result shows
    // which check failed. The markers @OWN@ and @HOME@ stand for paths that detection() fills in.
    void detection_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("listed");
        const QString program = LumTest::binaryDir() + QStringLiteral("/argsRecorder");
        QTest::newRow("raw editor") << "image/x-canon-cr2;image/x-nikon-nef;" << program + " out %F"
                                    << "" << true;
        QTest::newRow("camera raw parent") << "image/x-dcraw;" << program + " %F"
                                           << "" << true;
        QTest::newRow("dng editor") << "image/x-adobe-dng;" << program + " %U"
                                    << "" << true;
        // JPEG is what counts here: the "no matching type" row offers PNG beside plain text and is
        // not listed.
        QTest::newRow("image viewer") << "image/png;image/jpeg;" << program + " %f"
                                      << "" << true;
        // A bare program name is looked up in PATH. The missing file code is no obstacle either,
        // because files are then appended to the command.
        QTest::newRow("program in PATH") << "image/jpeg;"
                                         << "sh -c true"
                                         << "" << true;
        QTest::newRow("no matching type") << "text/plain;image/png;" << program + " %F"
                                          << "" << false;
        QTest::newRow("broken Exec quote") << "image/jpeg;"
                                           << "\"" + program + " %F"
                                           << "" << false;
        QTest::newRow("broken Exec code") << "image/jpeg;" << program + " %q"
                                          << "" << false;
        // %F may become several arguments, so it has to stand alone. The single-file code %f is
        // accepted in the same position, as the "file inside argument" row of execExpansion_data
        // shows.
        QTest::newRow("list code inside argument") << "image/jpeg;" << program + " --files=%F"
                                                   << "" << false;
        QTest::newRow("program missing") << "image/jpeg;"
                                         << "/nonexistent/editor %F"
                                         << "" << false;
        // The file exists, but writeFile creates it without execute permission.
        QTest::newRow("program not executable") << "image/jpeg;"
                                                << "@HOME@/bin/plain %F"
                                                << "" << false;
        // The program in Exec is present, yet a TryExec that cannot be found is enough to leave
        // the entry out.
        QTest::newRow("TryExec missing") << "image/jpeg;" << program + " %F"
                                         << "TryExec=/nonexistent/x" << false;
        QTest::newRow("hidden") << "image/jpeg;" << program + " %F"
                                << "Hidden=true" << false;
        QTest::newRow("our own program") << "image/x-dcraw;"
                                         << "@OWN@ %F"
                                         << "" << false;
    }

    void detection()
    {
        QFETCH(QString, mime);
        QFETCH(QString, exec);
        QFETCH(QString, extra);
        QFETCH(bool, listed);
        // The fetched value is a copy, so replacing the markers does not alter the row's data.
        exec.replace("@OWN@", m_homePath + "/bin/Lumetrav1");
        exec.replace("@HOME@", m_homePath);
        clearEntries();
        writeFile(applications(m_systemPath) + "editor.desktop", entry("Some Editor", exec, mime, extra));
        QList<InstalledAppInfo> apps = findInstalledExternalApps();
        // The whole list is compared, so an entry listed twice would fail as well.
        QCOMPARE(names(apps), listed ? QStringList{"Some Editor"} : QStringList{});
        // Applications of the machine itself, found through /usr/local/share and /usr/share, are
        // dropped so that first() is the test's own entry. For a listed row the comparison above
        // has already returned if that entry was absent, so the list is not empty there.
        apps.erase(std::remove_if(apps.begin(), apps.end(),
                                  [](const InstalledAppInfo& app) {
                                      return !app.executablePath.startsWith(g_tempRoot);
                                  }),
                   apps.end());
        if (listed)
            QCOMPARE(apps.first().executablePath, applications(m_systemPath) + "editor.desktop");
    }

    // The XDG rules make relative folders count as unset: they would read
    // entries from wherever the program was started.
    void relativeDataFoldersAreIgnored()
    {
        const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
        // A failing QCOMPARE returns from the test at once. The guard still writes the old values
        // back, without which the later tests would search the wrong folders.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", home);
            qputenv("XDG_DATA_DIRS", dirs);
        });
        qputenv("XDG_DATA_HOME", "share");
        // Of the four parts, "local/share" and "more" are relative and the one between the two
        // colons is empty, so only /usr/share remains. The relative home folder gives way to the
        // default .local/share under the user's home, which comes first.
        qputenv("XDG_DATA_DIRS", "local/share:/usr/share::more");
        QCOMPARE(CDesktopEntry::applicationFolders(),
                 (QStringList{QDir::homePath() + "/.local/share/applications", "/usr/share/applications"}));
    }

    void userEntryHidesSystemEntry()
    {
        clearEntries();
        const QString exec = m_recorder + " %F";
        writeFile(applications(m_systemPath) + "viewer.desktop", entry("Viewer", exec, "image/jpeg;"));
        // An entry's id is its path below the applications folder with slashes turned into dashes,
        // so this one is kde-editor.desktop.
        writeFile(applications(m_systemPath) + "kde/editor.desktop",
                  entry("Zed Editor", exec, "image/x-adobe-dng;"));
        writeFile(applications(m_systemPath) + "alpha.desktop",
                  entry("alpha raw", exec, "image/x-sony-arw;"));
        // Sorting is by name without regard to case. Plain character order would put "alpha raw"
        // last, since lower-case letters follow upper-case ones.
        QCOMPARE(names(findInstalledExternalApps()), (QStringList{"alpha raw", "Viewer", "Zed Editor"}));
        // The user's own entry of the same id wins, here hiding the system's.
        writeFile(applications(m_homePath) + "viewer.desktop",
                  entry("Viewer", exec, "image/jpeg;", "Hidden=true"));
        // This has the id of the system's kde/editor.desktop although it lies in no subfolder, so
        // "My Editor" takes the place of "Zed Editor".
        writeFile(applications(m_homePath) + "kde-editor.desktop",
                  entry("My Editor", exec, "image/x-adobe-dng;"));
        QCOMPARE(names(findInstalledExternalApps()), (QStringList{"alpha raw", "My Editor"}));
    }

    // The expected value is a list of commands, each the program followed by its arguments. An
    // empty list means the Exec line cannot be used at all.
    void execExpansion_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<QStringList>>("commands");
        const QStringList two{"/p/a b.dng", "/p/c.jpg"};
        QTest::newRow("list") << "app %F" << two << QList<QStringList>{{"app", "/p/a b.dng", "/p/c.jpg"}};
        // The same files as URLs: the space in "a b.dng" becomes %20, and each URL is an argument
        // of its own.
        QTest::newRow("urls") << "app --open %U" << two
                              << QList<QStringList>{
                                     {"app", "--open", "file:///p/a%20b.dng", "file:///p/c.jpg"}};
        // %f takes a single file, so two files give two commands and the program is started twice.
        QTest::newRow("one file per start")
            << "app -x %f" << two
            << QList<QStringList>{{"app", "-x", "/p/a b.dng"}, {"app", "-x", "/p/c.jpg"}};
        QTest::newRow("file inside argument")
            << "app --in=%f" << QStringList{"/p/c.jpg"} << QList<QStringList>{{"app", "--in=/p/c.jpg"}};
        QTest::newRow("no file code appends")
            << "app --new" << two << QList<QStringList>{{"app", "--new", "/p/a b.dng", "/p/c.jpg"}};
        // Without the C++ escapes the second argument reads "say \"hi\" \$HOME". Inside quotes a
        // backslash keeps the next character literal, so the quotes stay and $HOME is not
        // expanded. The doubled percent sign gives one.
        QTest::newRow("quoted with escapes")
            << "\"/opt/my app/run\" \"say \\\"hi\\\" \\$HOME\" 100%% %F" << QStringList{"/x"}
            << QList<QStringList>{{"/opt/my app/run", "say \"hi\" $HOME", "100%", "/x"}};
        // No shell is involved: single quotes, backticks and $(y) have no meaning and reach the
        // program unchanged, as does the semicolon in the file name.
        QTest::newRow("shell text stays one argument")
            << "app ';rm' `x` $(y) %F" << QStringList{"/x;y"}
            << QList<QStringList>{{"app", "';rm'", "`x`", "$(y)", "/x;y"}};
        // %i turns into two arguments, --icon and the entry's Icon value, %c into its name, and
        // the deprecated %d into nothing.
        QTest::newRow("name, icon and deprecated codes")
            << "app %i %c %d %F" << QStringList{"/x"}
            << QList<QStringList>{{"app", "--icon", "ed-icon", "Ed", "/x"}};
        QTest::newRow("quoted code alone")
            << "app \"%f\"" << QStringList{"/p/c.jpg"} << QList<QStringList>{{"app", "/p/c.jpg"}};
        // The file name would become part of a script that sh then runs, so $(touch x) in it would
        // be executed. Such an entry gives no command, whereas a quoted code that is the whole
        // argument, as in the row above, is accepted.
        QTest::newRow("file code in a quoted script")
            << "sh -c \"ed %f\"" << QStringList{"/p/a$(touch x).jpg"} << QList<QStringList>{};
        QTest::newRow("url code in part of a quoted argument")
            << "app --in=\"%u\"" << QStringList{"/p/c.jpg"} << QList<QStringList>{};
        // %c inserts the entry's own name, not a file name, so it may stand inside quotes.
        QTest::newRow("other codes in quotes")
            << "app \"--name=%c\" %F" << QStringList{"/x"} << QList<QStringList>{{"app", "--name=Ed", "/x"}};
        QTest::newRow("unclosed quote") << "app \"%F" << two << QList<QStringList>{};
        QTest::newRow("unknown code") << "app %z" << two << QList<QStringList>{};
        QTest::newRow("empty") << "" << two << QList<QStringList>{};
    }

    // The text is written out here instead of through entry(), because the %i row needs an Icon
    // key. The programs named in Exec need not exist: expansion does not look them up.
    void execExpansion()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, files);
        QFETCH(QList<QStringList>, commands);
        QTemporaryDir dir;
        const QString path = dir.filePath("e.desktop");
        writeFile(path, QStringLiteral("[Desktop Entry]\nType=Application\nName=Ed\nIcon=ed-icon\nExec=%1\n")
                            .arg(exec)
                            .toUtf8());
        QCOMPARE(CDesktopEntry::fromFile(path).commandsForFiles(files), commands);
    }

    // What an entry file gives: the name in the user's language, and only
    // the main group's keys, not those of its actions.
    void readsTheMainGroup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<QStringList>("mimeTypes");
        // Rows add their lines at the end of this text, where they still belong to the main group.
        const QString main = QStringLiteral("[Desktop Entry]\nType=Application\nExec=app %F\nName=Editor\n"
                                            "MimeType=image/jpeg;\n");
        const QList<QStringList> app{{"app", "/x"}};
        const QStringList jpeg{"image/jpeg"};
        QTest::newRow("country name first")
            << "de_DE" << main + "Name[de]=Bearbeiter\nName[de_DE]=Bildbearbeiter\n"
            << "Bildbearbeiter" << app << jpeg;
        // The same names in reverse order: the closer match has to win, not the first or last one
        // read.
        QTest::newRow("country name first, written before")
            << "de_DE" << main + "Name[de_DE]=Bildbearbeiter\nName[de]=Bearbeiter\n"
            << "Bildbearbeiter" << app << jpeg;
        // A name for another country, de_DE, is not used for Austria. The plain language name is
        // the fallback.
        QTest::newRow("then the language")
            << "de_AT" << main + "Name[de_DE]=Bildbearbeiter\nName[de]=Bearbeiter\n"
            << "Bearbeiter" << app << jpeg;
        QTest::newRow("other languages ignored") << "fr_FR" << main + "Name[de]=Bearbeiter\n"
                                                 << "Editor" << app << jpeg;
        const QString serbian = main + "Name[sr]=Уредник\nName[sr@latin]=Urednik\n";
        // With no name for sr_RS, the choice is between sr@latin and sr, and the one with the
        // matching modifier goes first. In the next row the locale has no modifier, so sr@latin is
        // passed over.
        QTest::newRow("the language with its script") << "sr_RS@latin" << serbian << "Urednik" << app << jpeg;
        QTest::newRow("the language without a script") << "sr_RS" << serbian << "Уредник" << app << jpeg;
        QTest::newRow("the country with its script first")
            << "sr_RS@latin" << serbian + "Name[sr_RS@latin]=Urednik RS\nName[sr_RS]=Уредник RS\n"
            << "Urednik RS" << app << jpeg;
        QTest::newRow("action group keys ignored")
            << "en_US"
            << main + "Actions=new;\n\n[Desktop Action new]\nName=New Window\nExec=other --new\n"
                      "MimeType=text/plain;\n"
            << "Editor" << app << jpeg;
        QTest::newRow("group before the main one ignored")
            << "en_US"
            << "[Other Group]\nName=Other\nExec=other\n" + main << "Editor" << app << jpeg;
        // Without an Icon key %i leaves nothing behind, not even an empty argument, so the command
        // is the same as for "app %F".
        QTest::newRow("icon code without an icon")
            << "en_US"
            << "[Desktop Entry]\nType=Application\nExec=app %i %F\nName=Editor\n"
            << "Editor" << app << QStringList();
        // In the file, \s stands for a space and \; for a semicolon that does not end a list item.
        // The blank before the second type is trimmed, and the empty item from the doubled
        // semicolon is dropped.
        QTest::newRow("escapes") << "en_US"
                                 << "[Desktop Entry]\nType=Application\nExec=app %F\nName=My\\sEditor\n"
                                    "MimeType=image/jpeg; image/x\\;odd;;\n"
                                 << "My Editor" << app << QStringList{"image/jpeg", "image/x;odd"};
    }

    void readsTheMainGroup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("e.desktop");
        writeFile(path, text.toUtf8());
        // Names follow the user's language for messages, as menus show them,
        // whatever language the program's own texts are in.
        const QByteArray all = qgetenv("LC_ALL"), messages = qgetenv("LC_MESSAGES");
        // QTEST returns on a mismatch, so the saved values are written back by a guard and not by
        // lines at the end.
        const auto restore = qScopeGuard([&] {
            qputenv("LC_ALL", all);
            qputenv("LC_MESSAGES", messages);
        });
        // LC_ALL takes precedence over LC_MESSAGES and would hide the value set below.
        qunsetenv("LC_ALL");
        const int modifier = locale.indexOf(QLatin1Char('@'));
        // The encoding belongs before the modifier: sr_RS@latin becomes sr_RS.UTF-8@latin, and
        // de_DE, which has none, becomes de_DE.UTF-8.
        qputenv("LC_MESSAGES", locale.insert(modifier < 0 ? locale.size() : modifier, ".UTF-8").toUtf8());
        const QLocale before;
        // The program's own language is set to English while the environment names another, so a
        // name taken from the default QLocale would fail the German and Serbian rows.
        QLocale::setDefault(QLocale(QLocale::English));
        const CDesktopEntry entry = CDesktopEntry::fromFile(path);
        // Put back before the checks, since a failing one leaves the function.
        QLocale::setDefault(before);
        QTEST(entry.name(), "name");
        QTEST(entry.commandsForFiles({"/x"}), "commands");
        QTEST(entry.mimeTypes(), "mimeTypes");
    }

    // Only a small regular file is read as an entry: a pipe under an entry's
    // name would block the window until something writes to it, and a huge
    // file would be read whole.
    void onlySmallFilesAreRead_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("larger than a megabyte") << false;
    }

    void onlySmallFilesAreRead()
    {
        QFETCH(bool, pipe);
        QTemporaryDir dir;
        const QString path = dir.filePath("e.desktop");
        if (pipe) {
            // Opening a pipe for reading blocks until some process opens it for writing, and here
            // nothing does.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else {
            // Ten bytes per line times 112,640 lines gives 1,126,400 bytes, just above the
            // 1,048,576 of a megabyte. The padding is made of comment lines and the entry is
            // otherwise complete, so its size is what gets it refused.
            const QByteArray comments = QByteArray("# padding\n").repeated(110 * 1024);
            writeFile(path, entry("Editor", "app %F", "image/jpeg;").replace("Exec=", comments + "Exec="));
        }
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        CDesktopEntry read;
        // Reading happens on a second thread so that a blocked open cannot hang the test program.
        // The thread writes to the local variable read, which may be looked at only after wait()
        // has seen it finish.
        QThread* reader = QThread::create([&] { read = CDesktopEntry::fromFile(path); });
        reader->start();
        const bool done = reader->wait(5000);
        if (!done) {
            // Ends the blocked open: a writer that goes away at once.
            QFile writer(path);
            // Opening the write end releases the reader's open, and closing it gives the reader
            // end of file. The thread must have ended before it is deleted and before the locals
            // it refers to go away.
            writer.open(QIODevice::WriteOnly);
            writer.close();
            reader->wait();
        }
        delete reader;
        // Checked only after the clean-up, because a failure returns at once.
        QVERIFY2(done, "reading the entry blocked");
        QVERIFY(!read.isValid());
        QVERIFY(LumTest::logShows(log, QStringLiteral("ignored: not a regular file")));
    }

    void launchesWithArgumentList()
    {
        clearEntries();
        QTemporaryDir dir;
        const QString record = dir.filePath("args.txt");
        const QString desktop = applications(m_homePath) + "recorder.desktop";
        // Both paths are quoted in case they contain spaces. The recorder takes its first argument
        // as the file to write and puts the remaining arguments there, one per line.
        writeFile(desktop, entry("Recorder", QStringLiteral("\"%1\" \"%2\" %F").arg(m_recorder, record),
                                 "image/jpeg;"));
        // A shell in between would split the first name at its space and run the command in the
        // second. The recorded arguments must equal these names exactly.
        const QStringList files{dir.filePath("a b.jpg"), dir.filePath("$(touch pwned).dng")};
        QVERIFY(ORVO_Lumetrav1::openFilesInApplication(desktop, files));
        // The launch does not wait for the program, so the record is polled for.
        QTRY_VERIFY(QFileInfo::exists(record));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts), files);
        QVERIFY(!QFileInfo::exists(dir.filePath("pwned")));
        QCOMPARE(ORVO_Lumetrav1::getApplicationName(desktop), QStringLiteral("Recorder"));
        // Given a program instead of an entry, the name comes from the entry that starts it. Where
        // there is none, as in the next check, the file name itself is used.
        QCOMPARE(ORVO_Lumetrav1::getApplicationName(m_recorder), QStringLiteral("Recorder"));
        QCOMPARE(ORVO_Lumetrav1::getApplicationName("/usr/bin/nothing-like-this"),
                 QStringLiteral("nothing-like-this"));
        QVERIFY(!ORVO_Lumetrav1::openFilesInApplication(dir.filePath("missing"), files));
        QVERIFY(!ORVO_Lumetrav1::openFilesInApplication(QString(), files));

        // The program runs in the folder its entry names: its relative
        // record lands there.
        QTemporaryDir folder;
        // Overwrites the earlier entry. The record name is now relative, so where it appears shows
        // the folder the program was started in.
        writeFile(desktop, entry("Recorder", QStringLiteral("\"%1\" relative.txt %F").arg(m_recorder),
                                 "image/jpeg;", QStringLiteral("Path=%1").arg(folder.path())));
        QVERIFY(ORVO_Lumetrav1::openFilesInApplication(desktop, files));
        QTRY_VERIFY(QFileInfo::exists(folder.filePath("relative.txt")));
    }

    // A failed start is told in the log only, with its reason.
    void failedLaunchNamesItsReason_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Empty content tells the test not to create the file at all.
        QTest::newRow("missing") << "missing" << QByteArray() << "no such file";
        QTest::newRow("not executable") << "plain" << QByteArray("#!/bin/sh\n") << "not an executable file";
        QTest::newRow("entry without Exec")
            << "noexec.desktop" << QByteArray("[Desktop Entry]\nType=Application\nName=None\n")
            << "not an application entry";
        // The entry itself is well formed, so the reason is the absent program. The next row has
        // an unclosed quote and gets the same reason as an entry without Exec.
        QTest::newRow("program not installed")
            << "gone.desktop" << entry("Gone", "/nonexistent/editor %F", "image/jpeg;")
            << "its program is not installed";
        QTest::newRow("malformed Exec")
            << "broken.desktop" << entry("Broken", "\"/usr/bin/env %F", "image/jpeg;")
            << "not an application entry";
    }
    void failedLaunchNamesItsReason()
    {
        QFETCH(QString, application);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(application);
        if (!content.isEmpty())
            writeFile(path, content);
        LumTest::AppLogReader log;
        // The log reader has to be started before the launch whose message it is to catch.
        QVERIFY(log.start());
        QVERIFY(!ORVO_Lumetrav1::openFilesInApplication(path, {dir.filePath("a.jpg")}));
        const QString logged = log.take().join(QLatin1Char('\n'));
        // Path and reason are matched together, as in "E Cannot start /tmp/x/missing: no such
        // file", so a message about another file does not count. Text before or after it on the
        // line is allowed.
        QVERIFY2(logged.contains(QStringLiteral("E Cannot start ") + path + QStringLiteral(": ") + reason),
                 qPrintable(logged));
    }
};

// The class is declared in a source file, so the generated moc code has to be included after it.
// Without that code the class has no meta-object, through which Qt Test finds the slots to run.
LUM_TEST_GUILESS_MAIN(tst_InstalledExternalApps)
#include "tst_InstalledExternalApps.moc"
