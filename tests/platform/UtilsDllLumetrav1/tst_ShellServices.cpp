// File identity, file-manager figures, crash archives, web addresses and the
// registry stand-in and the log file of the utility library.
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/RedirectionLinks.h>
#include <UtilsDllLumetrav1/Registry.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/ShellUtils.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/StorageLocation.h>
#include <UtilsDllLumetrav1/ZipCrashReport.h>

#include <QAbstractItemModel>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace ORVO_Lumetrav1;

// Runs the library's shell, archive, link, registry and log functions against throwaway files and
// reads back what they leave on disk, on a private bus or in settings. The program has two roles:
// main either runs the tests or, started with a flag and a record path, acts as a desktop file
// manager that writes down its requests. initTestCase has to come first, since it builds the photo
// tree, a recording xdg-open and the private bus that the later tests share through m_dir and
// m_bus. Settings and the current language outlive a single test, so a test that depends on them
// sets them itself. The metatype declared here lets a registry view be a column of test data.
Q_DECLARE_METATYPE(ORVO_Lumetrav1::RegistryView)

namespace {
// Must be followed by the record path: main takes the file manager role only when there are
// exactly two arguments and this is the first.
const char kFileManagerArgument[] = "--file-manager";
// Serves both as the bus name and as the interface name in the Quit call.
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

/// Stands in for the desktop's file manager when the test runs itself with
/// kFileManagerArgument: writes each request to a record file.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FakeFileManager(const QString& record) : m_record(record) {}
public slots:
    // The slot's name and its two arguments, a string list and a string, form the D-Bus method
    // that callers look up, so neither can change freely. Each request appends one line, so a
    // second request shows up as a second line instead of hiding the first.
    void ShowItems(const QStringList& uris, const QString&)
    {
        QFile file(m_record);
        if (file.open(QIODevice::Append))
            file.write("ShowItems " + uris.join(QLatin1Char(' ')).toUtf8() + '\n');
    }
    // Quitting is put off to the next pass of the event loop, so the slot returns to the D-Bus
    // code before the process winds down.
    void Quit() { QTimer::singleShot(0, &QCoreApplication::quit); }

private:
    QString m_record;
};

// Body of the process in its file manager role; the exit code is 1 when the object or the name
// cannot be registered.
int runFileManager(const QString& record)
{
    FakeFileManager fileManager(record);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes on the bus before the name does. Others take the name's appearance as the
    // sign that the service is ready, and a call arriving between the two steps in the other order
    // would find no object.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(kFileManager))
        return 1;
    // Serves requests until Quit is called.
    return QCoreApplication::exec();
}

// A record that does not exist yet reads as an empty list, which lets a caller poll before the
// other process has written anything. Skipping empty parts drops the rest after the last newline.
QStringList recordedLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Replaces any earlier content; the file is closed, and so flushed, on return. A failed open marks
// the running test as failed but returns only from this helper, not from its caller.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last; a slot ending in _data supplies the rows for the test of the same name.
class tst_ShellServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameFileOrFolder_data();
    void sameFileOrFolder();
    void openInShellFigures_data();
    void openInShellFigures();
    void filesShownInFileManager_data();
    void filesShownInFileManager();
    void crashReportsPackedIntoOneArchive();
    void nothingToPack();
    void archiveNeverOverwrites();
    void redirectionLinks();
    void webPages_data();
    void webPages();
    void registryKeys_data();
    void registryKeys();
    void installerKeyReadInEachView();
    void picturesFolder();
    void logLinesSurviveARestartedLogger();
    void lineBreaksStayInsideTheirRecord_data();
    void lineBreaksStayInsideTheirRecord();

private:
    // Holds the photo tree, the scripts, the bus configuration and the request record; it is
    // deleted along with the test object.
    QTemporaryDir m_dir;
    // The private dbus-daemon. It stays in the not running state when none is installed, and
    // filesShownInFileManager skips its rows on that.
    QProcess m_bus;
};

