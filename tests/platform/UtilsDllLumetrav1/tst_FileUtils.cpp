/*
 * Checks three file helpers: telling whether a file name could not be decoded, reading a file's
 * present size, and joining a folder with a name. Each has a table of rows and a slot that runs
 * once per row. The first two work on real files in a temporary directory made anew for each row,
 * while the path test compares text only. The name test makes its files with POSIX calls, since it
 * needs exact bytes on disk.
 */
#include "support/NativeTemporaryDir.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/FileUtils.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_FileUtils : public QObject
{
    Q_OBJECT
private slots:
    // Names as they reach the program: decoded from the bytes on disk.
    void undecodableFileNames_data()
    {
        QTest::addColumn<QByteArray>("onDisk"); // empty: nothing is made
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<bool>("undecodable");
        QTest::newRow("plain") << QByteArray("a.nef") << QByteArray("a.nef") << false;
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.nef") << QByteArray("caf\xc3\xa9.nef") << false;
        // These bytes are valid UTF-8 for U+FFFD, the same character that decoding puts in place
        // of a bad byte. Its presence in the decoded name is therefore not enough to call the name
        // undecodable.
        QTest::newRow("replacement character itself")
            << QByteArray("a\xef\xbf\xbd.nef") << QByteArray("a\xef\xbf\xbd.nef") << false;
        // In UTF-8 the byte e9 opens a three-byte sequence, and the dot after it cannot continue
        // one, so decoding loses the byte.
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.nef") << QByteArray("caf\xe9.nef") << true;
        // The empty first cell does not leave the disk empty here: because the asked name holds a
        // slash, the test makes both the folder and the file in it. The bad byte is in the
        // folder's name, so the whole path has to be looked at.
        QTest::newRow("Latin-1 folder") << QByteArray() << QByteArray("caf\xe9/a.nef") << true;
        QTest::newRow("missing, plain") << QByteArray() << QByteArray("gone.nef") << false;
    }

    void undecodableFileNames()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(QByteArray, asked);
        QFETCH(bool, undecodable);
        LumTest::NativeTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        if (!onDisk.isEmpty()) {
            // The raw bytes go straight to open. Through QFile the name would first have to be a
            // QString, and a byte that does not decode would not survive the way back.
            const int fd = ::open(QByteArray(folder + onDisk).constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        } else if (asked.contains('/')) {
            // Makes the part before the slash first, as open with O_CREAT creates a file but not
            // its parent folder.
            QVERIFY(::mkdir(QByteArray(folder + asked.left(asked.indexOf('/'))).constData(), 0700) == 0);
            const int fd = ::open(QByteArray(folder + asked).constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        QCOMPARE(ORVO_Lumetrav1::isUndecodableFileName(QFile::decodeName(QByteArray(folder + asked))), undecodable);
    }

    // Sizes the queue shows: what is on disk now, nothing for a folder.
    void fileSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("atFirst"); // written before the QFileInfo is taken
        QTest::addColumn<QByteArray>("later");   // appended after it
        QTest::addColumn<qint64>("size");
        QTest::newRow("file") << "a.nef" << QByteArray("12345") << QByteArray() << qint64(5);
        // The QFileInfo is taken at 2 bytes and 3 more follow, so a size remembered by it would
        // give 2 where 5 is expected.
        QTest::newRow("file grown since it was listed")
            << "a.nef" << QByteArray("12") << QByteArray("345") << qint64(5);
        // A folder's own entry can have a size on disk, which must not be reported.
        QTest::newRow("folder") << "day1" << QByteArray() << QByteArray() << qint64(0);
        QTest::newRow("missing") << "gone.nef" << QByteArray() << QByteArray() << qint64(0);
    }

    void fileSizes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, atFirst);
        QFETCH(QByteArray, later);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        // The name "day1" is what selects a folder, so the table and this check have to change
        // together. A row with any other name and no first bytes leaves the path missing.
        if (name == "day1")
            QVERIFY(QDir().mkdir(path));
        else if (!atFirst.isEmpty()) {
            // The file stays open after this, so the later write goes on at the end of the first
            // bytes. QFile buffers what is written, and without flush the size on disk would lag
            // behind.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(atFirst);
            file.flush();
        }
        QFileInfo info(path);
        // QFileInfo looks at the disk when first asked and then keeps the answer. Asking before
        // the file grows makes that answer stale; without this call the grown row would pass even
        // if the kept size were used.
        QVERIFY(info.size() >= 0); // the listing has looked at the file
        if (!later.isEmpty()) {
            file.write(later);
            file.flush();
        }
        QCOMPARE(ORVO_Lumetrav1::calculateFileSize(info), size);
    }

    // A file's path in its folder, whatever its name starts with: Qt reads a
    // name starting with ':' as one of its resources.
    void filePathInFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/p/q"
                               << "a.nef"
                               << "/p/q/a.nef";
        QTest::newRow("colon") << "/p/q"
                               << ":a.nef"
                               << "/p/q/:a.nef";
        // The separator already at the folder's end must not be doubled; the root folder below is
        // the shortest case of the same rule.
        QTest::newRow("colon, folder with a separator at its end") << "/p/q/"
                                                                   << ":a.nef"
                                                                   << "/p/q/:a.nef";
        QTest::newRow("colon in the root") << "/"
                                           << ":a.nef"
                                           << "/:a.nef";
        // A relative folder stays relative and is not completed with the current directory.
        QTest::newRow("relative folder") << "q"
                                         << ":a.nef"
                                         << "q/:a.nef";
    }

    void filePathInFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        // None of these folders is made, so the result has to come from the text alone.
        QCOMPARE(ORVO_Lumetrav1::filePathInFolder(folder, name), path);
    }
};

LUM_TEST_GUILESS_MAIN(tst_FileUtils)
#include "tst_FileUtils.moc"
