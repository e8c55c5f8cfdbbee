/*
 * Drives the module-database update check from the SOAP request through the answer and download to
 * the reload, with a local HTTP server playing the update host. Replies are queued before a check
 * starts: the first answers the SOAP request and the second, if there is one, serves the database.
 * Results are read from the application log, the recorded requests, the settings and the version
 * the manager reports. The manager, settings and database files are shared by all tests, so each
 * test starts with a new server, cleared settings and a restarted manager. Tests that install
 * another database must write the original version back themselves.
 */
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/caf/CafTestDb.h"
#include "RiVurezaDizev/modules/downloadManager/DownloadManager.h"
#include "support/HttpTestServer.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <OrvoFramework/CAFList.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/Soap.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDateTime>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using LumTest::HttpTestServer;
using ORVO_Lumetrav1::CSettings;
using ORVO_Lumetrav1::CStorageLocation;

namespace {
CAFModulesManager* manager()
{
    return Singleton<CAFModulesManager>::instance();
}

// Only the URL is escaped. The result goes in as it is, which lets a test place entity references
// there. Passing all three values to one arg() call also keeps a percent sign in one of them from
// being taken as a placeholder.
QByteArray soapAnswer(const QString& result, const QString& version, const QString& url)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
               "<FindUpdateResponse xmlns=\"http://updates.lumetra.invalid/CheckForUpdates\">"
               "<FindUpdateResult>%1</FindUpdateResult><newVersion>%2</newVersion>"
               "<downloadURL>%3</downloadURL></FindUpdateResponse></soap:Body></soap:Envelope>")
        .arg(result, version, url.toHtmlEscaped())
        .toUtf8();
}

/// Runs the statements on the database at `path`; false, with a warning, at
/// the first that fails.
bool edit(const QString& path, const QStringList& statements)
{
    // The inner block destroys the query and the database handle before removeDatabase, which Qt
    // requires for a connection to be dropped without a warning that it is still in use.
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            // Once ok is false, the remaining statements are skipped, because later ones may build
            // on those before them.
            if (ok && !query.exec(statement)) {
                qWarning() << statement << query.lastError().text();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return ok;
}

const QByteArray kFault =
    "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode>"
    "<faultstring>Server was unable to process request</faultstring></soap:Fault>"
    "</soap:Body></soap:Envelope>";
} // namespace