// Builds the shared surroundings. A failed check here makes Qt Test skip the test functions.
void tst_ShellServices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkpath("photos/day1");
    QFile a(m_dir.filePath("photos/a.CR2"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.close();
    // Two files whose names differ only in case.
    for (const char* name : {"photos/b.cr2", "photos/B.CR2"}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Gives every photo a second path, link/a.CR2 beside photos/a.CR2, for the comparison through
    // a symbolic link.
    QVERIFY(QFile::link(m_dir.filePath("photos"), m_dir.filePath("link")));

    // A private session bus whose file manager each test chooses, and an
    // xdg-open that only records: nothing may open the real file manager.
    QVERIFY(QDir(m_dir.path()).mkpath("services"));
    QVERIFY(QDir(m_dir.path()).mkpath("bin"));
    // The script appends its first argument to the same record the fake file manager writes, so
    // one file shows which of the two was asked.
    writeFile(m_dir.filePath("bin/xdg-open"),
              "#!/bin/sh\necho \"xdg-open $1\" >> \"" + QFile::encodeName(m_dir.filePath("record")) + "\"\n");
    // Without the execute permission the search through PATH would pass over the script and go on
    // to the real xdg-open.
    QVERIFY(QFile::setPermissions(m_dir.filePath("bin/xdg-open"),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Put in front, the script is found before the system's own xdg-open, while dbus-daemon and
    // unzip are still found further along.
    qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")) + ':' + qgetenv("PATH"));
    // Set before the daemon is looked for: if there is none, the early return below leaves an
    // address nobody answers at, not the desktop's own bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Not a failure: the tests that need no bus still run.
    if (daemon.isEmpty())
        return;
    // The only service folder is the test's own, so the bus can start nothing but what a test row
    // writes there. The policy lets any process own any name, which the fake file manager needs.
    writeFile(
        m_dir.filePath("bus.conf"),
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><servicedir>" +
            QFile::encodeName(m_dir.filePath("services")) +
            "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // With --nofork the daemon stays the direct child, so the state and the terminate call of
    // m_bus concern the daemon itself and not a parent that has already left.
    m_bus.start(daemon, {QStringLiteral("--config-file=") + m_dir.filePath("bus.conf"),
                         QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    QVERIFY(m_bus.waitForStarted(LumTest::kWaitMs));
    // A started process is not yet a listening one; the printed address is the sign that the bus
    // can be used.
    QTRY_VERIFY(m_bus.canReadLine());
    // The newline has to go, as it is no part of the address. Processes started later inherit the
    // variable and so join the same bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
}

void tst_ShellServices::cleanupTestCase()
{
    if (m_bus.state() == QProcess::Running) {
        m_bus.terminate();
        m_bus.waitForFinished(LumTest::kWaitMs);
    }
}

// Paths are relative to m_dir. A condition of 0 expects names differing in case to be different
// files, 1 asks for them to be equal.
void tst_ShellServices::sameFileOrFolder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("condition");
    QTest::addColumn<bool>("same");

    QTest::newRow("identical") << "photos/a.CR2"
                               << "photos/a.CR2" << 0 << true;
    QTest::newRow("dot segments") << "photos/day1/../a.CR2"
                                  << "photos/a.CR2" << 0 << true;
    QTest::newRow("trailing slash on a folder") << "photos/"
                                                << "photos" << 0 << true;
    QTest::newRow("through a symbolic link") << "link/a.CR2"
                                             << "photos/a.CR2" << 0 << true;
    QTest::newRow("case differs: other file on Linux") << "photos/a.cr2"
                                                       << "photos/a.CR2" << 0 << false;
    QTest::newRow("case differs, case-insensitive asked") << "photos/a.cr2"
                                                          << "photos/a.CR2" << 1 << true;
    // Both files exist: the link leads to photos/B.CR2, which is a different file from
    // photos/b.cr2, so resolving the link must not also fold the case.
    QTest::newRow("both exist, case differs, through a link") << "link/B.CR2"
                                                              << "photos/b.cr2" << 0 << false;
    // Neither file exists, so there is nothing on disk to identify them by; the names agree once
    // "day1/.." is removed.
    QTest::newRow("missing files by name") << "photos/x.NEF"
                                           << "photos/day1/../x.NEF" << 0 << true;
    QTest::newRow("different files") << "photos/a.CR2"
                                     << "photos/day1" << 0 << false;
    QTest::newRow("empty and a path") << ""
                                      << "photos/a.CR2" << 0 << false;
}

void tst_ShellServices::sameFileOrFolder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, condition);
    QFETCH(bool, same);
    // An empty name becomes a QFileInfo without a file. Passed through filePath it would name the
    // temporary folder itself, and the last row would test something else.
    const auto info = [this](const QString& p) {
        return p.isEmpty() ? QFileInfo() : QFileInfo(m_dir.filePath(p));
    };
    QCOMPARE(isEqualFileOrDirNames(info(a), info(b), condition), same);
    // Swapped arguments must give the same answer, so each row also checks the other direction.
    QCOMPARE(isEqualFileOrDirNames(info(b), info(a), condition), same);
}

// The depth counts the folder names in the deepest folder all paths share: /a/b/x.CR2 and
// /a/c/d/y.CR2 share only /a, which gives 1, and sharing just the root gives 0.
void tst_ShellServices::openInShellFigures_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("disks");
    QTest::addColumn<int>("depth");

    QTest::newRow("none") << QStringList() << 0 << 0 << 0;
    QTest::newRow("two in one folder") << QStringList{"/a/b/x.CR2", "/a/b/y.CR2"} << 1 << 1 << 2;
    QTest::newRow("two folders") << QStringList{"/a/b/x.CR2", "/a/c/d/y.CR2"} << 2 << 1 << 1;
    QTest::newRow("only the root in common") << QStringList{"/a/x.CR2", "/b/y.CR2"} << 2 << 1 << 0;
    QTest::newRow("empty entries skipped") << QStringList{"", "/a/b/x.CR2", ""} << 1 << 1 << 2;
    // Existing folders: the disk is the mounted file system, not the folder.
    const QString photos = m_dir.filePath("photos");
    // The temporary folder's place varies between machines, so the depth is worked out: a photo
    // folder at /tmp/t/photos would give 3.
    const int depth = QDir::cleanPath(photos).split('/', Qt::SkipEmptyParts).size();
    QTest::newRow("two folders on one disk")
        << QStringList{photos + "/a.CR2", photos + "/day1/y.CR2"} << 2 << 1 << depth;
    // On Linux /proc is a mounted file system of its own, which makes a second disk on any
    // machine; the two paths share only the root.
    QTest::newRow("two disks") << QStringList{photos + "/a.CR2", "/proc/self/status"} << 2 << 2 << 0;
}

void tst_ShellServices::openInShellFigures()
{
    QFETCH(QStringList, paths);
    QFETCH(int, folders);
    QFETCH(int, disks);
    QFETCH(int, depth);
    const OpenInShellInfo info = openInShellInfo(paths);
    QCOMPARE(info.differentFolders, folders);
    QCOMPARE(info.differentDisks, disks);
    QCOMPARE(info.parentFolderDepth, depth);

    // Filled with sevens so that the zero checked below can only come from the call, not from the
    // starting value.
    OpenInShellInfo filled{7, 7, 7};
    // Only the row without paths goes on to selectFilesInShellEx; with paths the call would ask a
    // file manager to show them, which filesShownInFileManager covers.
    if (paths.isEmpty()) {
        QVERIFY(!selectFilesInShellEx(paths, &filled)); // nothing to show: nothing opened
        QCOMPARE(filled.differentFolders, 0);
    }
}

void tst_ShellServices::filesShownInFileManager_data()
{
    QTest::addColumn<QString>("fileManager");
    QTest::addColumn<bool>("selected"); // shown selected, else the first photo's folder opened

    QTest::newRow("running") << "running" << true;
    // The usual state: no window open, the file manager started by the call.
    QTest::newRow("started on demand") << "activatable" << true;
    // The bus finds a service file, but the program it names exits without taking the bus name, so
    // the request has to fall back to xdg-open.
    QTest::newRow("cannot be started") << "failing" << false;
    // No service file and no owner of the name: the bus has nobody to hand the request to.
    QTest::newRow("none") << "none" << false;
}

// Sets up one state of the file manager on the private bus, asks for two photos to be shown, and
// compares the record with the single request expected.
void tst_ShellServices::filesShownInFileManager()
{
    QFETCH(QString, fileManager);
    QFETCH(bool, selected);
    if (m_bus.state() != QProcess::Running)
        QSKIP("dbus-daemon is not installed");
    const QString record = m_dir.filePath("record");
    // The rows share m_dir, so a record left by the row before could satisfy this one, and a
    // service file left behind would make the "none" row activatable.
    QFile::remove(record);
    const QString serviceFile = m_dir.filePath("services/org.freedesktop.FileManager1.service");
    QFile::remove(serviceFile);
    // The fake file manager is this same executable, started with the flag.
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (fileManager == "activatable" || fileManager == "failing") {
        const QByteArray exec = fileManager == "failing"
                                    ? QByteArray("/bin/false")
                                    : self + ' ' + kFileManagerArgument + ' ' + QFile::encodeName(record);
        writeFile(serviceFile, "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + exec + '\n');
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    // Makes the daemon read its service folder again. Waiting for the reply ensures that the
    // request below meets this row's service file, or its absence.
    QCOMPARE(bus.interface()->call(QStringLiteral("ReloadConfig")).type(), QDBusMessage::ReplyMessage);
    QProcess running;
    if (fileManager == "running") {
        running.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(kFileManagerArgument), record});
        // The process needs time to claim its name; asked earlier, the bus would see no running
        // file manager and the row would test another case.
        QTRY_VERIFY(bus.interface()->isServiceRegistered(kFileManager).value());
    }
    // Puts the second photo in a subfolder, so the request spans two folders while the fallback
    // must open the first photo's.
    writeFile(m_dir.filePath("photos/day1/c.NEF"), "raw");
    const QStringList photos{m_dir.filePath("photos/a.CR2"), m_dir.filePath("photos/day1/c.NEF")};

    // Success is expected in the fallback rows too, since opening the folder counts as showing the
    // files.
    QVERIFY(selectFilesInShellEx(photos, nullptr));
    // The file manager gets file URLs, whereas xdg-open gets a plain folder path. Both URLs go
    // into one arg call, which fills the two places in a single pass, so a percent sign in the
    // first cannot be taken for a place marker.
    const QString expected = selected ? QStringLiteral("ShowItems %1 %2")
                                            .arg(QUrl::fromLocalFile(photos[0]).toString(),
                                                 QUrl::fromLocalFile(photos[1]).toString())
                                      : QStringLiteral("xdg-open %1").arg(m_dir.filePath("photos"));
    // Another process writes the record, so it may appear some time after the call has returned.
    QTRY_COMPARE(recordedLines(record), QStringList{expected});
    // Covers the instance started by the bus as well. That one is no child of this process, so the
    // loss of its name is the only sign here that it has gone.
    if (bus.interface()->isServiceRegistered(kFileManager).value()) {
        bus.send(QDBusMessage::createMethodCall(kFileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                                kFileManager, QStringLiteral("Quit")));
        QTRY_VERIFY(!bus.interface()->isServiceRegistered(kFileManager).value());
    }
    // Only the "running" row starts this process; waiting lets it end by itself before the
    // QProcess is destroyed, which would kill it.
    if (running.state() != QProcess::NotRunning)
        QVERIFY(running.waitForFinished(LumTest::kWaitMs));
    // Nothing more once the file manager has gone: the folder was not opened besides.
    QCOMPARE(recordedLines(record), QStringList{expected});
}

void tst_ShellServices::crashReportsPackedIntoOneArchive()
{
    if (QStandardPaths::findExecutable("unzip").isEmpty())
        QSKIP("unzip is not installed");
    QTemporaryDir crashes;
    for (const char* name : {"Lumetrav1_1.dmp", "Lumetrav1_2.dmp"}) {
        QFile file(crashes.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each dump carries its own file name, so the extracted text shows that the right content
        // sits under the right entry.
        file.write("Signal 11 at 0xdeadbeef\nbacktrace: " + QByteArray(name));
    }
    QFile other(crashes.filePath("notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    // Declared before the report, which is given a pointer to it, and so destroyed after it.
    CBaseCrashParser parser;
    CZipCrashReport report(QStringLiteral("Orvo Lumetra_saver"), QStringLiteral("It crashed"), QString(),
                           true, &parser);
    // Has to precede the packing: it directs the search for dumps, and the place of the archive,
    // to the temporary folder.
    report.setCrashFolder(crashes.path());
    QVERIFY(report.sendZipToServer());
    // Western digits in any language.
    QVERIFY2(QRegularExpression("^Orvo_Lumetra_saver-[0-9]{8}-[0-9]{6}\\.zip$")
                 .match(QFileInfo(report.zipPath()).fileName())
                 .hasMatch(),
             qPrintable(report.zipPath()));
    QCOMPARE(QFileInfo(report.zipPath()).path(), crashes.path());

    QProcess unzip;
    // With -p, unzip writes only the entry's bytes to standard output, so they can be compared
    // exactly.
    unzip.start("unzip", {"-p", report.zipPath(), "Lumetrav1_2.dmp"});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);
    QCOMPARE(unzip.readAllStandardOutput(),
             QByteArray("Signal 11 at 0xdeadbeef\nbacktrace: Lumetrav1_2.dmp"));
    unzip.start("unzip", {"-p", report.zipPath(), "report.txt"});
    QVERIFY(unzip.waitForFinished(30000));
    // The description passed to the constructor becomes report.txt, with a newline added at its
    // end.
    QCOMPARE(unzip.readAllStandardOutput(), QByteArray("It crashed\n"));
    // Tests every entry against its stored checksum, including the one not extracted above.
    unzip.start("unzip", {"-t", report.zipPath()});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);

    // Packed reports are gone, other files stay; nothing left to pack.
    QVERIFY(!QFile::exists(crashes.filePath("Lumetrav1_1.dmp")));
    QVERIFY(QFile::exists(crashes.filePath("notes.txt")));
    QVERIFY(parser.crashDumps(crashes.path()).isEmpty());
}

// Without dumps no archive is made and the path stays empty. The second half checks how a dump in
// the profile's crash folder is noticed; no parser is given in either half.
void tst_ShellServices::nothingToPack()
{
    QTemporaryDir crashes;
    CZipCrashReport report(QStringLiteral("Orvo Lumetra"), QString(), QString(), true, nullptr);
    report.setCrashFolder(crashes.path());
    QVERIFY(!report.sendZipToServer());
    QVERIFY(report.zipPath().isEmpty());
    QVERIFY(QDir(crashes.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!CZipCrashReport::isCrashDumpCreated(nullptr)); // the profile's crash folder is empty
    // The folder need not exist yet, and opening the dump for writing would not create it.
    QDir().mkpath(CStorageLocation::crashTempFilesPath());
    QFile dump(QDir(CStorageLocation::crashTempFilesPath()).filePath("x.dmp"));
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.close();
    QVERIFY(CZipCrashReport::isCrashDumpCreated(nullptr));
    // Removed so that the profile's crash folder is empty again for whatever looks there next.
    dump.remove();
}

// A second write to an existing path must report failure and leave the first content in place.
void tst_ShellServices::archiveNeverOverwrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    QVERIFY(writeZipArchive(path, {{"x.txt", "one"}}));
    QVERIFY(!writeZipArchive(path, {{"x.txt", "two"}}));
    // The refusal is already checked at this point; only the look at the surviving content needs
    // unzip.
    if (QStandardPaths::findExecutable("unzip").isEmpty())
        return;
    QProcess unzip;
    unzip.start("unzip", {"-p", path, "x.txt"});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.readAllStandardOutput(), QByteArray("one"));
}

void tst_ShellServices::redirectionLinks()
{
    CLanguageManager* language = Singleton<CLanguageManager>::instance();
    language->loadLanguageForApp(QLocale::English);
    // The address put together below is this site, then the language code, then the page:
    // ".../help/" with "en" and "privacy".
    CSettings().setValue("RedirectionLinks/site", "http://127.0.0.1:9/help/");
    const QString privacy = CRedirectionLinks::get(CRedirectionLinks::PrivacyPolicy, language);
    QCOMPARE(privacy, QStringLiteral("http://127.0.0.1:9/help/en/privacy"));
    QVERIFY(CRedirectionLinks::get(0, language) != privacy);
    QVERIFY(CRedirectionLinks::get(7, language) != privacy);
    QCOMPARE(CRedirectionLinks::appendUrlEnding(privacy, CRedirectionLinks::FromApplication),
             privacy + QStringLiteral("?from=app"));
    QCOMPARE(CRedirectionLinks::appendUrlEnding(privacy, CRedirectionLinks::NoEnding), privacy);
    QVERIFY(CRedirectionLinks::getSupportPage(5, language).startsWith("http://127.0.0.1:9/help/en/support"));
    // These ids are a different numbering from the QLocale::Language values that the model keeps
    // under Qt::UserRole, so the two cannot be exchanged.
    QCOMPARE(language->currentLanguageId(), 1033u);
    QCOMPARE(CLanguageManager::languageIdOf(QLocale::Chinese), 2052u);
    QCOMPARE(CLanguageManager::languageIdOf(QLocale::Japanese), 1041u);
    // Language ids back to codes, and the list the preferences offer: only
    // languages with a translation shipped, English always (and first).
    QCOMPARE(CLanguageManager::stringFromCodeLanguage(1033), QStringLiteral("en"));
    QCOMPARE(CLanguageManager::stringFromCodeLanguage(2052), QStringLiteral("zh"));
    // An id that belongs to no known language gives a null string, not English.
    QCOMPARE(CLanguageManager::stringFromCodeLanguage(4242), QString());
    QAbstractItemModel* model = language->model();
    QCOMPARE(model->rowCount(), language->availableLanguages().size());
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("English"));
    QCOMPARE(model->index(0, 0).data(Qt::UserRole).toUInt(), uint(QLocale::English));
    QCOMPARE(language->currentLanguageIndex(), 0);
    QCOMPARE(language->currentLanguageAbbrv(), QStringLiteral("en"));
    // Picking the language already in use changes nothing: no retranslation.
    QSignalSpy changing(language, &CLanguageManager::languageAboutToBeChanged);
    // Choosing the current language still counts as success; the spy shows that no change was
    // announced.
    QVERIFY(language->changeLanguage(0));
    QCOMPARE(changing.count(), 0);
    // The row count is one past the last valid index, so together with -1 this tests both ends of
    // the range.
    QVERIFY(!language->changeLanguage(model->rowCount()));
    QVERIFY(!language->changeLanguage(-1));
    QCOMPARE(language->settingsAbbrv(), QStringLiteral("en"));
    // The stored choice is reported even when no translation of it ships,
    // and loading it then falls back to English.
    CSettings().setValue("Language", uint(QLocale::French));
    QCOMPARE(language->settingsAbbrv(), QStringLiteral("fr"));
    // Zero names no language and leaves the choice to the stored setting, here French.
    language->loadLanguageForApp(0);
    QCOMPARE(language->currentLanguageAbbrv(), QStringLiteral("en"));
    // Removed so that a later load is not steered by the French setting.
    CSettings().remove("Language");
}

// The addresses are built while the rows are being made, so the language and the site have to be
// set before the first row.
void tst_ShellServices::webPages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("path"); // under the site and the language

    CLanguageManager* language = Singleton<CLanguageManager>::instance();
    language->loadLanguageForApp(QLocale::English);
    // However many slashes the setting ends with, the address has one.
    CSettings().setValue("RedirectionLinks/site", "http://127.0.0.1:9/help//");
    QTest::newRow("home") << CRedirectionLinks::get(CRedirectionLinks::HomePage, language) << "lumetra";
    QTest::newRow("support") << CRedirectionLinks::get(CRedirectionLinks::SupportPage, language) << "support";
    // The topic number becomes the last part of the path: 5 gives topic-5.
    QTest::newRow("support topic") << CRedirectionLinks::getSupportPage(5, language) << "support/topic-5";
    QTest::newRow("user guide") << CRedirectionLinks::getOnlineUserGuidePage(language) << "lumetra/guide";
    QTest::newRow("keyboard shortcuts")
        << CRedirectionLinks::getKeyboardShortcutsPage(language) << "lumetra/guide/shortcuts";
    QTest::newRow("sample raw files")
        << CRedirectionLinks::get(CRedirectionLinks::SampleRawFiles, language) << "lumetra/sample-raw-files";
}

void tst_ShellServices::webPages()
{
    QFETCH(QString, address);
    QFETCH(QString, path);
    QCOMPARE(address, "http://127.0.0.1:9/help/en/" + path);
}

// The group is the path of a key inside the settings file. Backslashes become slashes, and the
// 32-bit view puts WOW6432Node after SOFTWARE, but only under HKEY_LOCAL_MACHINE.
void tst_ShellServices::registryKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<RegistryView>("view");
    QTest::addColumn<QString>("group");

    const QString tavella = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo\\Orvo Tavella 5";
    QTest::newRow("native") << tavella << RegistryView::Native
                            << "HKEY_LOCAL_MACHINE/SOFTWARE/Orvo/Orvo Tavella 5";
    QTest::newRow("64-bit") << tavella << RegistryView::Bits64
                            << "HKEY_LOCAL_MACHINE/SOFTWARE/Orvo/Orvo Tavella 5";
    QTest::newRow("32-bit") << tavella << RegistryView::Bits32
                            << "HKEY_LOCAL_MACHINE/SOFTWARE/WOW6432Node/Orvo/Orvo Tavella 5";
    // The node is recognised whatever its case, is not inserted a second time, and keeps the
    // spelling it was given.
    QTest::newRow("32-bit, already under WOW6432Node")
        << "HKEY_LOCAL_MACHINE\\SOFTWARE\\wow6432node\\Orvo" << RegistryView::Bits32
        << "HKEY_LOCAL_MACHINE/SOFTWARE/wow6432node/Orvo";
    // The root and SOFTWARE are matched without regard to case too, and slashes serve as
    // separators as well as backslashes.
    QTest::newRow("32-bit, other case") << "hkey_local_machine/Software/Orvo" << RegistryView::Bits32
                                        << "hkey_local_machine/Software/WOW6432Node/Orvo";
    // Keys of the current user are the same in both views, so the path gains no extra node.
    QTest::newRow("32-bit, outside SOFTWARE")
        << "HKEY_CURRENT_USER\\SOFTWARE\\Orvo" << RegistryView::Bits32 << "HKEY_CURRENT_USER/SOFTWARE/Orvo";
    QTest::newRow("doubled and trailing separators")
        << "HKEY_LOCAL_MACHINE\\\\SOFTWARE/Orvo\\" << RegistryView::Native
        << "HKEY_LOCAL_MACHINE/SOFTWARE/Orvo";
}

