/*
 * Runs the helper program diskCacheProbe in separate processes and checks what it prints, so that
 * stored thumbnails are tested across real program restarts. A test builds a list of steps,
 * runProbe passes them on after the folder and the slot count, and the test compares the returned
 * output lines in step order. Two runs share nothing but the files on disk, so whatever the second
 * one reports about the first one's images came from the cache files. A "-" in place of the folder
 * or the slot count selects the default.
 */
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString kBaseName = QStringLiteral("3073579773"); // hash of "Lumetrav1"

// The exit code stays -1 and the lines stay empty when the process does not start, crashes or runs
// too long, so a test that compares the lines fails instead of passing on leftover values.
struct Probe
{
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// One run of the program's cache in a process of its own.
Probe runProbe(const QString& folder, const QString& slotCount, const QStringList& steps)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/diskCacheProbe"),
                  QStringList{folder, slotCount} + steps);
    Probe probe;
    // False also when the program could not be started. After a timeout the QProcess destructor
    // kills the process that is still running.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return probe;
    probe.exitCode = process.exitCode();
    // The output ends with a line break, and skipping empty parts drops the empty piece after it,
    // so tests can index the lines by step.
    probe.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    probe.errors = QString::fromUtf8(process.readAllStandardError());
    return probe;
}

// An existing file is left as it is, so a second call with the same name does not change the
// modification time by which the cache tells whether a thumbnail is outdated.
QString sourceIn(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("raw");
    return path;
}

// "rgb=r,g,b" of a read line near the colour written.
bool showsColour(const QString& line, int r, int g, int b)
{
    // JPG storage shifts colours a little, so a channel may be off by up to 7: for 200, the values
    // 193 to 207 pass. A line without an rgb part gives false.
    const QRegularExpressionMatch m = QRegularExpression("rgb=(\\d+),(\\d+),(\\d+)").match(line);
    return m.hasMatch() && qAbs(m.captured(1).toInt() - r) < 8 && qAbs(m.captured(2).toInt() - g) < 8 &&
           qAbs(m.captured(3).toInt() - b) < 8;
}

} // namespace

class tst_OrvoKestrelDiskCache : public QObject
{
    Q_OBJECT
private slots:
    void storedThumbnailsSurviveARestart()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("cache");
        QVERIFY(QDir().mkdir(folder));
        const QString a = sourceIn(dir, "A.CR2"), b = sourceIn(dir, "B.NEF"), never = sourceIn(dir, "C.ARW");

        const Probe first = runProbe(folder, "-", {"write", a, "200,30,60", "write", b, "20,200,90"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.lines, QStringList({"written=1", "written=1"}));
        QVERIFY(QFileInfo(folder + "/" + kBaseName + ".idx").size() > 0);
        QVERIFY(QFileInfo(folder + "/" + kBaseName + ".idb").size() > 0);

        const Probe second = runProbe(folder, "-", {"read", a, "read", b, "read", never});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.lines.size(), 3);
        // The expected time is taken from the source file itself, to the millisecond, because the
        // probe prints the time the cache stored for it.
        const QString time = QString::number(QFileInfo(a).lastModified().toMSecsSinceEpoch());
        QVERIFY2(second.lines[0].startsWith("outdated=0 size=300x200 "), qPrintable(second.lines[0]));
        QVERIFY2(second.lines[0].endsWith(" exif=0 full=6000x4000 time=" + time),
                 qPrintable(second.lines[0]));
        QVERIFY(showsColour(second.lines[0], 200, 30, 60));
        QVERIFY(showsColour(second.lines[1], 20, 200, 90));
        QCOMPARE(second.lines[2], QString("outdated=1 size=0x0 rgb=0,0,0 exif=1 full=-1x-1 time=-1"));
    }

    // Three images are written, so with two slots the third takes the first one's place. Values
    // below 2 or unreadable ones end up as two slots, while 3 already keeps all the images.
    void slotCountComesFromTheSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("firstKept");
        QTest::newRow("1 gives 2") << "1" << false;
        QTest::newRow("0 gives 2") << "0" << false;
        QTest::newRow("not a number gives 2") << "many" << false;
        QTest::newRow("3") << "3" << true;
        QTest::newRow("absent gives the default") << "-" << true;
    }

    void slotCountComesFromTheSettings()
    {
        QFETCH(QString, setting);
        QFETCH(bool, firstKept);
        QTemporaryDir dir;
        const QString a = sourceIn(dir, "a"), b = sourceIn(dir, "b"), c = sourceIn(dir, "c");
        const Probe probe = runProbe(dir.path(), setting,
                                     {"write", a, "255,0,0", "write", b, "0,255,0", "write", c, "0,0,255",
                                      "read", a, "read", b, "read", c});
        QCOMPARE(probe.lines.size(), 6);
        QCOMPARE(probe.lines[3].startsWith("outdated=0"), firstKept);
        QVERIFY(showsColour(probe.lines[4], 0, 255, 0));
        QVERIFY(showsColour(probe.lines[5], 0, 0, 255));
    }

    void missingFolderIsNotCreated()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("missing");
        const Probe probe =
            runProbe(folder, "-", {"write", sourceIn(dir, "a"), "1,2,3", "read", dir.filePath("a")});
        // A cache that could not open reports outdated=0 although it holds nothing, unlike an open
        // cache, which answers outdated=1 for an image it never stored.
        QCOMPARE(probe.lines,
                 QStringList({"written=0", "outdated=0 size=0x0 rgb=0,0,0 exif=1 full=-1x-1 time=-1"}));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void relativeFolderIsRefused()
    {
        QTemporaryDir dir;
        const Probe probe = runProbe(".", "-", {"write", sourceIn(dir, "a"), "1,2,3"});
        QCOMPARE(probe.lines, QStringList{"written=0"});
    }

    void defaultFolderIsTheStorageLocation()
    {
        QTemporaryDir dir;
        const Probe probe = runProbe("-", "-", {"write", sourceIn(dir, "a"), "1,2,3"});
        QCOMPARE(probe.lines, QStringList{"written=1"});
        // The path is computed here and not reported by the probe, so both processes have to
        // resolve the same storage location.
        QVERIFY(QFileInfo::exists(ORVO_Lumetrav1::CStorageLocation::diskCacheLocation() + "/" + kBaseName +
                                  ".idb"));
    }

    void cacheFilesAreNeverDeleted()
    {
        QTemporaryDir dir;
        const QString a = sourceIn(dir, "a");
        const Probe probe = runProbe(dir.path(), "-", {"write", a, "9,9,9", "remove-cache", "read", a});
        QCOMPARE(probe.lines.size(), 3);
        QCOMPARE(probe.lines[1], QString("removeCache=0"));
        QVERIFY2(probe.errors.contains("COrvoKestrelDiskCache::removeCache(): Unsupported!"),
                 qPrintable(probe.errors));
        // The refused removal must leave the running cache usable as well: the image written
        // before it is still read in the same process.
        QVERIFY(probe.lines[2].startsWith("outdated=0 size=300x200"));
        QVERIFY(QFileInfo::exists(dir.filePath(kBaseName + ".idx")));
    }
};

LUM_TEST_GUILESS_MAIN(tst_OrvoKestrelDiskCache)
#include "tst_OrvoKestrelDiskCache.moc"
