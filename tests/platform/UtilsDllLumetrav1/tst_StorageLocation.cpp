#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;

bool isOwnPrivateFolder(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == S_IRWXU;
}

/// Sets an environment variable for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class tst_StorageLocation : public QObject
{
    Q_OBJECT
private slots:
    // Folders the program makes for its settings, logs and caches are its
    // user's alone; folders already there keep their mode.
    void madeFoldersArePrivate()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const ScopedVariable newHome("HOME", QFile::encodeName(home.path()));
        const mode_t oldMask = ::umask(022);
        const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(shared.startsWith(home.path()));
        const QString existing = QFileInfo(shared).path();
        QVERIFY(QDir().mkpath(existing));
        QCOMPARE(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
        const QString logs = ORVO_Lumetrav1::CStorageLocation::logFolder();
        ::umask(oldMask);
        QVERIFY2(logs.startsWith(shared + QLatin1Char('/')), qPrintable(logs));
        for (QString folder = logs; folder != existing; folder = QFileInfo(folder).path())
            QVERIFY2(isOwnPrivateFolder(folder), qPrintable(folder));
        QCOMPARE(QFileInfo(existing).permissions() & QFile::ReadOther, QFile::ReadOther);
    }

    // The single-instance folder holds the lock and the socket that decide
    // which instance runs and receive the files a later launch opens: it is
    // used only when nobody else can have made or entered it.
    void singleInstanceFolderIsOursAlone_data()
    {
        QTest::addColumn<QString>("takeOver"); // how the shared fallback was prepared
        QTest::addColumn<bool>("needsRoot");
        QTest::addColumn<int>("mode"); // of the prepared folder
        QTest::newRow("free") << "" << false << 0;
        QTest::newRow("made by another user") << "owner" << true << 0777;
        QTest::newRow("made by another user, closed to others") << "owner" << true << 0700;
        QTest::newRow("a link") << "link" << false << 0;
        QTest::newRow("open to everybody") << "mode" << false << 0777;
        QTest::newRow("open to its group") << "mode" << false << 0770;
    }

    void singleInstanceFolderIsOursAlone()
    {
        QFETCH(QString, takeOver);
        QFETCH(bool, needsRoot);
        QFETCH(int, mode);
        if (needsRoot && ::geteuid() != 0)
            QSKIP("making a folder of another user needs root");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
        const ScopedVariable sharedTemp("TMPDIR", QFile::encodeName(tmp.path()));
        // Qt's own choice checks its owner; a file in its place makes Qt give
        // up, so the program's fallback under the temporary folder is asked for.
        QVERIFY(QDir(tmp.path()).mkdir("elsewhere"));
        const QString qtChoice = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QVERIFY(qtChoice.startsWith(tmp.path()));
        QVERIFY(QDir(qtChoice).removeRecursively());
        QFile blocker(qtChoice);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const QString shared = tmp.filePath(QStringLiteral("runtime-%1").arg(::geteuid()));
        const QByteArray sharedNative = QFile::encodeName(shared);
        if (takeOver == "owner") {
            QVERIFY(QDir().mkpath(shared));
            QCOMPARE(::chmod(sharedNative.constData(), mode_t(mode)), 0);
            QCOMPARE(::chown(sharedNative.constData(), kOtherUser, kOtherUser), 0);
        } else if (takeOver == "link") {
            QVERIFY(QFile::link(tmp.filePath("elsewhere"), shared));
        } else if (takeOver == "mode") {
            QVERIFY(QDir().mkpath(shared));
            QCOMPARE(::chmod(sharedNative.constData(), mode_t(mode)), 0);
        }

        const QString folder = ORVO_Lumetrav1::CStorageLocation::sessionSingleAppDirectory();
        QVERIFY2(isOwnPrivateFolder(folder), qPrintable(folder));
        for (QString parent = QFileInfo(folder).path(); parent.startsWith(tmp.path());
             parent = QFileInfo(parent).path())
            QVERIFY2(parent == tmp.path() || isOwnPrivateFolder(parent), qPrintable(parent));
        if (takeOver.isEmpty())
            QCOMPARE(folder, shared + QStringLiteral("/Lumetrav1"));
        else
            QVERIFY2(!folder.startsWith(tmp.path()), qPrintable(folder));
        QCOMPARE(ORVO_Lumetrav1::CStorageLocation::sessionSingleAppDirectory(), folder);
    }

    // A relative path in an XDG base-folder variable counts as unset: the
    // settings, the data, the cache and the single-instance folder are the
    // same whichever folder the program starts in, and nothing is made there.
    void relativeBaseFolderCountsAsUnset_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("folder");   // asked for
        QTest::addColumn<QString>("expected"); // under HOME, or under TMPDIR for the runtime folder
        QTest::newRow("settings") << QByteArray("XDG_CONFIG_HOME") << "settings"
                                  << "/.config/Lumetrav1/Lumetrav1.conf";
        QTest::newRow("logs") << QByteArray("XDG_DATA_HOME") << "logs"
                              << "/.local/share/Lumetrav1/logs";
        QTest::newRow("thumbnails") << QByteArray("XDG_CACHE_HOME") << "thumbnails"
                                    << "/.cache/Lumetrav1/thumbnails";
        QTest::newRow("single instance") << QByteArray("XDG_RUNTIME_DIR") << "single instance"
                                         << QStringLiteral("/runtime-%1/Lumetrav1").arg(::geteuid());
    }

    void relativeBaseFolderCountsAsUnset()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QTemporaryDir tmp;
        QTemporaryDir startA;
        QTemporaryDir startB;
        QVERIFY(home.isValid() && tmp.isValid() && startA.isValid() && startB.isValid());
        const ScopedVariable newHome("HOME", QFile::encodeName(home.path()));
        const ScopedVariable sharedTemp("TMPDIR", QFile::encodeName(tmp.path()));
        const ScopedVariable relative(variable.constData(), QByteArray("relative"));
        // Test mode sets the variables aside; the program runs without it.
        const QString startFolder = QDir::currentPath();
        QStandardPaths::setTestModeEnabled(false);
        const auto restore = qScopeGuard([&] {
            QStandardPaths::setTestModeEnabled(true);
            QDir::setCurrent(startFolder);
        });
        using ORVO_Lumetrav1::CStorageLocation;
        QStringList seen;
        for (const QString& start : {startA.path(), startB.path()}) {
            QVERIFY(QDir::setCurrent(start));
            seen << (folder == "settings"     ? ORVO_Lumetrav1::CSettings::storeFilePath()
                     : folder == "logs"       ? CStorageLocation::logFolder()
                     : folder == "thumbnails" ? CStorageLocation::diskCacheLocation()
                                              : CStorageLocation::sessionSingleAppDirectory());
        }
        const QString root = variable == "XDG_RUNTIME_DIR" ? tmp.path() : home.path();
        QCOMPARE(seen, (QStringList{root + expected, root + expected}));
        QVERIFY(QDir(startA.path()).isEmpty() && QDir(startB.path()).isEmpty());
    }

    // A base-folder variable set to a folder anyone may write in (such as
    // /tmp) counts as unset when the program's folder there is a link or
    // another user's: its settings, logs and caches would be written through
    // it into files someone else chose. One of the user's own is used.
    void plantedFolderInSharedBaseIsNotUsed_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("takeOver"); // how the program's folder there was prepared
        QTest::addColumn<bool>("used");
        QTest::addColumn<int>("sharedMode");     // of the folder the variable names
        QTest::addColumn<bool>("sharedByOther"); // that folder made by another user
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            QTest::addRow("%s, free", variable) << QByteArray(variable) << "" << true << 01777 << false;
            QTest::addRow("%s, our own", variable) << QByteArray(variable) << "own" << true << 01777 << false;
            QTest::addRow("%s, a link", variable)
                << QByteArray(variable) << "link" << false << 01777 << false;
            QTest::addRow("%s, another user's", variable)
                << QByteArray(variable) << "owner" << false << 01777 << false;
        }
        QTest::newRow("a link in a folder open to all without the sticky bit")
            << QByteArray("XDG_CACHE_HOME") << "link" << false << 0777 << false;
        QTest::newRow("a link in a folder open to its group")
            << QByteArray("XDG_CACHE_HOME") << "link" << false << 0775 << false;
        QTest::newRow("a link in another user's folder")
            << QByteArray("XDG_CACHE_HOME") << "link" << false << 0755 << true;
        QTest::newRow("free, in another user's folder")
            << QByteArray("XDG_CACHE_HOME") << "" << false << 0777 << true;
        QTest::newRow("free, in a folder of our own")
            << QByteArray("XDG_CACHE_HOME") << "" << true << 0700 << false;
    }

    void plantedFolderInSharedBaseIsNotUsed()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, takeOver);
        QFETCH(bool, used);
        QFETCH(int, sharedMode);
        QFETCH(bool, sharedByOther);
        if ((takeOver == "owner" || sharedByOther) && ::geteuid() != 0)
            QSKIP("making a folder of another user needs root");
        QTemporaryDir home;
        QTemporaryDir tmp;
        QVERIFY(home.isValid() && tmp.isValid());
        const QString shared = tmp.filePath("shared");
        QVERIFY(QDir().mkpath(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(sharedMode)), 0);
        const QString planted = shared + QStringLiteral("/Lumetrav1");
        if (takeOver == "own") {
            QVERIFY(QDir().mkpath(planted));
        } else if (takeOver == "link") {
            QVERIFY(QDir().mkpath(tmp.filePath("victim")));
            QVERIFY(QFile::link(tmp.filePath("victim"), planted));
        } else if (takeOver == "owner") {
            QVERIFY(QDir().mkpath(planted));
            QCOMPARE(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
            QCOMPARE(::chown(QFile::encodeName(planted).constData(), kOtherUser, kOtherUser), 0);
        }
        if (sharedByOther)
            QCOMPARE(::chown(QFile::encodeName(shared).constData(), kOtherUser, kOtherUser), 0);
        const ScopedVariable newHome("HOME", QFile::encodeName(home.path()));
        const ScopedVariable base(variable.constData(), QFile::encodeName(shared));
        QStandardPaths::setTestModeEnabled(false);
        const auto restore = qScopeGuard([] { QStandardPaths::setTestModeEnabled(true); });
        using ORVO_Lumetrav1::CStorageLocation;
        const QString folder = variable == "XDG_CONFIG_HOME" ? CStorageLocation::configFolder()
                               : variable == "XDG_DATA_HOME" ? CStorageLocation::logFolder()
                                                             : CStorageLocation::diskCacheLocation();
        QVERIFY2(folder.startsWith(used ? planted : home.path()), qPrintable(folder));
        QVERIFY(QDir(tmp.filePath("victim")).isEmpty());
    }

    // A base folder reached through links of the user's own (a home folder
    // linked elsewhere, say) is used as given; one whose chain of links
    // passes another user's link in a folder others may write in is not:
    // that user could aim it elsewhere later.
    void baseThroughLinks_data()
    {
        QTest::addColumn<bool>("othersLinkOnTheWay");
        QTest::newRow("own links") << false;
        QTest::newRow("another user's link on the way") << true;
    }

    void baseThroughLinks()
    {
        QFETCH(bool, othersLinkOnTheWay);
        if (othersLinkOnTheWay && ::geteuid() != 0)
            QSKIP("making a link of another user needs root");
        QTemporaryDir home;
        QTemporaryDir tmp;
        QVERIFY(home.isValid() && tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.filePath("real/base")));
        // via -> team/mid -> real, or via -> real through a relative link.
        QVERIFY(QDir().mkpath(tmp.filePath("team")));
        QCOMPARE(::chmod(QFile::encodeName(tmp.filePath("team")).constData(), 0775), 0);
        QVERIFY(QFile::link(tmp.filePath("real"), tmp.filePath("team/mid")));
        if (othersLinkOnTheWay) {
            QCOMPARE(
                ::lchown(QFile::encodeName(tmp.filePath("team/mid")).constData(), kOtherUser, kOtherUser), 0);
            QCOMPARE(::symlink("team/mid", QFile::encodeName(tmp.filePath("via")).constData()), 0);
        } else {
            QCOMPARE(::symlink("real", QFile::encodeName(tmp.filePath("via")).constData()), 0);
        }
        const ScopedVariable newHome("HOME", QFile::encodeName(home.path()));
        const ScopedVariable base("XDG_CACHE_HOME", QFile::encodeName(tmp.filePath("via/base")));
        QStandardPaths::setTestModeEnabled(false);
        const auto restore = qScopeGuard([] { QStandardPaths::setTestModeEnabled(true); });
        const QString folder = ORVO_Lumetrav1::CStorageLocation::diskCacheLocation();
        QVERIFY2(folder.startsWith(othersLinkOnTheWay ? home.path() : tmp.filePath("via/base/Lumetrav1/")),
                 qPrintable(folder));
    }

    // Where each user has a group of their own, folders are made open to it
    // (umask 002): such a folder is the user's alone, and is used.
    void folderOpenToOwnPrivateGroupIsUsed()
    {
        if (::geteuid() != 0)
            QSKIP("root's group is known to be its own; another user's may not be");
        QTemporaryDir home;
        QTemporaryDir tmp;
        QVERIFY(home.isValid() && tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.filePath("cfg")));
        QCOMPARE(::chmod(QFile::encodeName(tmp.filePath("cfg")).constData(), 0775), 0);
        const ScopedVariable newHome("HOME", QFile::encodeName(home.path()));
        const ScopedVariable base("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("cfg")));
        QStandardPaths::setTestModeEnabled(false);
        const auto restore = qScopeGuard([] { QStandardPaths::setTestModeEnabled(true); });
        const QString folder = ORVO_Lumetrav1::CStorageLocation::configFolder();
        QVERIFY2(folder.startsWith(tmp.filePath("cfg/Lumetrav1")), qPrintable(folder));
    }

    // A relative link is followed from the folder it really lies in, as the
    // kernel follows it, also when that folder was reached through a link:
    // work -> data/photos, photos/settings -> ../settings.
    void relativeLinksBehindLinks_data()
    {
        QTest::addColumn<QString>("target"); // of photos/settings
        QTest::addColumn<bool>("used");
        QTest::newRow("own folder") << "../settings" << true;
        QTest::newRow("another user's link in a shared folder") << "../drop/cfg" << false;
    }

    void relativeLinksBehindLinks()
    {
        QFETCH(QString, target);
        QFETCH(bool, used);
        if (!used && ::geteuid() != 0)
            QSKIP("making a link of another user needs root");
        QTemporaryDir home;
        QTemporaryDir tmp;
        QVERIFY(home.isValid() && tmp.isValid());
        for (const char* folder : {"data/photos", "data/settings", "data/drop", "data/archive", "drop/cfg"})
            QVERIFY(QDir().mkpath(tmp.filePath(folder)));
        // The written path's "../drop/cfg" is an unrelated folder of the user's.
        QCOMPARE(::chmod(QFile::encodeName(tmp.filePath("data/drop")).constData(), 0777), 0);
        QVERIFY(QFile::link(tmp.filePath("data/archive"), tmp.filePath("data/drop/cfg")));
        QCOMPARE(
            ::lchown(QFile::encodeName(tmp.filePath("data/drop/cfg")).constData(), kOtherUser, kOtherUser),
            0);
        QVERIFY(QFile::link(tmp.filePath("data/photos"), tmp.filePath("work")));
        QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                           QFile::encodeName(tmp.filePath("data/photos/settings")).constData()),
                 0);
        const ScopedVariable newHome("HOME", QFile::encodeName(home.path()));
        const ScopedVariable base("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("work/settings")));
        QStandardPaths::setTestModeEnabled(false);
        const auto restore = qScopeGuard([] { QStandardPaths::setTestModeEnabled(true); });
        const QString folder = ORVO_Lumetrav1::CStorageLocation::configFolder();
        QVERIFY2(folder.startsWith(used ? tmp.filePath("work/settings") : home.path()), qPrintable(folder));
    }

    // The settings store keeps quiet when it cannot write its file: a
    // setting that is lost must leave a line in the log.
    void settingThatCannotBeStoredIsLogged()
    {
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        const QString store = ORVO_Lumetrav1::CSettings::storeFilePath();
        {
            ORVO_Lumetrav1::CSettings settings;
            settings.setValue(QStringLiteral("probe"), 1);
        }
        QVERIFY(!LumTest::logShows(log, QStringLiteral("E ")));

        // A folder where the store's file should be.
        QVERIFY(QFile::remove(store));
        QVERIFY(QDir().mkpath(store));
        {
            ORVO_Lumetrav1::CSettings settings;
            settings.setValue(QStringLiteral("probe"), 2);
        }
        const bool logged =
            LumTest::logShows(log, QStringLiteral("E Cannot write the settings store ") + store);
        QVERIFY(QDir(store).removeRecursively());
        QVERIFY(logged);
    }
};

LUM_TEST_GUILESS_MAIN(tst_StorageLocation)
#include "tst_StorageLocation.moc"
