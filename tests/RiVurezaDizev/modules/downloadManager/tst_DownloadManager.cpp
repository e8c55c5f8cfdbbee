/*
 * Runs CDownloadManager against an HTTP server on this machine and checks the file left on disk,
 * the signals, the status codes and the log. A test queues the server's replies first, attaches
 * signal spies, then starts a download and lets the event loop run until a signal arrives. The
 * returned id ties signals to their download, and a status set by the call itself only tells
 * whether the download was started. Failure tests put a known file at the target beforehand,
 * because a failed download must leave the old content in place. init() and cleanup() give each
 * test a fresh server and folder, so replies and files don't carry over.
 */
#include "RiVurezaDizev/modules/downloadManager/DownloadManager.h"
#include "support/FileSizeLimit.h"
#include "support/HttpTestServer.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

using LumTest::HttpTestServer;

namespace {
// A file that can't be opened yields a marker text instead of empty bytes, so a comparison shows
// that the file is absent and can't pass by matching empty content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // QVERIFY returns from this helper only: the test is marked as failed, but the calling
    // function carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The data reaches the disk when the QFile goes out of scope and closes, which is before a
    // caller starts its download.
    file.write(data);
}
} // namespace

/// Downloads against a local server: what lands on disk, and the signals.
class tst_DownloadManager : public QObject
{
    Q_OBJECT

