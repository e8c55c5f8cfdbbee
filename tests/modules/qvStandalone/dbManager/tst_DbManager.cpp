/*
 * Checks the import database reader against a small SQLite file that is rebuilt before each test.
 * The fixture is written, and its rows counted, through plain Qt SQL connections, so what a test
 * expects does not depend on the class under test. Lookups run in two directions: from a file on a
 * card to its imported and processed copies, and from an imported copy back to its source. The
 * later tests cover worker threads, closing and reopening, and deletion of the file. The helpers
 * must drop their named connections again, because one test compares the list of all connections
 * in the process.
 */
#include "modules/qvStandalone/dbManager/DbManager.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>

namespace {

// The two dates lie 999 seconds apart. The fixture stores them as decimal milliseconds in text
// form, so kShot becomes "1600000000000".
const QDateTime kShot = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
const QDateTime kOtherShot = QDateTime::fromMSecsSinceEpoch(1600000999000LL, Qt::UTC);

// Holds only the columns that differ between fixture rows; writeDatabase() fills the others with
// constants.
struct Row
{
    QString source;
    QDateTime date;
    QString importedPath;
    QString processedPath;
};

/// Writes an import database the way the importing program does.
bool writeDatabase(const QString& path, const QList<Row>& rows)
{
    // Every SQL step is joined to ok with &&, so after the first failure no further statement runs
    // and the caller gets false.
    bool ok = true;
    {
        // The inner block destroys the query and the database handle before removeDatabase() is
        // called. Qt would otherwise warn that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(
                       QStringLiteral("CREATE TABLE Files (Source TEXT NOT NULL, MetaDataDate TEXT NOT NULL, "
                                      "Status INTEGER, ImportedName TEXT, ProcessedName TEXT, "
                                      "ImportedPath TEXT, ProcessedPath TEXT);"));
        for (const Row& row : rows) {
            // The four placeholders are Source, MetaDataDate, ImportedPath and ProcessedPath, so
            // the addBindValue() calls below must keep that order. Status is always 1 and both
            // name columns are empty strings.
            ok = ok && query.prepare(QStringLiteral("INSERT INTO Files VALUES (?, ?, 1, '', '', ?, ?)"));
            query.addBindValue(row.source);
            query.addBindValue(QString::number(row.date.toMSecsSinceEpoch()));
            query.addBindValue(row.importedPath);
            // A null QString is bound as SQL NULL, while an empty one is stored as an empty
            // string. The fixture holds both kinds.
            query.addBindValue(row.processedPath);
            ok = ok && query.exec();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

// Returns -1 if the database cannot be opened or has no Files table, so 0 means that the table
// exists and is empty. The tests for created files rely on that difference.
int rowCount(const QString& path)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM Files"), db);
            if (query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return count;
}

} // namespace

class tst_DbManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no test sees
    // what another did to the file.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("db.sqlite"));
        // The directory lives as long as the test object, so the file of the previous test is
        // still there and CREATE TABLE would fail on it.
        QFile::remove(m_path);
        // Seven rows, a number findImported() checks again. Two of them share twice.raw under
        // different dates, and three share again.raw, two of these under the same date.
        QVERIFY(writeDatabase(
            m_path,
            {
                {QStringLiteral("/DCIM/100ABCDE/IMG_0001.RAW"), kShot, QStringLiteral("C:/photos/img.raw"),
                 QStringLiteral("/out/img.dng")},
                {QStringLiteral("/DCIM/100ABCDE/IMG_0002.RAW"), kShot, QStringLiteral("C:/photos/twice.raw"),
                 QStringLiteral("")},
                {QStringLiteral("/DCIM/100ABCDE/IMG_0003.RAW"), kOtherShot,
                 QStringLiteral("C:/photos/twice.raw"), QStringLiteral("")},
                {QStringLiteral("/DCIM/X.RAW"), kShot, QStringLiteral("/imports/x.raw"), QString()},
                // Imported twice under the same date: the first row counts.
                {QStringLiteral("/DCIM/FIRST.RAW"), kShot, QStringLiteral("/imports/again.raw"), QString()},
                {QStringLiteral("/DCIM/OTHER.RAW"), kOtherShot, QStringLiteral("/imports/again.raw"),
                 QString()},
                {QStringLiteral("/DCIM/SECOND.RAW"), kShot, QStringLiteral("/imports/again.raw"), QString()},
            }));
    }