void tst_ShellServices::registryKeys()
{
    QFETCH(QString, key);
    QFETCH(RegistryView, view);
    QFETCH(QString, group);
    QCOMPARE(CRegistry::groupPath(key, view), group);
}

void tst_ShellServices::installerKeyReadInEachView()
{
    // Written as an installer lays the file out, not through the class.
    QFile::remove(CRegistry::filePath());
    {
        // The inner scope ends before the first read: QSettings writes its pending values to disk
        // when it is destroyed.
        QSettings file(CRegistry::filePath(), QSettings::IniFormat);
        file.setValue("HKEY_LOCAL_MACHINE/SOFTWARE/Orvo/Orvo Tavella 5/InstallPath", "/opt/tavella64");
        file.setValue("HKEY_LOCAL_MACHINE/SOFTWARE/WOW6432Node/Orvo/Orvo Tavella 5/InstallPath",
                      "/opt/tavella32");
    }
    const QString key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo\\Orvo Tavella 5";
    // Without a view, the key is read where the 64-bit view reads it.
    QCOMPARE(CRegistry::openKey(key)->value("InstallPath").toString(), QStringLiteral("/opt/tavella64"));
    QCOMPARE(CRegistry::openKey(key, RegistryView::Bits64)->value("InstallPath").toString(),
             QStringLiteral("/opt/tavella64"));
    QCOMPARE(CRegistry::openKey(key, RegistryView::Bits32)->value("InstallPath").toString(),
             QStringLiteral("/opt/tavella32"));
    // A key that is not there still yields an object that can be queried; it just holds no values.
    QVERIFY(!CRegistry::openKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo\\Gone")->contains("InstallPath"));
    QFile::remove(CRegistry::filePath());
}

void tst_ShellServices::picturesFolder()
{
    const QString path = getWindowsMyPicturesFolderPath();
    QVERIFY(!path.isEmpty());
    QCOMPARE(getWindowsMyPicturesFolderName(), QFileInfo(path).fileName());
    QVERIFY(!getWindowsMyPicturesFolderName().contains('/'));
}

void tst_ShellServices::logLinesSurviveARestartedLogger()
{
    QVERIFY(initLogger("shell-services.log"));
    // Kept as a copy, because the test later starts the logger on another file and must go on
    // reading this one.
    const QString path = loggerInstance()->filePath();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("shell-services.log"));
    ORVO_LOG('I', "first run " << 1);
    const auto lines = [&path] {
        QFile file(path); // read while the logger still holds it: lines are flushed
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
    };
    // The first group captures the level letter and the second the text after the bracketed
    // hexadecimal id.
    const QRegularExpression line(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ([DIWEF]) \\[[0-9a-f]+\\] (.*)$");
    QCOMPARE(lines().size(), 2); // one line and the empty rest after its newline
    QRegularExpressionMatch first = line.match(QString::fromLatin1(lines().at(0)));
    QVERIFY2(first.hasMatch(), lines().at(0).constData());
    QCOMPARE(first.captured(1), QStringLiteral("I"));
    QCOMPARE(first.captured(2), QStringLiteral("first run 1"));

    // A second start (the next run of the program) appends to the file.
    QVERIFY(initLogger("shell-services.log"));
    ORVO_LOG('W', "second run");
    // Two records and the empty rest after the last newline; a start that emptied the file would
    // leave 2.
    QCOMPARE(lines().size(), 3);
    QCOMPARE(line.match(QString::fromLatin1(lines().at(0))).captured(2), QStringLiteral("first run 1"));
    const QRegularExpressionMatch second = line.match(QString::fromLatin1(lines().at(1)));
    QCOMPARE(second.captured(1), QStringLiteral("W"));
    QCOMPARE(second.captured(2), QStringLiteral("second run"));

    // Started on another file, the logger writes there and no longer here.
    QVERIFY(initLogger("shell-services-other.log"));
    QCOMPARE(QFileInfo(loggerInstance()->filePath()).fileName(), QStringLiteral("shell-services-other.log"));
    ORVO_LOG('E', "elsewhere");
    // Still the count from before the switch, so the last record did not reach this file.
    QCOMPARE(lines().size(), 3);

    // A start on a file grown past its bound keeps it as the older part,
    // in place of the older part kept before, and begins a new one.
    const QString older = path + QStringLiteral(".1");
    // Two rounds, since the first only shows that the full file is set aside. The second shows
    // that the newer file takes the place of the one already there.
    for (const char filler : {'a', 'b'}) {
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
            // The file already holds at least one record, so adding the full bound in filler is
            // certain to take it past the bound.
            QVERIFY(file.write(QByteArray(int(kLogFileKeptBytes), filler)) == kLogFileKeptBytes);
        }
        QVERIFY(initLogger("shell-services.log"));
        ORVO_LOG('I', "after the bound");
        // One record and the empty rest: the new file starts without anything carried over, and
        // the start itself writes no line.
        QCOMPARE(lines().size(), 2);
        QCOMPARE(line.match(QString::fromLatin1(lines().at(0))).captured(2),
                 QStringLiteral("after the bound"));
        QFile kept(older);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.size() > kLogFileKeptBytes);
        // The last byte tells the rounds apart: in the second it has to be 'b', which it would not
        // be if the file kept in the first round were still there.
        QCOMPARE(kept.readAll().right(1), QByteArray(1, filler));
    }
    // Below the bound it appends.
    QVERIFY(initLogger("shell-services.log"));
    QCOMPARE(lines().size(), 2);

    shutdownLogger();
    QVERIFY(!loggerInstance());
    // Logging without a logger must be harmless: it neither fails nor adds to the file.
    ORVO_LOG('E', "after shutdown");
    QCOMPARE(lines().size(), 2);
}