    HttpTestServer* m_server = nullptr;
    QTemporaryDir* m_dir = nullptr;
    LumTest::AppLogReader m_log;

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }

    void init()
    {
        // The parent is only a fallback for ownership. cleanup() deletes the server after every
        // test, and a deleted QObject removes itself from its parent, so it isn't freed twice.
        m_server = new HttpTestServer(this);
        QVERIFY(m_server->start());
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }

    // The managers are locals of the test functions, so they are gone before the server they talk
    // to is deleted. Deleting the QTemporaryDir also removes the folder with the downloaded files.
    void cleanup()
    {
        delete m_server;
        delete m_dir;
    }

    void completeDownload_data()
    {
        // Without a length the client can't know the total in advance, yet the outcome must be the
        // same in both rows.
        QTest::addColumn<bool>("sendLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }

    void completeDownload()
    {
        QFETCH(bool, sendLength);
        HttpTestServer::Reply reply = HttpTestServer::Reply::ok(QByteArray(5000, 'm'));
        reply.sendLength = sendLength;
        m_server->enqueue(reply);
        CDownloadManager manager;
        QSignalSpy done(&manager, &CDownloadManager::downloaded);
        QSignalSpy progress(&manager, &CDownloadManager::progressChanged);
        QSignalSpy total(&manager, &CDownloadManager::totalProgressChanged);
        // Starts with an error value, so the eNoError check passes only if the call really writes
        // the status.
        CDownloadManager::DownloadStatus status = CDownloadManager::eSaveError;
        // The folder "sub" doesn't exist yet, so the manager has to create it.
        const QString target = m_dir->filePath(QStringLiteral("sub/module.caf"));
        const QString id =
            manager.downloadFromUrl(m_server->url(QStringLiteral("/Modules/a.caf")), target, &status);
        QCOMPARE(status, CDownloadManager::eNoError);
        QVERIFY(!id.isEmpty());
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().at(0).toString(), id);
        QCOMPARE(readAll(target), QByteArray(5000, 'm'));
        // The first report is 0 of 0 bytes, sent before anything is known about the size. The
        // arguments are id, received and total.
        QCOMPARE(progress.first(), (QVariantList{id, 0LL, 0LL}));
        QCOMPARE(progress.last().at(1).toLongLong(), 5000LL);
        // Once the last download ends, the total falls back to 0 and doesn't stay at 100.
        QCOMPARE(total.last().at(0).toInt(), 0);
        QCOMPARE(manager.downloadCount(), 0);
        // value(0) gives a default request if none arrived, so the checks below fail cleanly where
        // an index would run out of range.
        const HttpTestServer::Request& request = m_server->requests().value(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path(), QByteArray("/Modules/a.caf"));
        // "identity" asks for the body uncompressed, so the bytes received are the bytes of the
        // file itself.
        QCOMPARE(request.header("accept-encoding"), QByteArray("identity"));
        // Hidden files are listed too, so a temporary or partial file left beside the module would
        // fail this check.
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"module.caf"});
    }

    void failureKeepsExistingFile_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("expected");
        QTest::newRow("404") << 404 << int(CDownloadManager::eNetworkError);
        // A redirect counts as a network error like any other status that isn't a success.
        QTest::newRow("301 not followed") << 301 << int(CDownloadManager::eNetworkError);
        QTest::newRow("500") << 500 << int(CDownloadManager::eNetworkError);
    }

    void failureKeepsExistingFile()
    {
        QFETCH(int, httpStatus);
        QFETCH(int, expected);
        m_server->enqueue(httpStatus == 301
                              ? HttpTestServer::Reply::redirect(301, m_server->url("/other").toEncoded())
                              : HttpTestServer::Reply::code(httpStatus, "nope"));
        // If the 301 were followed, the second request would get this body with a success status;
        // the file content and the request count below would both show it.
        m_server->setDefaultReply(HttpTestServer::Reply::ok("followed"));
        const QString target = m_dir->filePath(QStringLiteral("module.caf"));
        writeFile(target, "working module");
        CDownloadManager manager;
        QSignalSpy errors(&manager, &CDownloadManager::error);
        QSignalSpy done(&manager, &CDownloadManager::downloaded);
        QSignalSpy total(&manager, &CDownloadManager::totalProgressChanged);
        CDownloadManager::DownloadStatus status;
        const QString id = manager.downloadFromUrl(m_server->url(QStringLiteral("/x.caf")), target, &status);
        QCOMPARE(status, CDownloadManager::eNoError);
        // wait() counts only signals that arrive while it runs, so this also requires the error to
        // come from the event loop and not from within downloadFromUrl().
        QVERIFY(errors.wait(10000));
        QCOMPARE(errors.first().at(0).toString(), id);
        // The second argument of error() carries the reason; a start that succeeded can still end
        // in a different status here.
        QCOMPARE(errors.first().at(1).value<CDownloadManager::DownloadStatus>(),
                 CDownloadManager::DownloadStatus(expected));
        QCOMPARE(total.last().at(0).toInt(), 0);
        QCOMPARE(done.size(), 0);
        QCOMPARE(readAll(target), QByteArray("working module"));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(manager.downloadCount(), 0);
    }

    // A disk that fills while the module is stored: the old module stays,
    // and the download is reported as failed.
    void fullDiskKeepsExistingFile()
    {
        m_server->enqueue(HttpTestServer::Reply::ok(QByteArray(5000, 'm')));
        const QString target = m_dir->filePath(QStringLiteral("module.caf"));
        writeFile(target, "working module");
        CDownloadManager manager;
        QSignalSpy errors(&manager, &CDownloadManager::error);
        QSignalSpy done(&manager, &CDownloadManager::downloaded);
        {
            // The body has 5000 bytes and the limit is 1000, so storing it must fail. The guard
            // has to live through the wait, since the writing happens in the event loop, and the
            // braces end it before the results are read back.
            const LumTest::FileSizeLimit limit(1000);
            QVERIFY(limit.isSet());
            CDownloadManager::DownloadStatus status;
            manager.downloadFromUrl(m_server->url(QStringLiteral("/x.caf")), target, &status);
            QVERIFY(errors.wait(10000));
        }
        // A failure to store is told apart from a failed transfer: eSaveError here, eNetworkError
        // for bad answers.
        QCOMPARE(errors.first().at(1).value<CDownloadManager::DownloadStatus>(),
                 CDownloadManager::eSaveError);
        QCOMPARE(done.size(), 0);
        QCOMPARE(readAll(target), QByteArray("working module"));
    }

    // With the file's checksum given, only that file replaces the old one:
    // a network's own page or a file cut short is a failed download.
    void checksumDecides_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the file") << QByteArray("new module") << true;
        QTest::newRow("sign-in page") << QByteArray("<html>Please sign in</html>") << false;
        // These are the first 7 of 10 bytes, served as a normal successful answer, so the status
        // code gives no hint and the checksum has to decide.
        QTest::newRow("cut short") << QByteArray("new mod") << false;
    }
    void checksumDecides()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        m_server->enqueue(HttpTestServer::Reply::ok(body));
        const QString target = m_dir->filePath(QStringLiteral("module.caf"));
        writeFile(target, "working module");
        CDownloadManager manager;
        QSignalSpy errors(&manager, &CDownloadManager::error);
        QSignalSpy done(&manager, &CDownloadManager::downloaded);
        CDownloadManager::DownloadStatus status;
        // The checksum is the SHA-1 of the right body in upper-case hex. The accepted row
        // therefore also requires that letter case doesn't matter in the comparison.
        manager.downloadFromUrl(
            m_server->url(QStringLiteral("/x.caf")), target, &status,
            QCryptographicHash::hash("new module", QCryptographicHash::Sha1).toHex().toUpper());
        // Which signal comes depends on the row, so this polls both spies until they hold one
        // signal between them.
        QTRY_COMPARE(errors.size() + done.size(), 1);
        QCOMPARE(done.size(), accepted ? 1 : 0);
        // A wrong checksum is reported as a network error, not as a save error, because the fault
        // lies in what was received.
        if (!accepted)
            QCOMPARE(errors.first().at(1).value<CDownloadManager::DownloadStatus>(),
                     CDownloadManager::eNetworkError);
        QCOMPARE(readAll(target), accepted ? QByteArray("new module") : QByteArray("working module"));
    }

    void trickleReportsProgress()
    {
        HttpTestServer::Reply reply = HttpTestServer::Reply::ok(QByteArray(4000, 't'));
        // 4000 bytes in pieces of 1000, 150 ms apart, leave time for reports near 25, 50 and 75
        // percent before the end.
        reply.chunkSize = 1000;
        reply.chunkIntervalMs = 150;
        m_server->enqueue(reply);
        CDownloadManager manager;
        QSignalSpy done(&manager, &CDownloadManager::downloaded);
        QSignalSpy total(&manager, &CDownloadManager::totalProgressChanged);
        CDownloadManager::DownloadStatus status;
        manager.downloadFromUrl(m_server->url(QStringLiteral("/t")), m_dir->filePath(QStringLiteral("t.caf")),
                                &status);
        QVERIFY(done.wait(10000));
        QList<int> percentages;
        for (const QVariantList& signal : qAsConst(total))
            percentages.append(signal.at(0).toInt());
        // Accepts any value strictly between 0 and 100, since the network layer may join pieces
        // and the exact steps aren't fixed.
        QVERIFY2(std::any_of(percentages.begin(), percentages.end(), [](int p) { return p > 0 && p < 100; }),
                 qPrintable(QStringLiteral("no partial progress")));
        QCOMPARE(percentages.last(), 0);
    }

    void totalProgressOfTwoDownloads()
    {
        CDownloadManager manager;
        // Both answers stall after their headers; the progress reports are
        // fed in directly, as the network layer reports them at its own pace.
        HttpTestServer::Reply stalled = HttpTestServer::Reply::ok(QByteArray(100, 'a'));
        // No body byte is sent, so neither download can finish or report real progress while the
        // test feeds in its own numbers.
        stalled.stallAfter = 0;
        m_server->enqueue(stalled);
        m_server->enqueue(stalled);
        QSignalSpy total(&manager, &CDownloadManager::totalProgressChanged);
        CDownloadManager::DownloadStatus status;
        const QString first = manager.downloadFromUrl(m_server->url("/1"), m_dir->filePath("1.caf"), &status);
        const QString second =
            manager.downloadFromUrl(m_server->url("/2"), m_dir->filePath("2.caf"), &status);
        // Lets the event loop run until both requests have reached the server, so that cancelAll()
        // later meets two transfers under way.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 2, 10000);
        manager.onDownloadProgress(first, 50, 100);
        manager.onDownloadProgress(second, 150, 300);
        // Bytes are added up over the downloads: (50 + 150) * 100 / (100 + 300) = 50.
        QCOMPARE(manager.totalProgress(), 50);
        QCOMPARE(total.last().at(0).toInt(), 50);
        manager.onDownloadProgress(second, 150, -1); // no length: the sum of totals counts -1
        // The totals are now 100 - 1 = 99, and 20000 / 99 is 202 in integer division. The
        // percentage isn't capped at 100.
        QCOMPARE(manager.totalProgress(), 200 * 100 / 99);
        QSignalSpy errors(&manager, &CDownloadManager::error);
        QVERIFY(manager.cancelAll());
        // Checked without waiting: cancelAll() emits one error per download before it returns.
        QCOMPARE(errors.size(), 2);
        for (const QVariantList& error : qAsConst(errors))
            QCOMPARE(error.at(1).value<CDownloadManager::DownloadStatus>(),
                     CDownloadManager::eOperationCancelled);
        QCOMPARE(total.last().at(0).toInt(), 0);
        QCOMPARE(manager.downloadCount(), 0);
        QVERIFY(!QFile::exists(m_dir->filePath("1.caf")));
    }

    void stallEndsByTimeOut()
    {
        HttpTestServer::Reply reply = HttpTestServer::Reply::ok(QByteArray(1000, 's'));
        // Ten of 1000 bytes arrive and then nothing more, so the transfer has begun and only the
        // stall timeout can end it.
        reply.stallAfter = 10;
        m_server->enqueue(reply);
        const QString target = m_dir->filePath(QStringLiteral("s.caf"));
        writeFile(target, "old");
        CDownloadManager manager;
        // Far shorter than the 10000 ms the spy waits, so the test sees the manager's own timeout
        // and not its own.
        manager.setStallTimeout(300);
        QSignalSpy errors(&manager, &CDownloadManager::error);
        CDownloadManager::DownloadStatus status;
        manager.downloadFromUrl(m_server->url("/s"), target, &status);
        QVERIFY(errors.wait(10000));
        QCOMPARE(errors.first().at(1).value<CDownloadManager::DownloadStatus>(),
                 CDownloadManager::eNetworkError);
        QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(manager.downloadCount(), 0);
    }

    void oversizeIsAborted()
    {
        m_server->enqueue(HttpTestServer::Reply::ok(QByteArray(10000, 'o')));
        const QString target = m_dir->filePath(QStringLiteral("o.caf"));
        writeFile(target, "kept");
        CDownloadManager manager;
        // The body is ten times this limit, so the transfer must be given up instead of stored.
        manager.setMaxBytes(1000);
        QSignalSpy errors(&manager, &CDownloadManager::error);
        QSignalSpy done(&manager, &CDownloadManager::downloaded);
        CDownloadManager::DownloadStatus status;
        manager.downloadFromUrl(m_server->url("/o"), target, &status);
        QVERIFY(errors.wait(10000));
        // Aborting a transfer must lead to one error report, not one for the limit and another for
        // the aborted reply.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(done.size(), 0);
        QCOMPARE(readAll(target), QByteArray("kept"));
    }

    // A mirror's login and a token in the address reach the server, never
    // the log; the lines still say which host and file they are about.
    void logHidesLoginAndQuery_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("failure");
        QTest::newRow("not the file expected") << 200 << "is not the file expected";
        QTest::newRow("redirected") << 302 << "answered with HTTP status 302";
    }

    // Both rows fail on purpose, since a failure writes the address to the log twice: once at the
    // start and once in the error line.
    void logHidesLoginAndQuery()
    {
        QFETCH(int, httpStatus);
        QFETCH(QString, failure);
        m_server->enqueue(httpStatus == 302
                              ? HttpTestServer::Reply::redirect(302, m_server->url("/signin").toEncoded())
                              : HttpTestServer::Reply::ok("<html>Please sign in</html>"));
        CDownloadManager manager;
        QSignalSpy errors(&manager, &CDownloadManager::error);
        QUrl url = m_server->url(QStringLiteral("/Modules/x.caf"));
        url.setUserInfo(QStringLiteral("user:S3cret"));
        url.setQuery(QStringLiteral("token=T0ken"));
        // Takes out earlier lines, so the text read after the download belongs to this download.
        m_log.take();
        CDownloadManager::DownloadStatus status;
        // The checksum belongs to another body, so the row with status 200 fails on content, while
        // the 302 row fails on its status.
        manager.downloadFromUrl(url, m_dir->filePath(QStringLiteral("x.caf")), &status,
                                QCryptographicHash::hash("module", QCryptographicHash::Sha1).toHex());
        QVERIFY(errors.wait(10000));
        QCOMPARE(m_server->requests().value(0).target, QByteArray("/Modules/x.caf?token=T0ken"));
        const QString log = m_log.take().join(QLatin1Char('\n'));
        // The same address built without login and query, which is the form the log lines have to
        // show.
        const QString shown = m_server->url(QStringLiteral("/Modules/x.caf")).toString();
        QVERIFY2(log.contains(QStringLiteral("I Downloading from ") + shown + QStringLiteral(" to ")),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("E Download of ") + shown + QLatin1Char(' ') + failure),
                 qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("S3cret")) && !log.contains(QStringLiteral("T0ken")),
                 qPrintable(log));
    }

    // A file: address goes through the same call and signals as a network one; the test server has
    // no part in it.
    void localFileDownloads()
    {
        const QString source = m_dir->filePath(QStringLiteral("store/Modules/x.caf"));
        QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
        writeFile(source, "local module");
        CDownloadManager manager;
        QSignalSpy done(&manager, &CDownloadManager::downloaded);
        CDownloadManager::DownloadStatus status;
        const QString target = m_dir->filePath(QStringLiteral("x.caf"));
        QVERIFY(!manager.downloadFromUrl(QUrl::fromLocalFile(source), target, &status).isEmpty());
        QVERIFY(done.wait(10000));
        QCOMPARE(readAll(target), QByteArray("local module"));
    }

    // The bad addresses and destinations give eSaveError, while a local source file that doesn't
    // exist gives eNetworkError.
    void refusedBeforeStarting_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty url") << QUrl() << "d.caf" << int(CDownloadManager::eSaveError);
        QTest::newRow("ftp url") << QUrl("ftp://127.0.0.1/x") << "d.caf" << int(CDownloadManager::eSaveError);
        QTest::newRow("http without host")
            << QUrl("http:///x.caf") << "d.caf" << int(CDownloadManager::eSaveError);
        QTest::newRow("https with a path only")
            << QUrl("https:x.caf") << "d.caf" << int(CDownloadManager::eSaveError);
        // Nothing has to listen on this port, because the call must refuse the destination before
        // it connects.
        QTest::newRow("empty destination")
            << QUrl("http://127.0.0.1:1/x") << "" << int(CDownloadManager::eSaveError);
        // "." resolves to the temporary folder itself, which exists and can't be replaced by a
        // file.
        QTest::newRow("folder destination")
            << QUrl("http://127.0.0.1:1/x") << "." << int(CDownloadManager::eSaveError);
        QTest::newRow("missing local file")
            << QUrl::fromLocalFile("/nonexistent/x.caf") << "d.caf" << int(CDownloadManager::eNetworkError);
    }

    void refusedBeforeStarting()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, destination);
        QFETCH(int, expected);
        CDownloadManager manager;
        // completeDownload() shows that a started download reports 0 of 0 first, so an empty spy
        // means that none was begun.
        QSignalSpy anything(&manager, &CDownloadManager::progressChanged);
        CDownloadManager::DownloadStatus status = CDownloadManager::eNoError;
        // An empty destination stays empty. Joined to the folder it would name the folder, which
        // is what the row above "missing local file" already covers.
        const QString target = destination.isEmpty() ? QString() : m_dir->filePath(destination);
        // An empty id is how the call tells its caller that no signals will follow.
        QVERIFY(manager.downloadFromUrl(url, target, &status).isEmpty());
        QCOMPARE(int(status), expected);
        QCOMPARE(anything.size(), 0);
    }
};

LUM_TEST_GUILESS_MAIN(tst_DownloadManager)
#include "tst_DownloadManager.moc"