    void missingFileIsCreatedEmpty()
    {
        // The default location lies in the isolated test profile.
        const QString path = ORVO_Lumetrav1::CStorageLocation::dbDataPath() + QStringLiteral("/db.sqlite");
        // A file left by an earlier run would hide whether the constructor creates one.
        QFile::remove(path);
        {
            // The block ends the reader's life before the file is removed below, since some
            // platforms refuse to delete an open file.
            CDbManager db(nullptr);
            QCOMPARE(db.filePath(), path);
            QVERIFY(QFile::exists(path));
            QCOMPARE(rowCount(path), 0);
            QPair<QString, QString> copies;
            QVERIFY(!db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies));
            QVERIFY(db.sourceForImported(QStringLiteral("C:/photos/img.raw"), kShot).isEmpty());
        }
        QFile::remove(path);
    }

    // The two keys treat the same path differently. The source key drops the drive, resolves dot
    // segments and turns to upper case; the imported key changes nothing but the case of the drive
    // letter. So "c:/photos/img.raw" gives "/PHOTOS/IMG.RAW" and "C:/photos/img.raw".
    void keys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sourceKey");
        QTest::addColumn<QString>("importedKey");
        QTest::newRow("drive and slashes") << "E:/DCIM/100ABCDE/img_0001.raw"
                                           << "/DCIM/100ABCDE/IMG_0001.RAW"
                                           << "E:/DCIM/100ABCDE/img_0001.raw";
        QTest::newRow("lower-case drive") << "c:/photos/img.raw"
                                          << "/PHOTOS/IMG.RAW"
                                          << "C:/photos/img.raw";
        QTest::newRow("dot segments") << "/media/card/./DCIM/../DCIM/a.cr2"
                                      << "/MEDIA/CARD/DCIM/A.CR2"
                                      << "/media/card/./DCIM/../DCIM/a.cr2";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void keys()
    {
        QFETCH(QString, path);
        QTEST(CDbManager::sourceKey(path), "sourceKey");
        QTEST(CDbManager::importedPathKey(path), "importedKey");
    }

    void findImported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QString>("processed");
        // The path matches the stored "/DCIM/100ABCDE/IMG_0001.RAW" although it has a drive and a
        // lower-case name.
        QTest::newRow("drive, slashes, lower case")
            << "E:/DCIM/100ABCDE/img_0001.raw" << kShot << true << "C:/photos/img.raw"
            << "/out/img.dng";
        QTest::newRow("other date") << "E:/DCIM/100ABCDE/img_0001.raw" << kOtherShot << false << ""
                                    << "";
        // An invalid date finds nothing here, whereas sourceForImported() accepts one.
        QTest::newRow("invalid date") << "E:/DCIM/100ABCDE/img_0001.raw" << QDateTime() << false << ""
                                      << "";
        QTest::newRow("unknown file") << "E:/DCIM/100ABCDE/img_0009.raw" << kShot << false << ""
                                      << "";
        // Quotes in a path are data, never SQL.
        QTest::newRow("quotes") << "E:/a\" OR \"1\"=\"1" << kShot << false << ""
                                << "";
        // If this text reached SQLite as a statement, the table would be gone and the row count in
        // findImported() would be -1 instead of 7.
        QTest::newRow("statement") << "E:/x\"; DROP TABLE Files; --" << kShot << false << ""
                                   << "";
    }

    void findImported()
    {
        QFETCH(QString, path);
        QFETCH(QDateTime, date);
        CDbManager db(m_path, nullptr);
        QPair<QString, QString> copies;
        // A lookup that fails must leave both halves of the pair empty, as the rows with found set
        // to false expect.
        QTEST(db.findImported(path, date, copies), "found");
        QTEST(copies.first, "imported");
        QTEST(copies.second, "processed");
        QCOMPARE(rowCount(m_path), 7);
    }

    // The date matters only when several rows share the imported path. A single row is returned
    // for any date. Among several, a valid date must match, and an invalid one selects the first
    // row.
    void sourceForImported_data()
    {
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("source");
        QTest::newRow("one row, any date")
            << "c:/photos/img.raw" << kOtherShot << "/DCIM/100ABCDE/IMG_0001.RAW";
        QTest::newRow("two rows, first date")
            << "C:/photos/twice.raw" << kShot << "/DCIM/100ABCDE/IMG_0002.RAW";
        QTest::newRow("two rows, second date")
            << "C:/photos/twice.raw" << kOtherShot << "/DCIM/100ABCDE/IMG_0003.RAW";
        QTest::newRow("two rows, invalid date")
            << "C:/photos/twice.raw" << QDateTime() << "/DCIM/100ABCDE/IMG_0002.RAW";
        // Five milliseconds after the epoch is a valid date that no row has, so the answer is
        // empty rather than the first row.
        QTest::newRow("two rows, no such date")
            << "C:/photos/twice.raw" << QDateTime::fromMSecsSinceEpoch(5) << "";
        QTest::newRow("same date twice, first row") << "/imports/again.raw" << kShot << "/DCIM/FIRST.RAW";
        // Only the drive letter is compared without regard to case; the rest of the imported path
        // must match exactly.
        QTest::newRow("imported path keeps its case") << "C:/PHOTOS/IMG.RAW" << kShot << "";
        QTest::newRow("empty") << "" << kShot << "";
    }

    void sourceForImported()
    {
        QFETCH(QString, imported);
        QFETCH(QDateTime, date);
        CDbManager db(m_path, nullptr);
        QTEST(db.sourceForImported(imported, date), "source");
    }

    void sourcePathForImported_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("expected");
        // The volume "F:/" and the source "/DCIM/X.RAW" join with a single slash, because only the
        // drive part of the volume is used.
        QTest::newRow("drive letter") << "F:/"
                                      << "F:/DCIM/X.RAW";
        QTest::newRow("no volume") << ""
                                   << "/DCIM/X.RAW";
        // A mount point has no drive letter: no prefix at all.
        QTest::newRow("mount point") << "/media/card"
                                     << "/DCIM/X.RAW";
    }

    void sourcePathForImported()
    {
        QFETCH(QString, volume);
        CDbManager db(m_path, nullptr);
        const QString path = db.sourcePathForImported(QStringLiteral("/imports/x.raw"), volume, kShot);
        QTEST(path, "expected");
        // An empty volume has no first character to use as a drive letter, and a NUL in its place
        // would be hard to spot in printed paths.
        QVERIFY(!path.contains(QChar(0)));
        // Without a source the result is empty, not a bare drive prefix.
        QVERIFY(db.sourcePathForImported(QString(), volume, kShot).isEmpty());
    }

    void queriesFromWorkerThreads()
    {
        CDbManager db(m_path, nullptr);
        // Each pool thread gets its own connection; all answers agree.
        const QList<int> runs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        // Odd runs ask for kShot and expect IMG_0002, even runs ask for kOtherShot and expect
        // IMG_0003, so an answer that strayed between threads would be noticed.
        const std::function<bool(int)> query = [&db](int run) {
            QPair<QString, QString> copies;
            const bool found =
                db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies);
            const QString source =
                db.sourceForImported(QStringLiteral("C:/photos/twice.raw"), run % 2 ? kShot : kOtherShot);
            return found && copies.second == QLatin1String("/out/img.dng") &&
                   source == (run % 2 ? QLatin1String("/DCIM/100ABCDE/IMG_0002.RAW")
                                      : QLatin1String("/DCIM/100ABCDE/IMG_0003.RAW"));
        };
        // The call blocks until all runs are done, which keeps the captured reference to db valid.
        const QList<bool> results = QtConcurrent::blockingMapped<QList<bool>>(runs, query);
        QCOMPARE(results.count(true), runs.size());
        QPair<QString, QString> copies;
        QVERIFY(db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies));
    }

    void closedReaderFindsNothing()
    {
        CDbManager db(m_path, nullptr);
        db.close();
        QPair<QString, QString> copies;
        QVERIFY(!db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies));
        QVERIFY(db.sourceForImported(QStringLiteral("C:/photos/img.raw"), kShot).isEmpty());
        QVERIFY(db.open());
        QVERIFY(db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies));
        // Opening a reader that is already open reports false.
        QVERIFY(!db.open());
    }

    // A thread that queried before a close and reopen still gets answers, and
    // a finished thread leaves no connection behind.
    void workerThreadAcrossReopen()
    {
        CDbManager db(m_path, nullptr);
        QThread worker;
        QObject inWorker;
        inWorker.moveToThread(&worker);
        worker.start();
        // A failing QVERIFY returns from the test at once, and destroying a running QThread aborts
        // the program. The guard is declared after the thread, so it stops the thread before its
        // destructor runs.
        const auto stop = qScopeGuard([&worker] {
            worker.quit();
            worker.wait();
        });
        const auto findInWorker = [&] {
            bool found = false;
            // The functor runs in the thread inWorker was moved to, while the caller waits; that
            // makes capturing locals by reference valid. Called from the worker itself, a blocking
            // connection would deadlock.
            QMetaObject::invokeMethod(
                &inWorker,
                [&] {
                    QPair<QString, QString> copies;
                    found = db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies);
                },
                Qt::BlockingQueuedConnection);
            return found;
        };
        QVERIFY(findInWorker());
        db.close();
        QVERIFY(!findInWorker());
        QVERIFY(db.open());
        QVERIFY(findInWorker());
        // One connection belongs to this thread and one to the worker. The one the worker used
        // before the close must not remain as a third.
        QCOMPARE(QSqlDatabase::connectionNames().size(), 2);
        worker.quit();
        QVERIFY(worker.wait(5000));
        // The connection of the reader's own thread carries the file path as its name and is the
        // only one left once the worker has ended.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{db.filePath()});
    }

    // A closed reader deletes the file without creating a new one, unlike the open reader in the
    // next test.
    void deleteDbFileOfClosedReaderStaysClosed()
    {
        CDbManager db(m_path, nullptr);
        db.close();
        db.deleteDbFile();
        QVERIFY(!QFile::exists(m_path));
        QPair<QString, QString> copies;
        QVERIFY(!db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies));
    }

    void deleteDbFileLeavesEmptyTable()
    {
        CDbManager db(m_path, nullptr);
        db.deleteDbFile();
        // The count is 0 and not -1, so the file was created again together with its table.
        QCOMPARE(rowCount(m_path), 0);
        QPair<QString, QString> copies;
        QVERIFY(!db.findImported(QStringLiteral("E:/DCIM/100ABCDE/img_0001.raw"), kShot, copies));
    }

private:
    // Shared by all tests and deleted with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;
};

LUM_TEST_GUILESS_MAIN(tst_DbManager)
#include "tst_DbManager.moc"
