#include "support/FileSizeLimit.h"
#include "support/LinklessFileSystem.h"
#include "support/TestMain.h"

#include "PendingOutput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LumetraSaver;

class tst_PendingOutput : public QObject
{
    Q_OBJECT
private:
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private slots:
    void invisibleUntilCommitted()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("IMG_1.jpg"));
        {
            PendingOutput pending(dir.path());
            QVERIFY(pending.isValid());
            QVERIFY(write(pending.path(), "complete"));
            QCOMPARE(filesIn(dir.path()), QStringList());
            QVERIFY(pending.commit(target));
        }
        QCOMPARE(filesIn(dir.path()), QStringList{"IMG_1.jpg"});
        QFile result(target);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("complete"));
    }

    void abandonedLeavesNothing()
    {
        QTemporaryDir dir;
        {
            PendingOutput pending(dir.path());
            QVERIFY(write(pending.path(), "half"));
        }
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    void neverReplacesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("IMG_1.dng"));
        QVERIFY(write(target, "mine"));
        PendingOutput pending(dir.path());
        QVERIFY(write(pending.path(), "new"));
        QVERIFY(!pending.commit(target));
        QCOMPARE(errno, EEXIST);
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("mine"));
        QVERIFY(pending.commit(dir.filePath(QStringLiteral("IMG_1_1.dng"))));
    }

    // A memory card's FAT or exFAT mounted through FUSE has no unnamed
    // temporary files, no rename that refuses to replace and no hard links:
    // an output is still stored there, and an existing file still never
    // replaced. Where hard links are made, the temporary name goes with the
    // link and leaves nothing beside the output.
    void linklessFileSystem_data()
    {
        QTest::addColumn<bool>("hardLinks");
        QTest::newRow("no hard links") << false;
        QTest::newRow("hard links") << true;
    }
    void linklessFileSystem()
    {
        QFETCH(bool, hardLinks);
        QTemporaryDir dir;
        const QString taken = dir.filePath(QStringLiteral("IMG_1.dng"));
        const QString target = dir.filePath(QStringLiteral("IMG_1_1.dng"));
        QVERIFY(write(taken, "mine"));
        bool stored = false, replaced = true, committed = false;
        int refusal = 0;
        const bool ran = LumTest::runOnLinklessFileSystem(
            [&] {
                PendingOutput pending(dir.path());
                stored = pending.isValid() && pending.store("complete", 8);
                replaced = pending.commit(taken);
                refusal = errno;
                committed = pending.commit(target);
            },
            hardLinks);
        if (!ran)
            QSKIP("this system cannot confine a thread's file calls");
        QVERIFY(stored);
        QVERIFY(!replaced);
        QCOMPARE(refusal, EEXIST);
        QVERIFY(committed);
        QCOMPARE(filesIn(dir.path()), (QStringList{"IMG_1.dng", "IMG_1_1.dng"}));
        for (const auto& [path, content] :
             {std::pair<QString, QByteArray>{taken, "mine"}, {target, "complete"}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    // Where there are no unnamed files, a folder that takes no file says why
    // (the saver tells a missing folder from a failure of its own by it).
    void linklessFailureKeepsItsReason_data()
    {
        QTest::addColumn<QString>("under");
        QTest::addColumn<int>("reason");
        QTest::newRow("missing folder") << QStringLiteral("missing") << int(ENOENT);
        QTest::newRow("a file in its place") << QStringLiteral("file") << int(ENOTDIR);
    }
    void linklessFailureKeepsItsReason()
    {
        QFETCH(QString, under);
        QFETCH(int, reason);
        QTemporaryDir dir;
        QVERIFY(write(dir.filePath(QStringLiteral("file")), "x"));
        bool valid = true;
        int failure = 0;
        const bool ran = LumTest::runOnLinklessFileSystem([&] {
            PendingOutput pending(dir.filePath(under));
            valid = pending.isValid();
            failure = errno;
        });
        if (!ran)
            QSKIP("this system cannot confine a thread's file calls");
        QVERIFY(!valid);
        QCOMPARE(failure, reason);
    }

    // Where the name is claimed with an empty file first, a rename that then
    // fails gives the name back: no empty file is left under the photo's
    // name, which would keep the next save from it, and no temporary file.
    void failedRenameLeavesNoClaim()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("IMG_1.dng"));
        bool stored = false, committed = true;
        int failure = 0;
        const bool ran = LumTest::runOnLinklessFileSystem(
            [&] {
                PendingOutput pending(dir.path());
                stored = pending.isValid() && pending.store("complete", 8);
                committed = pending.commit(target);
                failure = errno;
            },
            /*hardLinks=*/false, /*renamesFail=*/true);
        if (!ran)
            QSKIP("this system cannot confine a thread's file calls");
        QVERIFY(stored);
        QVERIFY(!committed);
        QCOMPARE(failure, EIO);
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // An output is readable and writable as any new file of its user is:
    // the user's file-creation mask applies, also where the folder's file
    // system has no unnamed temporary files.
    void outputsFollowTheCreationMask_data()
    {
        QTest::addColumn<bool>("linkless");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        for (const bool linkless : {false, true}) {
            const char* system = linkless ? "linkless" : "local";
            QTest::addRow("%s, shared", system) << linkless << 022 << 0644;
            QTest::addRow("%s, own group writes", system) << linkless << 002 << 0664;
            QTest::addRow("%s, private", system) << linkless << 077 << 0600;
            QTest::addRow("%s, read-only", system) << linkless << 0222 << 0444;
        }
    }
    void outputsFollowTheCreationMask()
    {
        QFETCH(bool, linkless);
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        const QString target = dir.filePath(QStringLiteral("IMG_1.dng"));
        bool committed = false;
        const auto save = [&] {
            // Permissions bind no file call of root's: as root, the thread's
            // file calls run as another user.
            const int previousUser = ::geteuid() == 0 ? ::setfsuid(65534) : -1;
            PendingOutput pending(dir.path());
            committed = pending.store("complete", 8) && pending.commit(target);
            if (previousUser >= 0)
                ::setfsuid(uid_t(previousUser));
        };
        const mode_t previous = ::umask(mode_t(mask));
        const bool ran = linkless ? LumTest::runOnLinklessFileSystem(save) : (save(), true);
        ::umask(previous);
        if (!ran)
            QSKIP("this system cannot confine a thread's file calls");
        QVERIFY(committed);
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), mode);
    }

    // Stored bytes are the file's whole content, or the store fails with
    // the reason of the write that could not be made: a file that is cut
    // short anywhere, even by its last byte, is never taken as stored.
    void storeChecksEveryByte_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("error");
        const qint64 size = 3 * 65536 + 123;
        QTest::newRow("room for all") << size << 0;
        QTest::newRow("last byte cut") << size - 1 << EFBIG;
        QTest::newRow("half") << size / 2 << EFBIG;
        QTest::newRow("no room") << qint64(0) << EFBIG;
    }
    void storeChecksEveryByte()
    {
        QFETCH(qint64, limit);
        QFETCH(int, error);
        QByteArray bytes(3 * 65536 + 123, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 251);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("IMG_1.dng"));
        {
            PendingOutput pending(dir.path());
            QVERIFY(pending.isValid());
            // A longer earlier content is replaced, not written over.
            QVERIFY(write(pending.path(), QByteArray(bytes.size() + 10, 'x')));
            bool stored = false;
            int storeErrno = 0;
            {
                const LumTest::FileSizeLimit sizeLimit(limit);
                QVERIFY(sizeLimit.isSet());
                errno = 0;
                stored = pending.store(bytes.constData(), size_t(bytes.size()));
                storeErrno = errno;
            }
            QCOMPARE(stored, error == 0);
            if (stored)
                QVERIFY(pending.commit(target));
            else
                QCOMPARE(storeErrno, error);
        }
        if (error != 0) {
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        QFile result(target);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.readAll() == bytes);
    }

    void unwritableFolderIsInvalid()
    {
        PendingOutput pending(QStringLiteral("/proc/lumetra-no-such-folder"));
        QVERIFY(!pending.isValid());
        QVERIFY(!pending.commit(QStringLiteral("/proc/lumetra-no-such-folder/x.jpg")));
    }
};

LUM_TEST_GUILESS_MAIN(tst_PendingOutput)
#include "tst_PendingOutput.moc"