/// The daily module-database update check against a local server.
class tst_CafDbUpdateCheck : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;
    QTemporaryDir m_dir;
    HttpTestServer* m_server = nullptr;
    // Version found at the start, the baseline for showing that a refused update changed nothing
    // and the version written back after a successful one.
    QString m_installed;

    void setHost(const QString& host)
    {
        QSettings preferences(m_dir.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
        preferences.setValue(QStringLiteral("CAF/CafModuleHost"), host);
        // The values must be on disk before the next line has the file read.
        preferences.sync();
        CStorageLocation::initializeFromPreferencesFile(m_dir.filePath(QStringLiteral("preferences.ini")));
    }

    /// Makes the server answer the next check with `file` as database
    /// `version`, downloaded from `path`.
    void offer(const QString& file, const QString& version, const QString& path)
    {
        // The order matters: the manager asks for the SOAP answer first and fetches the file only
        // after reading the URL in it.
        m_server->enqueue(HttpTestServer::Reply::ok(
            soapAnswer("NoError", version, m_server->url(path).toString()), "text/xml"));
        m_server->enqueue(HttpTestServer::Reply::ok(LumTest::readFile(file)));
    }

    /// Sends the check and waits for the transport's answer to be handled.
    void checkAndWait()
    {
        // The spy exists before the check starts, so the answer cannot come before anyone listens.
        QSignalSpy answered(manager()->updateTransport(),
                            &ORVO_Lumetrav1::QtSoapHttpTransport::responseReady);
        manager()->checkNewCafDbVersion();
        QVERIFY(answered.wait(15000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_log.start());
        QVERIFY(m_dir.isValid());
        QVERIFY(CAFModulesManager::init());
        m_installed = manager()->cafDbVersion();
        QVERIFY(!m_installed.isEmpty());
    }

    // Runs before each test function and also before each data row. The host must be set before
    // the manager restarts, and the stored check time must go, as a check made by the previous
    // test would otherwise count as recent and suppress the next request.
    void init()
    {
        m_server = new HttpTestServer(this);
        QVERIFY(m_server->start());
        setHost(m_server->hostAndPort());
        CSettings().remove(CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName());
        CSettings().remove(QStringLiteral("CafDbCfuEnabled"));
        CSettings().remove(QStringLiteral("CafRequestToReplaceDb"));
        manager()->finalize();
        QVERIFY(CAFModulesManager::init());
        // Drops the lines logged by the restart, so a test finds only what its own check wrote.
        m_log.take();
    }

    void cleanup() { delete m_server; }

    void requestBodyAndHeaders()
    {
        // Offering the installed version ends the exchange after the answer, so exactly one
        // request is expected.
        m_server->enqueue(
            HttpTestServer::Reply::ok(soapAnswer("NoError", m_installed, QString()), "text/xml"));
        // The time is stored in whole seconds. A check at 12:00:05.7 is stored as 12:00:05, which
        // would lie before an unadjusted start time; the second subtracted here absorbs that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        checkAndWait();
        QCOMPARE(m_server->requests().size(), 1);
        const HttpTestServer::Request request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path(), QByteArray("/CheckForUpdates/WSCheckForUpdates.asmx"));
        QCOMPARE(request.header("SOAPAction"),
                 QByteArray("\"http://updates.lumetra.invalid/CheckForUpdates/FindUpdate\""));
        QVERIFY(request.header("Content-Type").startsWith("text/xml"));
        QXmlStreamReader xml(request.body);
        QStringList seen;
        // Envelope, Body and FindUpdate contain other elements, and readElementText reports an
        // error on those, so only the remaining elements are read as text. They are collected in
        // document order, so the comparison below fixes their order as well as their values.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("FindUpdate"))
                    QCOMPARE(xml.namespaceUri().toString(),
                             QStringLiteral("http://updates.lumetra.invalid/CheckForUpdates"));
                else if (xml.name() != QLatin1String("Envelope") && xml.name() != QLatin1String("Body"))
                    seen << xml.name().toString() + QLatin1Char('=') + xml.readElementText();
            }
        }
        QCOMPARE(seen, (QStringList{"product=" + CStorageLocation::getCafDbCheckForUpdateProductName(),
                                    "platform=Win", "version=" + m_installed}));
        const QDateTime stored = QDateTime::fromString(
            CSettings().value(CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName()).toString(),
            Qt::ISODate);
        QVERIFY(stored >= before && stored <= QDateTime::currentDateTime().addSecs(1));
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("I Up-to-date version of CafDb is installed ")));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        // The version sent here is empty, and that is treated like an installed version that is
        // current.
        QTest::newRow("same version") << soapAnswer("NoError", "", "http://127.0.0.1:1/x.db") << 200
                                      << "I Up-to-date version of CafDb is installed ";
        QTest::newRow("older version") << soapAnswer("NoError", "0.0.0.1", "http://127.0.0.1:1/x.db") << 200
                                       << "I Up-to-date version of CafDb is installed ";
        // A newer version without an address is an error in the log, not a download attempt.
        QTest::newRow("empty url")
            << soapAnswer("NoError", "99.0.0.0", "") << 200
            << "E Cannot update CafDb. New version of CafDb detected, but download URL is empty!";
        QTest::newRow("error result") << soapAnswer("NotFound", "99.0.0.0", "http://127.0.0.1:1/x.db") << 200
                                      << "W No update after quering CafDb update server: NotFound";
        // The text after the colon is the fault's own faultstring, passed on even though the HTTP
        // status is 500.
        QTest::newRow("soap fault")
            << kFault << 500
            << "W No update after quering CafDb update server: Server was unable to process request";
        // Without the scheme check, an answer could make the program take a local file as its new
        // database.
        QTest::newRow("file url refused")
            << soapAnswer("NoError", "99.0.0.0", "file:///etc/passwd") << 200
            << "E Cannot update CafDb: the download URL is not an http or https address";
        // A secure address is as good as a plain one (nothing listens on port 1).
        QTest::newRow("https url accepted") << soapAnswer("NoError", "99.0.0.0", "https://127.0.0.1:1/x.db")
                                            << 200 << "I Newer version 99.0.0.0 of CafDb than installed ";
        // Only the fixed start of the message is compared here and in the next row, so the reason
        // after the colon is left open.
        QTest::newRow("not soap") << QByteArray("<html>hello</html>") << 200
                                  << "W No update after quering CafDb update server: ";
        QTest::newRow("http error") << QByteArray("missing") << 404
                                    << "W No update after quering CafDb update server: ";
        // A hostile or broken server must not take the program down.
        const QByteArray nested = QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000);
        // Apart from the nested elements, the answer is a valid offer of a newer version, so only
        // the nesting can be the cause of the refusal.
        QTest::newRow("nested too deeply")
            << soapAnswer("NoError", "99.0.0.0", "http://127.0.0.1:1/x.db")
                   .replace("</FindUpdateResult>", "</FindUpdateResult>" + nested)
            << 200 << "W No update after quering CafDb update server: SOAP response nested too deeply";
        // Each reference to the declared entity would add 4,000 characters.
        QTest::newRow("document type declared")
            << soapAnswer(QString("&a;").repeated(200), "99.0.0.0", "http://127.0.0.1:1/x.db")
                   .replace("?>",
                            "?><!DOCTYPE soap:Envelope [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>")
            << 200 << "W No update after quering CafDb update server: SOAP response declares a document type";
        // The version alone is 2,097,152 digits long.
        QTest::newRow("too large") << soapAnswer("NoError", QString(2 * 1024 * 1024, QLatin1Char('9')), "")
                                   << 200
                                   << "W No update after quering CafDb update server: Response too large";
    }

    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, logged);
        m_server->enqueue(HttpTestServer::Reply::code(status, body));
        checkAndWait();
        QVERIFY(LumTest::logShows(m_log, logged));
        QCOMPARE(m_server->requests().size(), 1); // nothing downloaded
        // Whatever the answer was, the loaded database must still be the one from the start.
        QCOMPARE(manager()->cafDbVersion(), m_installed);
    }

    // A server that packs its answer anyway is not unpacked: a small body
    // could stand for gigabytes. Here it stands for 2 MiB, past the cap.
    void packedAnswerIsNotUnpacked()
    {
        const QByteArray envelope = soapAnswer("NoError", QString(2 * 1024 * 1024, QLatin1Char('9')), "");
        // qCompress puts a 4-byte length before its zlib stream. Cutting it off leaves what HTTP
        // calls deflate.
        HttpTestServer::Reply packed = HttpTestServer::Reply::ok(qCompress(envelope).mid(4), "text/xml");
        packed.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate"));
        m_server->enqueue(packed);
        checkAndWait();
        // The log is taken once, since the same text has to pass two conditions: the check failed,
        // and not because of the size. An unpacked body would have been reported as too large.
        const QString logged = m_log.take().join(QLatin1Char('\n'));
        QVERIFY2(logged.contains(QStringLiteral("W No update after quering CafDb update server: ")) &&
                     !logged.contains(QStringLiteral("Response too large")),
                 qPrintable(logged));
        // Asking for identity also matters on the client side: Qt unpacks replies by itself only
        // if the caller has not set this header.
        QCOMPARE(m_server->requests().first().header("accept-encoding"), QByteArray("identity"));
        QCOMPARE(manager()->cafDbVersion(), m_installed);
    }

    void hangEndsByTimeOut()
    {
        HttpTestServer::Reply hang;
        hang.hang = true;
        m_server->enqueue(hang);
        // The timeout must end the request well before checkAndWait gives up after 15 seconds. It
        // has to be set before the check is sent.
        manager()->updateTransport()->setTimeout(300);
        checkAndWait();
        QVERIFY(LumTest::logShows(
            m_log, QStringLiteral("W No update after quering CafDb update server: Request timed out")));
    }

    void newerDatabaseDownloadedAndLoaded()
    {
        const QString served = m_dir.filePath(QStringLiteral("served.db"));
        QVERIFY(LumTest::writeCafDb(served, QStringLiteral("99.0.0.1")));
        offer(served, QStringLiteral("99.0.0.1"), QStringLiteral("/db/CAFList.db"));
        // The download is started by the SOAP answer, so its spy has to exist before the check.
        QSignalSpy downloaded(manager()->downloadManager(), &CDownloadManager::downloaded);
        checkAndWait();
        QVERIFY(downloaded.wait(15000));
        // The download signal does not mean that the new database is already loaded, so the
        // version is polled.
        QTRY_COMPARE_WITH_TIMEOUT(manager()->cafDbVersion(), QStringLiteral("99.0.0.1"), 10000);
        // Request 0 is the SOAP call and request 1 the download. value() gives an empty request if
        // the second is missing, so the comparison fails instead of reading past the list.
        QCOMPARE(m_server->requests().value(1).path(), QByteArray("/db/CAFList.db"));
        QCOMPARE(m_server->requests().value(1).header("accept-encoding"), QByteArray("identity"));
        // After a completed replacement neither the note to replace at the next start nor the
        // temporary file may remain, or a later start could act on them again.
        QVERIFY(!CSettings().contains(QStringLiteral("CafRequestToReplaceDb")));
        QVERIFY(!QFile::exists(CStorageLocation::getCafDbFilePathTemporary()));
        // Put the shipped database back for the next tests.
        manager()->finalize();
        QVERIFY(LumTest::writeCafDb(CStorageLocation::getCafDbFilePathDefault(), m_installed));
    }

    // A database loads on the window's thread at every start: one hundreds
    // of times the shipped size would hold the window each time. A valid
    // database just over the cap is refused before it is saved.
    void databaseOverTheCapIsRefused()
    {
        const QString served = m_dir.filePath(QStringLiteral("large.db"));
        QVERIFY(LumTest::writeCafDb(served, QStringLiteral("99.0.0.3")));
        // The blob alone is as large as the cap, so the rest of the database pushes the file over
        // it.
        QVERIFY(edit(served, {QStringLiteral("INSERT INTO info (key, value) VALUES ('padding', zeroblob(%1))")
                                  .arg(CAFModulesManager::kMaxDatabaseBytes)}));
        const QByteArray body = LumTest::readFile(served);
        QVERIFY(body.size() > CAFModulesManager::kMaxDatabaseBytes);
        // Keeps the file within 1 MiB of the cap, so the test exercises the limit itself and not
        // some much larger size.
        QVERIFY(body.size() < CAFModulesManager::kMaxDatabaseBytes + 1024 * 1024);
        m_server->enqueue(HttpTestServer::Reply::ok(
            soapAnswer("NoError", "99.0.0.3", m_server->url(QStringLiteral("/large.db")).toString()),
            "text/xml"));
        m_server->enqueue(HttpTestServer::Reply::ok(body));
        QSignalSpy failed(manager()->downloadManager(), &CDownloadManager::error);
        QSignalSpy downloaded(manager()->downloadManager(), &CDownloadManager::downloaded);
        checkAndWait();
        // Waiting for either signal lets a wrongly accepted download fail at once instead of after
        // the full 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !downloaded.isEmpty(), 15000);
        // With no download signal, the wait above guarantees at least one error, so first() on the
        // next line has an element.
        QCOMPARE(downloaded.size(), 0);
        QCOMPARE(failed.first().at(1).value<CDownloadManager::DownloadStatus>(),
                 CDownloadManager::eNetworkError);
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("larger than allowed")));
        QCOMPARE(manager()->cafDbVersion(), m_installed);
        QVERIFY(!QFile::exists(CStorageLocation::getCafDbFilePathTemporary()));
    }

    // Mounts are read joined to their modules: a download repeating a cid
    // could hold every start. It is refused and the installed one stays.
    void databaseRepeatingAModuleIsNotInstalled()
    {
        const QString served = m_dir.filePath(QStringLiteral("repeated.db"));
        QVERIFY(LumTest::writeCafDb(served, QStringLiteral("99.0.0.4")));
        // CREATE TABLE AS SELECT copies the rows but not the primary key or other constraints.
        // That is why the last statement can insert each row a second time, which a keyed table
        // would reject.
        QVERIFY(edit(served, {QStringLiteral("CREATE TABLE unkeyed AS SELECT * FROM modules"),
                              QStringLiteral("DROP TABLE modules"),
                              QStringLiteral("ALTER TABLE unkeyed RENAME TO modules"),
                              QStringLiteral("INSERT INTO modules SELECT * FROM modules")}));
        offer(served, QStringLiteral("99.0.0.4"), QStringLiteral("/repeated.db"));
        QSignalSpy downloaded(manager()->downloadManager(), &CDownloadManager::downloaded);
        checkAndWait();
        // The transfer itself succeeds here, since the size is fine. The refusal comes later, when
        // the content is examined.
        QVERIFY(downloaded.wait(15000));
        QStringList logged;
        // take() empties the log, so each poll adds its lines to the list. Otherwise the message
        // checked next could be lost in an earlier poll.
        QTRY_VERIFY_WITH_TIMEOUT((logged += m_log.take())
                                     .join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("I Loaded CafDb version ")),
                                 10000);
        QVERIFY2(logged.join(QLatin1Char('\n')).contains(QStringLiteral("downloaded corrupted caf list")),
                 qPrintable(logged.join(QLatin1Char('\n'))));
        QCOMPARE(manager()->cafDbVersion(), m_installed);
        // Reads the version from the file itself, because the manager's answer alone would not
        // show that the file on disk was left in place.
        QCOMPARE(QString::fromStdString(
                     Orvo::CAFList::ReadVersion(CStorageLocation::getCafDbFilePathCurrent().toStdString())),
                 m_installed);
    }

    void blockedDownloadWaitsForNextStart()
    {
        const QString served = m_dir.filePath(QStringLiteral("served2.db"));
        QVERIFY(LumTest::writeCafDb(served, QStringLiteral("99.0.0.2")));
        offer(served, QStringLiteral("99.0.0.2"), QStringLiteral("/db2"));
        // Blocked before the check, so that the finished download cannot replace the database
        // while the program runs.
        manager()->setCafDbReloadingBlocked(true);
        QSignalSpy downloaded(manager()->downloadManager(), &CDownloadManager::downloaded);
        checkAndWait();
        QVERIFY(downloaded.wait(15000));
        // The waiting replacement is recorded in the settings, which is how it survives until the
        // next start.
        QCOMPARE(CSettings().value(QStringLiteral("CafRequestToReplaceDb")).toString(),
                 QStringLiteral("true"));
        QCOMPARE(manager()->cafDbVersion(), m_installed);
        manager()->setCafDbReloadingBlocked(false);
        // Lifting the block does not trigger the replacement; the old version stays loaded until
        // the manager is restarted below.
        QCOMPARE(manager()->cafDbVersion(), m_installed);
        manager()->finalize();
        QVERIFY(CAFModulesManager::init());
        QCOMPARE(manager()->cafDbVersion(), QStringLiteral("99.0.0.2"));
        // The manager is shut down before the database file is rewritten, and init() starts it
        // again for the next test.
        manager()->finalize();
        QVERIFY(LumTest::writeCafDb(CStorageLocation::getCafDbFilePathDefault(), m_installed));
    }

    // In minutesAgo, -1 means that no time is stored and -2 that the stored text is not a date.
    // Zero or more is the age of the last check.
    void noRequestWhenNotDue_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<bool>("sent");
        QTest::newRow("disabled by 0") << "0" << -1 << false;
        // Only "1" is seen to allow the check here; a word such as "true" disables it.
        QTest::newRow("disabled by a word") << "true" << -1 << false;
        // 1439 minutes is one minute short of a day and still too recent, while the 1500 minutes
        // of the next row are enough.
        QTest::newRow("checked 23h59 ago") << "1" << 24 * 60 - 1 << false;
        QTest::newRow("checked 25h ago") << "1" << 25 * 60 << true;
        // A time that cannot be read must count as due, or a damaged setting would stop the checks
        // for good.
        QTest::newRow("unreadable time") << "1" << -2 << true;
    }

    void noRequestWhenNotDue()
    {
        QFETCH(QString, enabled);
        QFETCH(int, minutesAgo);
        QFETCH(bool, sent);
        CSettings().setValue(QStringLiteral("CafDbCfuEnabled"), enabled);
        const QString key = CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName();
        if (minutesAgo >= 0)
            CSettings().setValue(
                key, QDateTime::currentDateTime().addSecs(-60 * minutesAgo).toString(Qt::ISODate));
        else if (minutesAgo == -2)
            CSettings().setValue(key, QStringLiteral("yesterday-ish"));
        // Queued for the rows that send nothing as well, so an unexpected request would be
        // answered and counted.
        m_server->enqueue(
            HttpTestServer::Reply::ok(soapAnswer("NoError", m_installed, QString()), "text/xml"));
        if (sent) {
            checkAndWait();
            QCOMPARE(m_server->requests().size(), 1);
        } else {
            manager()->checkNewCafDbVersion();
            // The log line shows that the check has reached its decision, so the request count
            // that follows is not read too early.
            QVERIFY(LumTest::logShows(m_log, enabled == QLatin1String("1")
                                                 ? QStringLiteral("I No CafDb update needed, last check ")
                                                 : QStringLiteral("D CafDb check for update is disabled")));
            QCOMPARE(m_server->requests().size(), 0);
        }
    }

    void noHostConfiguredSendsNothing()
    {
        // Replaces the host that init() has just set. The next init() puts a usable one back.
        setHost(QString());
        manager()->checkNewCafDbVersion();
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("no update host is configured")));
        // A check that was not sent must not store a time, or the first check after a host is
        // configured would be put off for a day.
        QVERIFY(!CSettings().contains(CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName()));
    }

    void cleanupTestCase() { manager()->finalize(); }
};

LUM_TEST_MAIN(tst_CafDbUpdateCheck)
#include "tst_CafDbUpdateCheck.moc"