// A line feed stays but is followed by a tab, and a carriage return becomes a backslash and an r.
// So "one\r\ntwo" is written as one, backslash, r, a line feed, a tab and two. This holds for a
// break at the very end as well.
void tst_ShellServices::lineBreaksStayInsideTheirRecord_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");
    // Has the exact form of a record's beginning, so it would be counted as a record of its own if
    // it ever stood at the start of a line.
    const QByteArray forged = "2026-12-17 09:00:00.000 E [7f0000000000] Image saver 1 crashed (signal 11)";
    QTest::newRow("file name with line feeds") << "Finished IMG_1.CRW\n" + forged + "\nx.CRW"
                                               << "Finished IMG_1.CRW\n\t" + forged + "\n\tx.CRW";
    QTest::newRow("file name with a carriage return")
        << "Finished IMG_1.CRW\r" + forged << "Finished IMG_1.CRW\\r" + forged;
    QTest::newRow("Windows line ends") << QByteArray("one\r\ntwo\r\n") << QByteArray("one\\r\n\ttwo\\r\n\t");
    QTest::newRow("report") << QByteArray("Hardware Info: \n--begin--\nSYS_Platform: Linux\n--end--")
                            << QByteArray("Hardware Info: \n\t--begin--\n\tSYS_Platform: Linux\n\t--end--");
}

