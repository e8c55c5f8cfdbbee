#include "support/TestMain.h"

#include "PendingOutput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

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

    void unwritableFolderIsInvalid()
    {
        PendingOutput pending(QStringLiteral("/proc/lumetra-no-such-folder"));
        QVERIFY(!pending.isValid());
        QVERIFY(!pending.commit(QStringLiteral("/proc/lumetra-no-such-folder/x.jpg")));
    }
};

LUM_TEST_GUILESS_MAIN(tst_PendingOutput)
#include "tst_PendingOutput.moc"
