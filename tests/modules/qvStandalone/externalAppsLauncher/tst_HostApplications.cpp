/*
 * Checks how three launchers turn registry values into a program path, and how they build the
 * command line or list file that hands photos to that program. Each test fills a registry file
 * first and asks a launcher afterwards, because the launcher's answer depends on what the file
 * holds at that moment. Where a program really has to start, a copy of a recorder program is put
 * at the path the registry leads to. The last tests replace the shared command file folder on
 * disk, and leave its place usable for whoever asks next.
 */
#include "modules/qvStandalone/externalAppsLauncher/HostApplications.h"
#include "modules/qvStandalone/externalAppsLauncher/OrvoKorrinLauncher.h"
#include "modules/qvStandalone/externalAppsLauncher/OrvoMarestaLauncher.h"
#include "modules/qvStandalone/externalAppsLauncher/OrvoTavellaLauncher.h"

#include "support/TestData.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Registry.h>

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

using ORVO_Lumetrav1::CRegistry;

namespace {
using Values = QList<QPair<QString, QString>>; // "Key\\Sub\\Value" -> text

// Leaves the registry file holding exactly these values; an empty list gives an empty registry.
// QSettings writes its pending changes when it is destroyed, so the values are in the file once
// this returns.
void fillRegistry(const Values& values)
{
    // Otherwise a version left by an earlier data row would still be there, and the "no version"
    // row would find a program.
    QFile::remove(CRegistry::filePath());
    QSettings registry(CRegistry::filePath(), QSettings::IniFormat);
    for (const auto& value : values) {
        QString key = value.first;
        registry.setValue(CRegistry::groupPath(key, ORVO_Lumetrav1::RegistryView::Native), value.second);
    }
}

// Puts a runnable copy of the recorder at the path, making the folders above it. QVERIFY returns
// only from this helper, so after a failed copy the calling test runs on with the failure
// recorded.
void writeExecutable(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy fails when the target exists, and two tests write Tavella's program to the same
    // place.
    QFile::remove(path);
    QVERIFY(QFile::copy(LumTest::binaryDir() + "/argsRecorder", path));
}

// A file that cannot be opened gives the same empty list as an empty file. Empty parts are
// dropped, so a final newline adds no entry.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

/// The maker's applications found through the registry stand-in, and the files handed to them.
class tst_HostApplications : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void korrin_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("path");
        const QString k10 = "HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvoLabs\\Orvo Korrin 10\\";
        const QString k11 = "HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvoLabs\\Orvo Korrin 11\\";
        QTest::newRow("nothing") << Values{} << "";
        // Just under the limit: 10.4 is refused, while 10.5 with the same install path is accepted
        // in the next row.
        QTest::newRow("10.4 too old")
            << Values{{k10 + "InstallPath", "/opt/kn/"}, {k10 + "Version", "10.4"}} << "";
        QTest::newRow("10.5") << Values{{k10 + "InstallPath", "/opt/kn/"}, {k10 + "Version", "10.5"}}
                              << "/opt/kn/ORVOKorrin.exe";
        // The 11 key must hold a version 11: its 10.9 is refused there although it is above 10.5.
        // The search then goes on to the 10 key, whose three-part 10.6.1 is accepted.
        QTest::newRow("11 key with 10.9 falls back to 10") << Values{{k11 + "InstallPath", "/opt/k11/"},
                                                                     {k11 + "Version", "10.9"},
                                                                     {k10 + "InstallPath", "/opt/k10/"},
                                                                     {k10 + "Version", "10.6.1"}}
                                                           << "/opt/k10/ORVOKorrin.exe";
        QTest::newRow("11.0") << Values{{k11 + "InstallPath", "/opt/k11/"}, {k11 + "Version", "11.0"}}
                              << "/opt/k11/ORVOKorrin.exe";
        QTest::newRow("no version") << Values{{k10 + "InstallPath", "/opt/kn/"}} << "";
    }

    void korrin()
    {
        QFETCH(Values, values);
        QFETCH(QString, path);
        fillRegistry(values);
        QCOMPARE(COrvoKorrinLauncher().executablePath(), path);
    }

    void maresta_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("path");
        const QString root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo\\";
        QTest::newRow("nothing") << Values{} << "";
        // A version that is too new must not end the search: 5 is passed over and the older 3 is
        // still found.
        QTest::newRow("5 passed over, 3 used") << Values{{root + "Orvo Maresta 5\\InstallPath", "/opt/m5/"},
                                                         {root + "Orvo Maresta 5\\Version", "5.0"},
                                                         {root + "Orvo Maresta 3\\InstallPath", "/opt/m3/"},
                                                         {root + "Orvo Maresta 3\\Version", "3.2"}}
                                               << "/opt/m3/Orvo.Maresta.exe";
        QTest::newRow("5 alone is too new") << Values{{root + "Orvo Maresta 5\\InstallPath", "/opt/m5/"},
                                                      {root + "Orvo Maresta 5\\Version", "5.0"}}
                                            << "";
        QTest::newRow("0 is no version") << Values{{root + "Orvo Maresta 0\\InstallPath", "/opt/m0/"},
                                                   {root + "Orvo Maresta 0\\Version", "0.9"}}
                                         << "";
        QTest::newRow("install path without version")
            << Values{{root + "Orvo Maresta 2\\InstallPath", "/opt/m2/"}} << "";
        // The empty path under 1 counts as no installation, so the search carries on to 2.
        QTest::newRow("empty install path skipped")
            << Values{{root + "Orvo Maresta 1\\InstallPath", ""},
                      {root + "Orvo Maresta 2\\InstallPath", "/opt/m2/"},
                      {root + "Orvo Maresta 2\\Version", "2.1"}}
            << "/opt/m2/Orvo.Maresta.exe";
        QTest::newRow("other products") << Values{{root + "Orvo Tavella 5\\InstallPath", "/opt/t/"}} << "";
    }

    void maresta()
    {
        QFETCH(Values, values);
        QFETCH(QString, path);
        fillRegistry(values);
        QCOMPARE(COrvoMarestaLauncher().executablePath(), path);
    }

    void tavella_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("absent") << ""
                                << "";
        QTest::newRow("plain") << "/opt/tavella"
                               << "/opt/tavella/tavv5.exe";
        QTest::newRow("trailing separator") << "/opt/tavella/"
                                            << "/opt/tavella/tavv5.exe";
        // The folder is normalised before the file name is added: "x/.." cancels out and "./"
        // drops away, leaving /opt/tavella.
        QTest::newRow("dots") << "/opt/x/../tavella/./"
                              << "/opt/tavella/tavv5.exe";
    }

    void tavella()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        // An empty folder column stands for a registry without the value, not for a value with
        // empty text.
        fillRegistry(folder.isEmpty()
                         ? Values{}
                         : Values{{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo\\Orvo Tavella 5\\OrvoPSQtPlugInDllDir",
                                   folder}});
        QCOMPARE(COrvoTavellaLauncher().executablePath(), path);
    }

    void registryAndIsInstalled()
    {
        const QString folder = m_dir.filePath("tavella");
        writeExecutable(folder + "/tavv5.exe");
        // Korrin's key survives an uninstall that removed its program.
        fillRegistry({{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo\\Orvo Tavella 5\\OrvoPSQtPlugInDllDir", folder},
                      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvoLabs\\Orvo Korrin 10\\InstallPath",
                       m_dir.filePath("removed") + "/"},
                      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvoLabs\\Orvo Korrin 10\\Version", "10.5"}});
        // The registry alone yields a path, although no file exists there. This shows that the
        // isInstalled check for Korrin below fails because the program is missing, not because its
        // key was not found.
        QVERIFY(!COrvoKorrinLauncher().executablePath().isEmpty());
        CHostApplications apps;
        apps.setLauncher(HostApplicationType::Tavella, new COrvoTavellaLauncher);
        apps.setLauncher(HostApplicationType::Korrin, new COrvoKorrinLauncher);
        QVERIFY(apps.isInstalled(HostApplicationType::Tavella));
        QVERIFY(!apps.isInstalled(HostApplicationType::Korrin));
        // No launcher was set for Maresta, so both the query and the launch must answer false.
        QVERIFY(!apps.isInstalled(HostApplicationType::Maresta));
        QVERIFY(!apps.launch(HostApplicationType::Maresta, {QFileInfo(folder)}, true));
        // The pointer is fetched before the launcher is replaced, since it cannot be asked for
        // afterwards. Replacing does not delete the old launcher, so the test has to.
        CHostApplicationLauncher* tavella = apps.launcher(HostApplicationType::Tavella);
        apps.setLauncher(HostApplicationType::Tavella, nullptr);
        delete tavella;
        QVERIFY(!apps.isInstalled(HostApplicationType::Tavella));
    }

    void tavellaCommandLineAndLaunch()
    {
        const QString photo = m_dir.filePath("shots/a b.cr2");
        QDir().mkpath(QFileInfo(photo).absolutePath());
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. The photo only has to exist.
        QFile(photo).open(QIODevice::WriteOnly);
        COrvoTavellaLauncher launcher;
        // The datum chooses what is handed over: true gives the photo itself, false the folder
        // holding it. The space in the name is expected without quotes.
        QCOMPARE(launcher.commandLine("/opt/t/tavv5.exe", {QFileInfo(photo)}, true),
                 "/opt/t/tavv5.exe " + photo);
        QCOMPARE(launcher.commandLine("/opt/t/tavv5.exe", {QFileInfo(photo)}, false),
                 "/opt/t/tavv5.exe " + m_dir.filePath("shots"));
        QCOMPARE(launcher.commandLine("", {QFileInfo(photo)}, true), QString());
        QCOMPARE(launcher.commandLine("/x", {QFileInfo(m_dir.filePath("missing.cr2"))}, true), QString());

        // Started with the folder holding the photo (datum false).
        const QString folder = m_dir.filePath("tavella");
        writeExecutable(folder + "/tavv5.exe");
        fillRegistry({{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvo\\Orvo Tavella 5\\OrvoPSQtPlugInDllDir", folder}});
        QVERIFY(launcher.launch({QFileInfo(photo)}, false));
        QVERIFY(!launcher.launch({}, true));
        QVERIFY(!launcher.launch({QFileInfo(m_dir.filePath("missing.cr2"))}, true));
        fillRegistry({});
        // The same launcher object started the program a moment ago, so the path must come from
        // the registry at each launch and not be remembered.
        QVERIFY(!launcher.launch({QFileInfo(photo)}, true));
    }

    void korrinCommandFile()
    {
        const QString install = m_dir.filePath("korrin") + "/";
        writeExecutable(install + "ORVOKorrin.exe");
        fillRegistry({{"HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvoLabs\\Orvo Korrin 10\\InstallPath", install},
                      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvoLabs\\Orvo Korrin 10\\Version", "10.5"}});
        // Neither file is created: unlike Tavella's, this command line is expected for photos that
        // do not exist.
        const QList<QFileInfo> files{QFileInfo(m_dir.filePath("a.dng")),
                                     QFileInfo(m_dir.filePath("b c.jpg"))};
        const QStringList paths{files.at(0).absoluteFilePath(), files.at(1).absoluteFilePath()};

        COrvoKorrinLauncher launcher;
        // A name given with folders is confined to our own folder; its file name is kept.
        launcher.commandFileName = m_dir.filePath("elsewhere/list.txt");
        const QString line = launcher.commandLine(install + "ORVOKorrin.exe", files, QVariant());
        const QString folder = commandFileFolder();
        QVERIFY(!folder.isEmpty());
        // The mask 0x0077 covers the group and other bits, so nobody but the owner may have
        // access.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(line, install + "ORVOKorrin.exe -filelist=" + folder + "/list.txt");
        QCOMPARE(readLines(folder + "/list.txt"), paths);
        // A relative name is written out in full: the editor runs in a folder of its own.
        QVERIFY(writeCommandFile(folder + "/relative.txt", {QFileInfo(QStringLiteral("sub/r.cr2"))}));
        QCOMPARE(readLines(folder + "/relative.txt"),
                 QStringList{QDir::current().absoluteFilePath("sub/r.cr2")});
        QVERIFY(QFile::remove(folder + "/relative.txt"));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("elsewhere/list.txt")));
        QCOMPARE(launcher.commandLine("", files, QVariant()), QString());
        QCOMPARE(launcher.commandLine(install + "ORVOKorrin.exe", {}, QVariant()), QString());

        // Launch with no name: a new braced UUID file, handed over as "-filelist=<it>"; the recorder
        // copies the list it was given to "<it>.seen".
        const QStringList before = QDir(folder).entryList(QDir::Files);
        // The name set earlier was never cleared by this test, yet a new file name is expected
        // here: a given name must not carry over to a later launch.
        QVERIFY(launcher.launch(files, QVariant()));
        QStringList after = QDir(folder).entryList(QDir::Files);
        // Keeps names that start with a brace and have no dot. This leaves out list.txt and the
        // ".seen" copies, which another process may add at any moment and which would upset the
        // count.
        after = after.filter(QRegularExpression("^\\{[^.]*$"));
        QCOMPARE(after.size(), before.filter(QRegularExpression("^\\{[^.]*$")).size() + 1);
        QString created;
        for (const QString& name : after)
            if (!before.contains(name))
                created = name;
        QVERIFY2(QRegularExpression("^\\{[0-9a-f-]{36}\\}$").match(created).hasMatch(), qPrintable(created));
        QCOMPARE(readLines(folder + "/" + created), paths);
        // The recorder runs as a process of its own, so its copy appears some time after launch
        // returns.
        QTRY_VERIFY(QFileInfo::exists(folder + "/" + created + ".seen"));
        QCOMPARE(readLines(folder + "/" + created + ".seen"), paths);
        QVERIFY(!launcher.launch({}, QVariant()));
    }

    void foreignCommandFolderIsRefused()
    {
        // A link planted in place of our folder is never written through.
        const QString folder = commandFileFolder();
        // A link can be made only where nothing exists yet, so the real folder has to go first.
        QVERIFY(QDir(folder).removeRecursively());
        const QString target = m_dir.filePath("planted");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(target, folder));
        QCOMPARE(commandFileFolder(), QString());
        QCOMPARE(commandFilePath("x"), QString());
        // Removes the link itself, not the folder it points to. With the place free again, the
        // next call makes a proper folder.
        QVERIFY(QFile::remove(folder));
        QVERIFY(!commandFileFolder().isEmpty());
    }

    void openCommandFolderIsTightened()
    {
        // Our folder, left readable by others, is closed again before use.
        const QString folder = commandFileFolder();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkdir(folder));
        // Set in a separate step because the umask would limit what mkdir grants. 0x7777 gives
        // read, write and execute to everybody, so the check below has something to take away.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        QCOMPARE(commandFileFolder(), folder);
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    }

    void commandFolderOfAnotherUserIsRefused()
    {
        // A real folder of that name that another user made first is not ours either.
        if (getuid() != 0)
            QSKIP("only the superuser can give a folder to another user");
        const QString folder = commandFileFolder();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkdir(folder));
        // Any owner other than the superuser running the test will do; the folder's name and kind
        // stay right, so only its owner can cause the refusal.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        QCOMPARE(commandFileFolder(), QString());
        // Left in place, the foreign folder would make each later request for the command folder
        // fail too.
        QVERIFY(QDir(folder).removeRecursively());
    }
};

LUM_TEST_MAIN(tst_HostApplications)
#include "tst_HostApplications.moc"