void tst_ShellServices::lineBreaksStayInsideTheirRecord()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    QVERIFY(initLogger("shell-services-lines.log"));
    QFile file(loggerInstance()->filePath());
    // The rows share one log file and each start appends, so reading begins at the present end;
    // otherwise the records of earlier rows would be counted too.
    QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(file.size()));
    ORVO_LOG('I', text);
    // A second record shows that the first one ended with a proper line break, whatever its text
    // contained.
    ORVO_LOG('W', "next");
    const QByteArray bytes = file.readAll();

    // Read as a viewer would, a carriage return also ending a line: only
    // the two records begin a line, every other line starts with a tab.
    const QRegularExpression head(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [DIWEF] \\[[0-9a-f]+\\] ");
    QStringList heads;
    // The pair is listed first in the pattern, so a carriage return with its line feed ends one
    // line and not two.
    for (const QString& line : QString::fromUtf8(bytes).split(QRegularExpression("\r\n|\r|\n"))) {
        if (head.match(line).hasMatch())
            heads << line;
        else
            QVERIFY2(line.isEmpty() || line.startsWith('\t'), qPrintable(line));
    }
    QCOMPARE(heads.size(), 2);
    QVERIFY(heads.last().endsWith(QStringLiteral("] next")));
    // The whole text is there, in the first record.
    const int start = bytes.indexOf("] ") + 2;
    // The search lands on the first record's id bracket, and two more bytes lead to its text. The
    // extra byte compared is the newline closing the record, so text added after the expected part
    // would be noticed.
    QCOMPARE(bytes.mid(start, written.size() + 1), written + '\n');
}

// Written out instead of using the usual test macro, because this executable also has to serve as
// the file manager.
int main(int argc, char** argv)
{
    // Decided before anything else is set up: the file manager role needs no display, only a core
    // application and the bus address it inherited.
    if (argc == 3 && qstrcmp(argv[1], kFileManagerArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runFileManager(QString::fromLocal8Bit(argv[2]));
    }
    // Comes before the application object and the tests, so that they start with the profile
    // already set apart.
    LumTest::isolateProfile();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_ShellServices test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ShellServices.moc"
