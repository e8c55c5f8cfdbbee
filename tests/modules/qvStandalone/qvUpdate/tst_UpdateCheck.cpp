/*
 * Runs update checks end to end: canned SOAP answers are queued on a test server, checkUpdate
 * sends its requests there, and the ready signal hands back a reply or null for the test to
 * examine. Other tests fill a reply by hand and run its modal dialog, steering it from a zero
 * timer because exec does not return until the dialog is done. The settings, the log, the opened
 * addresses and the server are shared between tests, so init resets them before a row starts. A
 * test must queue its answers and attach its signal spies before it starts a check.
 */
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateDialog.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateReply.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateService.h"
#include "support/HttpTestServer.h"
#include "support/LogSearch.h"
#include "support/OpenedUrls.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Soap.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <functional>

using LumTest::HttpTestServer;
using ORVO_Lumetrav1::CSettings;

namespace {

// Serves both directions: the canned answers declare this namespace, and the tests expect it in
// the request's SOAPAction header and on its method element.
const char kNs[] = "http://updates.lumetra.invalid/CheckForUpdates";

// Builds the answer to the first request of an automatic check. Only the address is escaped, since
// a bare & in it would break the XML; the other values go in as given. The multi-argument arg()
// fills all places in one pass, so a %1 inside a value is not replaced again.
QByteArray findUpdateAnswer(const QString& result, const QString& updateType,
                            const QString& version = QString(), const QString& url = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\"?><soap:Envelope "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<soap:Body><FindUpdateResponse xmlns=\"%1\"><FindUpdateResult>%2</FindUpdateResult>"
               "<updateType>%3</updateType><newVersion>%4</newVersion><downloadURL>%5</downloadURL>"
               "</FindUpdateResponse></soap:Body></soap:Envelope>")
        .arg(QString::fromLatin1(kNs), result, updateType, version, url.toHtmlEscaped())
        .toUtf8();
}

// Builds the answer that carries release notes. The notes travel as base64 of their UTF-8 bytes,
// so their markup needs no escaping. The result and version are inserted raw, which
// documentTypeIsRefused relies on to plant entity references in the result.
QByteArray notesAnswer(const QString& result, const QString& version, const QString& url,
                       const QString& notes)
{
    return QStringLiteral(
               "<?xml version=\"1.0\"?><soap:Envelope "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<soap:Body><FindUpdateWithNotesResponse xmlns=\"%1\">"
               "<FindUpdateWithNotesResult>%2</FindUpdateWithNotesResult><newVersion>%3</newVersion>"
               "<downloadURL>%4</downloadURL><releaseNotesB64>%5</releaseNotesB64>"
               "</FindUpdateWithNotesResponse></soap:Body></soap:Envelope>")
        .arg(QString::fromLatin1(kNs), result, version, url.toHtmlEscaped(),
             QString::fromLatin1(notes.toUtf8().toBase64()))
        .toUtf8();
}

// Sent with status 500 by the tests; automaticCheck recognises this very body to choose that
// status. Its faultstring is the text that forced checks are expected to give as the reply's
// error.
const QByteArray kFault =
    "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode>"
    "<faultstring>Service unavailable</faultstring></soap:Fault></soap:Body></soap:Envelope>";

/// Element name = text of the request's method arguments, in order.
QStringList arguments(const QByteArray& body, QString* method)
{
    QXmlStreamReader xml(body);
    QStringList seen;
    // Counts open elements: the envelope is 1, the body 2, the method 3 and its arguments 4. The
    // method goes out as name, space and namespace, and stays untouched when the body has no third
    // level.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 3) {
                *method = xml.name().toString() + QLatin1Char(' ') + xml.namespaceUri().toString();
            } else if (depth == 4) {
                seen << xml.name().toString() + QLatin1Char('=') + xml.readElementText();
                // readElementText has already consumed the argument's end tag, so no EndElement
                // will arrive for it. Without this step the next argument would be counted at
                // depth 5 and missed.
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return seen;
}

} // namespace

/// The application update check against a local server, and its reply.
class tst_UpdateCheck : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;
    // Holds the preferences file that setHost rewrites, so the tests leave the user's own
    // preferences file alone.
    QTemporaryDir m_dir;
    // Replaced for each row by init and deleted by cleanup, so its list of requests starts empty
    // and the counts in a test are that row's own.
    HttpTestServer* m_server = nullptr;
    // The file and javascript schemes stand beside http and https because
    // unsafeAddressesAreNotOpened compares the recorded list with a single https address.
    LumTest::OpenedUrls m_urls{{"http", "https", "file", "javascript"}};

    /// A reply offering version 4.0.0.0 with these release notes.
    static KestrelConnectionUpdateReply* replyWithNotes(KestrelConnectionUpdateService& service,
                                                        const QString& notes)
    {
        // The setters used here are called on the concrete reply class, hence the downcast from
        // what createReply returns. No request is made. The callers delete the reply themselves
        // while the service is still alive.
        auto* reply = static_cast<KestrelConnectionUpdateReply*>(service.createReply(&service));
        reply->setNewVersion(QStringLiteral("4.0.0.0"));
        reply->setDownloadUrl(QStringLiteral("https://example.invalid/download"));
        reply->setReleaseNotes(notes);
        return reply;
    }

    /// Shows the update dialog for these notes, hands `look` its notes' view,
    /// and closes it.
    static void withNotesShown(const QString& notes, const std::function<void(QTextBrowser*)>& look)
    {
        // Runs the whole life of a dialog inside one call. `look` is called while exec is still
        // running, so it must copy what it needs out of the browser; the view is gone once the
        // caller continues.
        KestrelConnectionUpdateService service;
        auto* reply = replyWithNotes(service, notes);
        QWidget window;
        // Must be set up before exec, which blocks in its own event loop; the timer fires from
        // that loop, when the dialog already exists as a child of the window. Clicking the button
        // ends the dialog, without which exec would not return.
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<KestrelConnectionUpdateDialog*>();
            look(dialog->findChild<QTextBrowser*>(QStringLiteral("description")));
            dialog->findChild<QPushButton*>(QStringLiteral("pbRemindMeLater"))->click();
        });
        reply->exec(&window);
        delete reply;
    }

    // Makes the given text the update host for checks started afterwards. Tests call it again to
    // override what init has set; an empty text stands for no host configured.
    void setHost(const QString& host)
    {
        QSettings preferences(m_dir.filePath("preferences.ini"), QSettings::IniFormat);
        preferences.setValue("CheckForUpdate/HostName", host);
        // Writes the file out now, because the next line has it read back by path and not through
        // this QSettings object.
        preferences.sync();
        ORVO_Lumetrav1::CStorageLocation::initializeFromPreferencesFile(m_dir.filePath("preferences.ini"));
    }

private slots:
    // Qt Test runs this once before the tests and runs none of them if it fails, so later code can
    // rely on the log reader and the directory.
    void initTestCase()
    {
        QVERIFY(m_log.start());
        QVERIFY(m_dir.isValid());
    }

    // Qt Test calls this before each test function and again before each data row.
    void init()
    {
        // A fresh server has its own address, so the host preference has to be written again after
        // start, once hostAndPort is known.
        m_server = new HttpTestServer(this);
        QVERIFY(m_server->start());
        setHost(m_server->hostAndPort());
        // These settings outlive a service object. A check date left by an earlier row would make
        // an automatic check not due, and a skipped version would mark a later offer as skipped.
        for (const char* key : {"lastCheckDate", "skippedVersion", "isAutoCheck"})
            CSettings().remove(QString::fromLatin1(key));
        m_urls.urls.clear();
        // Drops what earlier rows logged, so that a search of the log cannot be satisfied by an
        // old message.
        m_log.take();
    }

    // Deleting the server also detaches it from the test object, its parent, so the servers of
    // finished rows do not pile up until the end.
    void cleanup() { delete m_server; }

    // A forced check goes straight to FindUpdateWithNotes without asking FindUpdate first, which
    // is why one queued answer is enough. It returns while the request is still under way.
    void forcedCheckSendsNotesRequest()
    {
        m_server->enqueue(HttpTestServer::Reply::ok(
            notesAnswer("NoError", "1.1.0.300", "https://example.invalid/get", "<b>New</b> things"),
            "text/xml"));
        KestrelConnectionUpdateService service;
        // The spy has to exist before the check starts, or a ready signal sent in between would be
        // lost.
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(true);
        QVERIFY(service.isBusy());
        service.checkUpdate(true); // busy: ignored
        QVERIFY(ready.wait(10000));
        QCOMPARE(m_server->requests().size(), 1);
        const HttpTestServer::Request request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path(), QByteArray("/CheckForUpdates/WSCheckForUpdates.asmx"));
        // The action is the namespace, a slash and the method name, with the double quotes being
        // part of the header's value.
        QCOMPARE(request.header("SOAPAction"), QByteArray("\"") + kNs + "/FindUpdateWithNotes\"");
        QString method;
        // Compares names, values and order together. The version is that of the running program,
        // the same one boxes uses for an offer that is not newer.
        QCOMPARE(arguments(request.body, &method),
                 (QStringList{"locale=en", "product=lumetrav1", "platform=Win", "version=1.0.12.208"}));
        QCOMPARE(method, QStringLiteral("FindUpdateWithNotes ") + kNs);
        // Whoever receives ready has to delete the reply, so it goes into a unique_ptr at once and
        // is freed even when a later comparison leaves the test.
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.first().at(0).value<AbstractAppUpdateReply*>());
        QVERIFY(reply);
        QCOMPARE(reply->newVersion(), QStringLiteral("1.1.0.300"));
        QCOMPARE(reply->downloadUrl(), QStringLiteral("https://example.invalid/get"));
        QCOMPARE(reply->releaseNotes(), QStringLiteral("<b>New</b> things"));
        QVERIFY(reply->isForced());
        QVERIFY(!reply->isSkipped());
        // The service is free again by the time the reply has been delivered, and a forced check
        // records its date just as an automatic one does.
        QVERIFY(!service.isBusy());
        QVERIFY(service.lastCheckDate().isValid());
    }

    // A check asked for while one waits for its answer starts no request of
    // its own; the first one still ends with its answer.
    void checkWhileBusyIsIgnored()
    {
        HttpTestServer::Reply slow = HttpTestServer::Reply::ok(
            notesAnswer("NoError", "1.1.0.300", "https://example.invalid/get", "first"), "text/xml");
        // The answer is over 400 bytes long, so at 40 per chunk it needs more than ten chunks 30
        // ms apart. That leaves about 300 ms in which the second check finds the service busy.
        slow.chunkSize = 40;
        slow.chunkIntervalMs = 30;
        m_server->enqueue(slow);
        m_server->setDefaultReply(HttpTestServer::Reply::ok(
            notesAnswer("NoError", "9.9.9.9", "https://example.invalid/other", "second"), "text/xml"));
        KestrelConnectionUpdateService service;
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        QSignalSpy received(m_server, &HttpTestServer::requestReceived);
        service.checkUpdate(true);
        // Waits until the request has reached the server, which puts the second check between
        // request and answer. forcedCheckSendsNotesRequest covers the earlier moment, right after
        // the call.
        QVERIFY(received.wait(10000));
        QVERIFY(service.isBusy());
        service.checkUpdate(true);
        QVERIFY(ready.wait(10000));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(ready.size(), 1);
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.first().at(0).value<AbstractAppUpdateReply*>());
        QVERIFY(reply);
        QCOMPARE(reply->newVersion(), QStringLiteral("1.1.0.300"));
        QCOMPARE(reply->releaseNotes(), QStringLiteral("first"));
        QVERIFY(!service.isBusy());
    }

    // Qt Test fills the table here and runs automaticCheck once per row. `first` answers
    // FindUpdate, `second` answers FindUpdateWithNotes and is empty where no such request is
    // expected, and `replied` tells whether a reply other than null must come.
    void automaticCheck_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("replied");
        QTest::newRow("auto type asks for notes")
            << findUpdateAnswer("NoError", "Auto", "2.0.0.1", "http://x.invalid/d")
            << notesAnswer("NoError", "2.0.0.1", "http://x.invalid/d", "notes") << 2 << true;
        QTest::newRow("other type ends")
            << findUpdateAnswer("NoError", "Manual") << QByteArray() << 1 << false;
        QTest::newRow("empty type ends") << findUpdateAnswer("NoError", "") << QByteArray() << 1 << false;
        // The update type alone decides about the second request: "Error" with type Auto still
        // asks for the notes. It is the NotFound in the second answer that leaves the check
        // without a reply.
        QTest::newRow("error result, auto type")
            << findUpdateAnswer("Error", "Auto") << notesAnswer("NotFound", "", "", "") << 2 << false;
        QTest::newRow("fault") << kFault << QByteArray() << 1 << false;
    }

    // An automatic check has two stages. The call itself waits for the FindUpdate answer and ready
    // then carries null; only type Auto leads to a second request, whose offer arrives in a second
    // ready signal.
    void automaticCheck()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, requests);
        QFETCH(bool, replied);
        m_server->enqueue(HttpTestServer::Reply::code(first == kFault ? 500 : 200, first));
        if (!second.isEmpty())
            m_server->enqueue(HttpTestServer::Reply::ok(second, "text/xml"));
        KestrelConnectionUpdateService service;
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(false); // returns after the first answer
        QVERIFY(service.lastCheckDate().isValid());
        QString method;
        // value(0) yields an empty request when none arrived, so the comparison below fails
        // cleanly where first() on an empty list would crash.
        arguments(m_server->requests().value(0).body, &method);
        QCOMPARE(method, QStringLiteral("FindUpdate ") + kNs);
        QCOMPARE(m_server->requests().value(0).header("SOAPAction"),
                 QByteArray("\"") + kNs + "/FindUpdate\"");
        // The second exchange needs a running event loop, which the waiting macro provides. Rows
        // without an offer have no second signal to wait for, so they rely on the busy flag alone.
        if (replied)
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!service.isBusy(), 10000);
        QCOMPARE(m_server->requests().size(), requests);
        // The null from the first stage must come in all rows, including those that later deliver
        // an offer.
        QVERIFY(ready.first().at(0).value<AbstractAppUpdateReply*>() == nullptr);
        AbstractAppUpdateReply* reply =
            ready.size() > 1 ? ready.last().at(0).value<AbstractAppUpdateReply*>() : nullptr;
        QCOMPARE(reply != nullptr, replied);
        // The reply belongs to the test here as well; for rows that got none, deleting null does
        // nothing.
        delete reply;
    }

    // An hoursAgo of -1 leaves the last check date unset, so the first row is held back by the
    // switch alone and the second by the date alone.
    void automaticCheckNotDue_data()
    {
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<int>("hoursAgo");
        QTest::newRow("switched off") << false << -1;
        QTest::newRow("checked an hour ago") << true << 1;
    }

    // When a check is not due, checkUpdate(false) returns without becoming busy. No answer is
    // queued, since the server must not be asked at all.
    void automaticCheckNotDue()
    {
        QFETCH(bool, autoCheck);
        QFETCH(int, hoursAgo);
        KestrelConnectionUpdateService service;
        service.setAutoCheck(autoCheck);
        // addSecs takes seconds, so one hour ago is -3600 * 1.
        if (hoursAgo >= 0)
            service.setLastCheckDate(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo));
        service.checkUpdate(false);
        QVERIFY(!service.isBusy());
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Both kinds of check must end when the server accepts a request and then stays silent: the
    // automatic one with null, the forced one with a reply that carries the error.
    void hangEndsByTimeOut()
    {
        HttpTestServer::Reply hang;
        hang.hang = true;
        m_server->enqueue(hang);
        KestrelConnectionUpdateService service;
        // Shortens the transport's time limit; the checks below end only when it runs out, so it
        // must stay well under the 10 seconds waited for the forced one.
        service.transport()->setTimeout(300);
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(false); // must come back
        // Checked without running an event loop in between, so the signal must have been sent
        // before checkUpdate(false) returned.
        QCOMPARE(ready.size(), 1);
        QVERIFY(!service.isBusy());
        // A forced check that hangs gives a reply with the error.
        m_server->enqueue(hang);
        service.checkUpdate(true);
        QVERIFY(ready.wait(10000));
        // last() because the spy still holds the null from the automatic check at index 0.
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.last().at(0).value<AbstractAppUpdateReply*>());
        QVERIFY(reply);
        QCOMPARE(reply->errorString(), QStringLiteral("Request timed out"));
        QVERIFY(!service.isBusy());
    }

    // A fault that an automatic check ends silently, as in the "fault" row above, is reported to
    // someone who asked for the check: the faultstring becomes the reply's error and also goes to
    // the log.
    void forcedFaultGivesErrorReply()
    {
        m_server->enqueue(HttpTestServer::Reply::code(500, kFault));
        KestrelConnectionUpdateService service;
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(true);
        QVERIFY(ready.wait(10000));
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.first().at(0).value<AbstractAppUpdateReply*>());
        QCOMPARE(reply->errorString(), QStringLiteral("Service unavailable"));
        QVERIFY(reply->newVersion().isEmpty());
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("D Error: Service unavailable")));
    }

    // An answer declaring a document type is refused: an entity it declares
    // grows at every reference, 200 of 4,000 characters each here, and a
    // megabyte of them took the program down. Entities every document knows
    // are still read.
    void documentTypeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        // A document type has to stand between the XML declaration and the root element, so the
        // rows put theirs in by replacing the declaration with itself plus the DOCTYPE.
        const QByteArray prolog = "<?xml version=\"1.0\"?>";
        const QString refused = QStringLiteral("SOAP response declares a document type");
        // Expanding 200 references to this entity would give 200 * 4,000 = 800,000 characters from
        // a body of only a few thousand bytes.
        const QByteArray entity = "<!DOCTYPE soap:Envelope [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>";
        QTest::newRow("entity referenced many times")
            << notesAnswer("NoError", QString("&a;").repeated(200), "https://example.invalid/get", "notes")
                   .replace(prolog, prolog + entity)
            << refused << ""
            << "";
        // The mere declaration is refused, even when it defines no entity and the rest of the
        // answer is a valid offer.
        QTest::newRow("document type without entities")
            << notesAnswer("NoError", "1.1.0.300", "https://example.invalid/get", "notes")
                   .replace(prolog, prolog + "<!DOCTYPE soap:Envelope>")
            << refused << ""
            << "";
        // notesAnswer turns the & of this address into &amp;, and the reply must give it back as a
        // plain &. This row shows that the refusal does not reach the entities built into XML.
        QTest::newRow("predefined entities")
            << notesAnswer("NoError", "1.1.0.300", "https://example.invalid/get?a=1&b=2", "notes") << ""
            << "1.1.0.300"
            << "https://example.invalid/get?a=1&b=2";
    }

    // A refused answer must leave version and address empty beside the error, so that nothing half
    // read is offered.
    void documentTypeIsRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, version);
        QFETCH(QString, url);
        m_server->enqueue(HttpTestServer::Reply::ok(body, "text/xml"));
        KestrelConnectionUpdateService service;
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(true);
        QVERIFY(ready.wait(10000));
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.first().at(0).value<AbstractAppUpdateReply*>());
        QVERIFY(reply);
        QCOMPARE(reply->errorString(), error);
        // Cuts what a failed comparison would print. The expected versions are far shorter than
        // 100 characters, so a longer text still counts as different.
        QCOMPARE(reply->newVersion().left(100), version);
        QCOMPARE(reply->downloadUrl(), url);
    }

    // With no host, an automatic check leaves just a log line and sends no ready signal at all,
    // not even the null one. A forced check still answers, with an error.
    void noHostConfigured()
    {
        // Overrides the address init has written, so the running server must see no request from
        // either check.
        setHost(QString());
        KestrelConnectionUpdateService service;
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(false);
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("no update host is configured")));
        QCOMPARE(ready.size(), 0);
        service.checkUpdate(true);
        QVERIFY(ready.wait(10000));
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.first().at(0).value<AbstractAppUpdateReply*>());
        QCOMPARE(reply->errorString(), QStringLiteral("No update source is configured."));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The host setting holds a name and port; an address written there is
    // refused, where it would have asked a machine named "http" or "https".
    void hostOtherThanNameAndPortIsRefused_data()
    {
        // The %1 in a row is filled with the test server's own name and port. The server would
        // therefore be reachable if the setting were taken apart and used, and the request count
        // would show it.
        QTest::addColumn<QString>("host");
        QTest::newRow("http address") << "http://%1";
        QTest::newRow("https address") << "https://%1";
        QTest::newRow("with path") << "%1/CheckForUpdates";
        QTest::newRow("with user") << "user:pw@%1";
    }

    // The setting is checked before anything is sent: the forced check ends with an error reply,
    // and the server's list of requests stays empty.
    void hostOtherThanNameAndPortIsRefused()
    {
        QFETCH(QString, host);
        setHost(host.arg(m_server->hostAndPort()));
        KestrelConnectionUpdateService service;
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(true);
        QVERIFY(ready.wait(10000));
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.first().at(0).value<AbstractAppUpdateReply*>());
        QCOMPARE(reply->errorString(), QStringLiteral("Invalid host"));
        // A login written into the setting stays out of the log.
        QVERIFY(LumTest::logShows(m_log,
                                  QStringLiteral("E SOAP request not sent: invalid host ") +
                                      host.arg(m_server->hostAndPort()).remove(QStringLiteral("user:pw@"))));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // A host written with a slash after it is still that host.
    void hostWithTrailingSlash()
    {
        m_server->enqueue(HttpTestServer::Reply::ok(
            notesAnswer("NoError", "1.1.0.300", "https://example.invalid/get", "New"), "text/xml"));
        setHost(m_server->hostAndPort() + QLatin1Char('/'));
        KestrelConnectionUpdateService service;
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(true);
        QVERIFY(ready.wait(10000));
        const std::unique_ptr<AbstractAppUpdateReply> reply(
            ready.first().at(0).value<AbstractAppUpdateReply*>());
        QCOMPARE(m_server->requests().size(), 1);
        // The path must start with a single slash: joining the setting and the path as they stand
        // would give two.
        QCOMPARE(m_server->requests().first().path(), QByteArray("/CheckForUpdates/WSCheckForUpdates.asmx"));
    }

    void skippedVersion_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("automatic") << false << "3.0.0.0" << true;
        QTest::newRow("forced") << true << "3.0.0.0" << false;
        // Skipping one version does not hide the next one.
        QTest::newRow("automatic, newer than the skipped one") << false << "3.0.0.1" << false;
    }

    void skippedVersion()
    {
        QFETCH(bool, forced);
        QFETCH(QString, offered);
        QFETCH(bool, skipped);
        KestrelConnectionUpdateService service;
        service.setSkippedVersion(QStringLiteral("3.0.0.0"));
        // An automatic check asks FindUpdate first and takes this answer; a forced one would be
        // handed it in place of the notes. So it is queued only for automatic rows, ahead of the
        // notes answer.
        if (!forced)
            m_server->enqueue(
                HttpTestServer::Reply::ok(findUpdateAnswer("NoError", "Auto", offered, "http://h/x")));
        m_server->enqueue(HttpTestServer::Reply::ok(notesAnswer("NoError", offered, "http://h/x", "")));
        QSignalSpy ready(&service, &AbstractAppUpdateService::ready);
        service.checkUpdate(forced);
        // The first ready of an automatic check carries null, so this waits until the newest
        // signal holds a reply. A skipped version is still delivered, only marked as skipped.
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() && ready.last().at(0).value<AbstractAppUpdateReply*>(),
                                 10000);
        std::unique_ptr<AbstractAppUpdateReply> reply(ready.last().at(0).value<AbstractAppUpdateReply*>());
        QCOMPARE(reply->isSkipped(), skipped);
    }

    // Japanese is sent as "jp" whatever the case of the abbreviation, an empty abbreviation
    // becomes "en", and "de" goes through unchanged.
    void locales_data()
    {
        QTest::addColumn<QString>("abbreviation");
        QTest::addColumn<QString>("sent");
        QTest::newRow("empty") << ""
                               << "en";
        QTest::newRow("ja") << "ja"
                            << "jp";
        QTest::newRow("JA") << "JA"
                            << "jp";
        QTest::newRow("de") << "de"
                            << "de";
    }

    void locales()
    {
        QFETCH(QString, abbreviation);
        QFETCH(QString, sent);
        QCOMPARE(KestrelConnectionUpdateService::localeFor(abbreviation), sent);
    }

    // `choice` is what exec returns: 0 for closing or cancelling, 1 for remind later, 2 for update
    // and 3 for skip. Update and close keep the stored skipped version, remind later clears it,
    // and skip replaces it with the offered one.
    void replyChoices_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("skippedAfter");
        QTest::addColumn<int>("opened");
        QTest::newRow("update") << "pbUpdate" << 2 << "old" << 1;
        QTest::newRow("remind later") << "pbRemindMeLater" << 1 << "" << 0;
        QTest::newRow("skip") << "skipUpdate" << 3 << "4.0.0.0" << 0;
        QTest::newRow("close") << "pbCloseDialog" << 0 << "old" << 0;
        QTest::newRow("cancel") << "cancel" << 0 << "old" << 0;
    }

    // `action` is the object name of the widget to use, apart from "cancel", which is a signal of
    // the reply. Presetting the skipped version to "old" makes kept, cleared and replaced three
    // different outcomes.
    void replyChoices()
    {
        QFETCH(QString, action);
        QFETCH(int, choice);
        QFETCH(QString, skippedAfter);
        QFETCH(int, opened);
        KestrelConnectionUpdateService service;
        service.setSkippedVersion(QStringLiteral("old"));
        auto* reply = replyWithNotes(service, QStringLiteral("<p>Faster.</p>"));
        QWidget window;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<KestrelConnectionUpdateDialog*>();
            QVERIFY(dialog);
            QVERIFY(reply->isExecuting());
            if (action == QLatin1String("cancel"))
                emit reply->cancel();
            else if (action == QLatin1String("skipUpdate"))
                emit dialog->findChild<QLabel*>(action)->linkActivated(QStringLiteral("skip.this.update"));
            else
                dialog->findChild<QPushButton*>(action)->click();
        });
        QCOMPARE(reply->exec(&window), choice);
        QVERIFY(!reply->isExecuting());
        QCOMPARE(service.skippedVersion(), skippedAfter);
        // Only the update button opens the browser, once, with the reply's download address.
        QCOMPARE(m_urls.urls.size(), opened);
        if (opened)
            QCOMPARE(m_urls.urls.first(), QUrl(QStringLiteral("https://example.invalid/download")));
        delete reply;
    }

    // Covers both conditions an address has to meet: the scheme is http or https, and a host is
    // named. "https:download" has the right scheme but names no host.
    void unsafeAddressesAreNotOpened_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("http without host") << "http:///download";
        QTest::newRow("https with a path only") << "https:download";
    }

    // The same address is used as a link in the notes and as the download address, so both ways of
    // opening it are tried in one dialog.
    void unsafeAddressesAreNotOpened()
    {
        QFETCH(QString, url);
        KestrelConnectionUpdateService service;
        auto* reply = static_cast<KestrelConnectionUpdateReply*>(service.createReply(&service));
        reply->setNewVersion(QStringLiteral("4.0.0.0"));
        reply->setDownloadUrl(url);
        reply->setReleaseNotes(
            QStringLiteral("<a href=\"%1\">link</a> <a href=\"https://ok.invalid/\">ok</a>").arg(url));
        QWidget window;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<KestrelConnectionUpdateDialog*>();
            auto* browser = dialog->findChild<QTextBrowser*>(QStringLiteral("description"));
            // Emitting the browser's signal stands for a click on the link. The second link is a
            // proper address and shows that links of this dialog do open.
            emit browser->anchorClicked(QUrl(url));
            emit browser->anchorClicked(QUrl(QStringLiteral("https://ok.invalid/")));
            dialog->findChild<QPushButton*>(QStringLiteral("pbUpdate"))->click();
        });
        // The choice is still 2: a refused address is not opened and is logged, but the dialog
        // closes as it does after any update.
        QCOMPARE(reply->exec(&window), 2);
        // Exactly one entry, so neither the refused link nor the update button, which has the same
        // address, opened anything.
        QCOMPARE(m_urls.urls, (QList<QUrl>{QUrl(QStringLiteral("https://ok.invalid/"))}));
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("not http or https")));
        delete reply;
    }

    // A click on a link of the notes leaves the focus on the button, so Return
    // presses it; Shift+Tab leaves the skip link.
    void keyboardAroundTheLinks()
    {
        KestrelConnectionUpdateService service;
        auto* reply =
            replyWithNotes(service, QStringLiteral("New: <a href=\"https://ok.invalid/\">notes</a>"));
        QWidget window;
        QString afterClick;
        bool leftSkipLink = false;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<KestrelConnectionUpdateDialog*>();
            QVERIFY(dialog);
            auto* update = dialog->findChild<QPushButton*>(QStringLiteral("pbUpdate"));
            auto* skip = dialog->findChild<QLabel*>(QStringLiteral("skipUpdate"));
            auto* browser = dialog->findChild<QTextBrowser*>(QStringLiteral("description"));
            QVERIFY(update && skip && browser);
            // focusWidget() reports a widget only while one of the application's windows is
            // active, so the dialog is made active before focus is set.
            QApplication::setActiveWindow(dialog);
            update->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            // With no focus at all afterClick stays empty, and the comparison after exec fails
            // with a readable value.
            if (QApplication::focusWidget())
                afterClick = QApplication::focusWidget()->objectName();
            skip->setFocus(Qt::TabFocusReason);
            // Shift+Tab may first move within the label, from its link to the label itself, so up
            // to three presses are allowed. The loop stops as soon as the focus is elsewhere.
            for (int i = 0; i < 3 && QApplication::focusWidget() == skip; ++i)
                QTest::keyClick(skip, Qt::Key_Backtab, Qt::ShiftModifier);
            leftSkipLink = QApplication::focusWidget() != skip;
            // Ends the dialog. The results were written to variables outside the timer's function
            // and are compared once exec has returned.
            update->click();
        });
        QCOMPARE(reply->exec(&window), 2);
        QCOMPARE(afterClick, QStringLiteral("pbUpdate"));
        QVERIFY(leftSkipLink);
        delete reply;
    }

    // Notes that start with a link: Shift+Tab on that link leaves the notes.
    void shiftTabLeavesALeadingLinkOfTheNotes_data()
    {
        // The link comes first in all rows but the last, wrapped in different markup, because what
        // precedes it in the document differs with the wrapping. "after text" is the ordinary case
        // for comparison.
        QTest::addColumn<QString>("notes");
        QTest::newRow("bare") << "<a href=\"https://x.invalid/\">Notes</a> and more";
        QTest::newRow("spaces") << "  \n<a href=\"https://x.invalid/\">Notes</a> and more";
        QTest::newRow("document") << "<html><head><title>t</title></head><body><p><a "
                                     "href=\"https://x.invalid/\">Notes</a> and more</p></body></html>";
        QTest::newRow("bold") << "<b><a href=\"https://x.invalid/\">Notes</a></b> and more";
        QTest::newRow("heading") << "<h2><a href=\"https://x.invalid/\">Notes</a></h2><p>and more</p>";
        QTest::newRow("list") << "<ul><li><a href=\"https://x.invalid/\">Notes</a></li></ul>";
        QTest::newRow("table") << "<table><tr><td><a href=\"https://x.invalid/\">Notes</a></td></tr></table>";
        QTest::newRow("after text") << "New: <a href=\"https://x.invalid/\">Notes</a>";
    }

    // Tabs onto the link, then back out, and finally checks that the dialog's handling of leading
    // links has left no trace in the text or in its division into blocks.
    void shiftTabLeavesALeadingLinkOfTheNotes()
    {
        QFETCH(QString, notes);
        KestrelConnectionUpdateService service;
        auto* reply = replyWithNotes(service, notes);
        QWidget window;
        QString onLink;
        bool leftNotes = false;
        QString shown;
        int blocks = 0;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<KestrelConnectionUpdateDialog*>();
            QVERIFY(dialog);
            auto* browser = dialog->findChild<QTextBrowser*>(QStringLiteral("description"));
            QVERIFY(browser);
            blocks = browser->document()->blockCount();
            QApplication::setActiveWindow(dialog);
            browser->setFocus(Qt::TabFocusReason);
            QTest::keyClick(browser, Qt::Key_Tab); // onto the link
            // The text cursor sits on the link that has the keyboard, so its format names that
            // link's address. If the focus had left the notes, onLink would stay empty and the
            // test would fail.
            if (QApplication::focusWidget() == browser)
                onLink = browser->textCursor().charFormat().anchorHref();
            // Three presses at most: a browser that kept jumping back to its leading link would
            // otherwise hold this loop forever.
            for (int i = 0; i < 3 && QApplication::focusWidget() == browser; ++i)
                QTest::keyClick(browser, Qt::Key_Backtab, Qt::ShiftModifier);
            leftNotes = QApplication::focusWidget() != browser;
            // What the notes give when copied is their text as written.
            browser->selectAll();
            browser->copy();
            shown = QGuiApplication::clipboard()->text();
            dialog->findChild<QPushButton*>(QStringLiteral("pbUpdate"))->click();
        });
        QCOMPARE(reply->exec(&window), 2);
        QCOMPARE(onLink, QStringLiteral("https://x.invalid/"));
        QVERIFY(leftNotes);
        // The notes read and break into lines as written.
        QTextDocument written;
        // A plain QTextDocument given the same notes is the yardstick; a character or block added
        // by the dialog would make the copied text or the block count differ.
        written.setHtml(notes);
        QCOMPARE(shown, written.toPlainText());
        QCOMPARE(blocks, written.blockCount());
        delete reply;
    }

    // The notes are the server's text: an image in them naming a local file
    // must not make the window read that file (a pipe would block it). The
    // notes' own text still shows.
    void notesReadNoLocalFile_data()
    {
        // The same picture is named once by its plain path and once as a file: address, since the
        // two are resolved in different ways.
        QTest::addColumn<bool>("asAddress");
        QTest::newRow("image by path") << false;
        QTest::newRow("image by file address") << true;
    }

    // Writes a solid red picture, refers to it from the notes and counts red pixels in what the
    // browser draws. Had the file been read, its 40 by 40 pixels would show up.
    void notesReadNoLocalFile()
    {
        QFETCH(bool, asAddress);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        KestrelConnectionUpdateService service;
        auto* reply =
            replyWithNotes(service, QStringLiteral("<p>Faster.</p><img src=\"%1\">")
                                        .arg(asAddress ? QUrl::fromLocalFile(picture).toString() : picture));
        QWidget window;
        QImage shown;
        QString text;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<KestrelConnectionUpdateDialog*>();
            auto* browser = dialog->findChild<QTextBrowser*>(QStringLiteral("description"));
            text = browser->toPlainText();
            // RGB32 stores a pixel as one 32-bit value, which makes the cast to QRgb below valid.
            // Its alpha byte is 0xff, the same as in qRgb(255, 0, 0), so the values compare
            // directly.
            shown = browser->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            dialog->findChild<QPushButton*>(QStringLiteral("pbRemindMeLater"))->click();
        });
        reply->exec(&window);
        // The words and a non-null grab show that the dialog did draw the notes; without them a
        // count of zero red pixels would prove little.
        QVERIFY(text.contains(QStringLiteral("Faster.")));
        QVERIFY(!shown.isNull());
        int red = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                red += line[x] == qRgb(255, 0, 0) ? 1 : 0;
        }
        QCOMPARE(red, 0);
        delete reply;
    }

    // Qt lays out nested tables in time that doubles per level on the GUI
    // thread (sixteen levels take seconds, thirty hours); notes nested deeper
    // than release notes need show as plain text, with all their words.
    void nestedTablesInNotes_data()
    {
        // `depth` tables are nested after `prefix`. Rows with depth 0 take all their markup from
        // the prefix and carry the text "level0", which the final text check looks for.
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("upperCase");
        QTest::addColumn<int>("tables"); // shown; 0 for plain text
        QTest::addColumn<QString>("inCell"); // after each level's text
        QTest::newRow("one table") << 1 << "" << false << 1 << "";
        // Three tables are expected: the one in the prefix and the two nested ones. Tables side by
        // side are thus kept, as it is the nesting that is limited.
        QTest::newRow("a table beside two nested")
            << 2 << "<h3>New</h3><table><tr><td>side</td></tr></table>" << false << 3 << "";
        // This row and the next mark the limit: four levels keep their tables, five turn the notes
        // into plain text.
        QTest::newRow("four nested") << 4 << "" << false << 4 << "";
        QTest::newRow("five nested") << 5 << "" << false << 0 << "";
        // Qt builds a table of its own around each cell written outside one.
        QTest::newRow("sixteen cells without a table")
            << 0 << QString("<td>level0 </td></tr>").repeated(16) << false << 0 << "";
        // Upper-case tags count like lower-case ones, so the case of the markup must not slip past
        // the limit.
        QTest::newRow("sixteen nested, upper case") << 16 << "<P>Notes</P>" << true << 0 << "";
        // Qt builds the tables whatever the text around them says.
        QTest::newRow("sixteen nested, a closing tag in a comment")
            << 16 << "" << false << 0 << "<!-- </table> -->";
        QTest::newRow("sixteen nested, a closing tag in an attribute")
            << 16 << "" << false << 0 << "<span title=\"</table>\">x</span>";
        // Qt's layout of a table spaced tens of millions of pixels never ends;
        // ordinary spacing stays.
        QTest::newRow("cell padding, spacing and border of a few pixels")
            << 0
            << "<h3>New</h3><table cellpadding=4 cellspacing=2 border=1><tr><td>level0 </td></tr></table>"
            << false << 1 << "";
        QTest::newRow("cell padding of forty million pixels")
            << 0 << "<h3>New</h3><table cellpadding=40000000><tr><td>level0 </td></tr></table>" << false << 0
            << "";
        QTest::newRow("negative cell padding")
            << 0 << "<table cellpadding=-40000000><tr><td>level0 </td></tr></table>" << false << 0 << "";
        QTest::newRow("cell spacing of thirty-four million pixels")
            << 0 << "<table cellspacing=34000000><tr><td>level0 </td></tr></table>" << false << 0 << "";
        QTest::newRow("a cell's own padding")
            << 0 << "<table><tr><td style='padding:100000000px'>level0 </td></tr></table>" << false << 0
            << "";
        QTest::newRow("table margin")
            << 0 << "<table style='margin:40000000px'><tr><td>level0 </td></tr></table>" << false << 0 << "";
        // Past a few dozen tables their tags are taken out before Qt's parse,
        // which slows with the square of the nesting.
        QTest::newRow("three thousand nested, entities")
            << 3000 << "<style>p{color:red}</style><p>Don&#39;t &eacute;t&eacute; a &lt;b&gt; &amp; c</p>"
            << false << 0 << "<!-- <b>hidden</b> -->";
    }

    // For depth 2 the loops give table, row and cell, then "level1 ", the same again with "level2
    // ", and then two sets of closing tags. Only the tags change case; the level texts stay as
    // they are.
    void nestedTablesInNotes()
    {
        QFETCH(int, depth);
        QFETCH(QString, prefix);
        QFETCH(bool, upperCase);
        QFETCH(int, tables);
        QFETCH(QString, inCell);
        const QString open = QStringLiteral("<table ><tr><td>");
        const QString close = QStringLiteral("</td></tr></table>");
        QString notes = prefix;
        for (int level = 1; level <= depth; ++level)
            notes += (upperCase ? open.toUpper() : open) + QStringLiteral("level%1 ").arg(level) + inCell;
        for (int level = 1; level <= depth; ++level)
            notes += upperCase ? close.toUpper() : close;
        KestrelConnectionUpdateService service;
        auto* reply = replyWithNotes(service, notes);
        QWidget window;
        QString text;
        int shownTables = 0;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<KestrelConnectionUpdateDialog*>();
            auto* browser = dialog->findChild<QTextBrowser*>(QStringLiteral("description"));
            text = browser->toPlainText();
            // Walks the tree of frames from the root, adding the children of the frame just taken.
            // A table is a kind of frame, so the cast picks out the tables at any level; plain
            // text has none.
            QList<QTextFrame*> frames{browser->document()->rootFrame()};
            while (!frames.isEmpty()) {
                QTextFrame* frame = frames.takeFirst();
                shownTables += qobject_cast<QTextTable*>(frame) ? 1 : 0;
                frames += frame->childFrames();
            }
            dialog->findChild<QPushButton*>(QStringLiteral("pbRemindMeLater"))->click();
        });
        reply->exec(&window);
        QCOMPARE(shownTables, tables);
        // Checks a sample of the levels: a depth of 3000 gives steps of 3000 / 16 = 187, and up to
        // 31 the step is 1, so no level is left out. Depth 0 skips the loop.
        for (int level = 1; level <= depth; level += qMax(1, depth / 16))
            QVERIFY2(text.contains(QStringLiteral("level%1 ").arg(level)), qPrintable(text.left(200)));
        QVERIFY(text.contains(QStringLiteral("level%1").arg(depth)));
        // Only the row with entities meets this. They must come out decoded, and the style rule
        // written before them must not appear as text.
        if (prefix.contains(QLatin1String("&lt;")))
            QVERIFY2(text.startsWith(QStringLiteral("Don't été a <b> & c")), qPrintable(text.left(200)));
        QVERIFY(!text.contains(QLatin1String("<table")) && !text.contains(QLatin1String("hidden")));
        // Past 64 tables the notes take another way to plain text, which logs its own reason; the
        // row of 3000 expects that one. Rows that keep their tables must not log the message.
        QCOMPARE(LumTest::logShows(m_log, depth > 64
                                              ? QStringLiteral("shown as plain text: more than 64 tables")
                                              : QStringLiteral("shown as plain text")),
                 tables == 0);
        delete reply;
    }

    // Qt's parse slows with the square of how deep elements of any kind nest
    // (80,000 open <b> held the window 49 s); notes nested deeper than release
    // notes need show as plain text with all their words, read without that
    // parse. Closing tags Qt does not take as such close nothing. Ordinary
    // notes stay rich.
    void deeplyNestedNotes_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("plain");
        // Far above ordinary nesting yet small enough that a failing row still ends; the rows
        // below repeat their opening tags this often.
        const int depth = 5000;
        QTest::newRow("ordinary notes")
            << "<h3>New</h3><ul><li><b>Faster</b> import</li><li>See <a href=\"https://x.invalid/\">the "
               "notes</a></li></ul><p>Thanks<br>to all</p>"
            << QStringList{"New", "Faster import", "See the notes", "Thanks", "to all"} << false;
        // Qt closes the bold left open in a paragraph at the next one.
        QTest::newRow("paragraphs leaving bold open")
            << QString("<p><b>Item ").repeated(200) + "<p>END" << QStringList{"Item", "END"} << false;
        QTest::newRow("nested bold") << "<p>New in 4.0</p>" + QString("<b>").repeated(depth) + "deep words"
                                     << QStringList{"New in 4.0", "deep words"} << true;
        // Here all elements are properly closed, so it is the depth reached that counts and not a
        // lack of closing tags.
        QTest::newRow("nested quotes") << QString("<blockquote>").repeated(depth) + "quoted words" +
                                              QString("</blockquote>").repeated(depth)
                                       << QStringList{"quoted words"} << true;
        // An </i> closes no <b>, so the bold elements still pile up to 5,000. Taking one off the
        // depth for it would keep the count near zero.
        QTest::newRow("closing tags of other elements")
            << QString("<b></i>").repeated(depth) + "deep words" << QStringList{"deep words"} << true;
        // The closing tags stand inside attribute values and are no tags, so two elements stay
        // open per repeat, 10,000 in all.
        QTest::newRow("closing tags inside quotes")
            << QString("<b title='</b>'><span title=\"</span>\">").repeated(depth) + "deep words"
            << QStringList{"deep words"} << true;
        // The reading that bypasses Qt's parser must itself decode entities and drop style rules
        // and comments, which the checks for "hidden" and "color" confirm.
        QTest::newRow("style, comment and entities")
            << "<style>p{color:red}</style><p>Don&#39;t &eacute;t&eacute; &lt;b&gt; &amp; c</p><!-- "
               "<b>hidden</b> -->" +
                   QString("<blockquote><b>").repeated(depth) + "deep words"
            << QStringList{"Don't été <b> & c", "deep words"} << true;
    }

    void deeplyNestedNotes()
    {
        QFETCH(QString, notes);
        QFETCH(QStringList, words);
        QFETCH(bool, plain);
        QString text;
        bool formatted = false;
        withNotesShown(notes, [&](QTextBrowser* browser) {
            text = browser->toPlainText();
            for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
                // One list item, quote, bold run or link anywhere is enough to call the notes
                // formatted. The value is carried along, so later plain blocks do not reset it.
                formatted = formatted || block.textList() ||
                            block.blockFormat().hasProperty(QTextFormat::BlockQuoteLevel);
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    formatted = formatted || format.fontWeight() > QFont::Normal || format.isAnchor();
                }
            }
        });
        // The two must be exact opposites: the rows that stay rich contain bold text, and plain
        // text has none of these formats.
        QCOMPARE(formatted, !plain);
        for (const QString& word : words)
            QVERIFY2(text.contains(word), qPrintable(word + QLatin1String(" in: ") + text.left(200)));
        QVERIFY(!text.contains(QLatin1String("hidden")) && !text.contains(QLatin1String("color")));
        QCOMPARE(LumTest::logShows(m_log, QStringLiteral("shown as plain text: elements nested")), plain);
    }

    // Qt lays out the images of one paragraph in time that grows with the
    // square of their number (20,000 held the window 38 s); notes with more
    // images than release notes show are plain text with all their words.
    // Ordinary notes keep their image.
    void imagesInNotes_data()
    {
        // `images` counts the images in the shown document, which is 0 where the notes fall back
        // to plain text.
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("images"); // shown
        QTest::addColumn<bool>("plain");
        QTest::newRow("one image of the program")
            << "<p>New <b>look</b> <img src=\"qrc:/icons/qvUpdate/done.svg\"> words</p>" << 1 << false;
        // An image takes its place in the text whether or not its picture can be loaded, so the
        // source "a" does for counting.
        QTest::newRow("a few images") << QString("<p>New <img src=a> words</p>").repeated(3) << 3 << false;
        QTest::newRow("many images in one paragraph")
            << "<p>New " + QString("<img src=a> words ").repeated(300) << 0 << true;
        // Two spellings of 150 images each: neither alone passes the limit of 200, but their sum
        // of 300 does. The capital letters and the style attribute must not keep an image from
        // being counted.
        QTest::newRow("many floated images")
            << "<p>New " + QString("<IMG src=a align=left> words ").repeated(150) +
                   QString("<img style=\"float:left\" src=a> words ").repeated(150)
            << 0 << true;
    }

    void imagesInNotes()
    {
        QFETCH(QString, notes);
        QFETCH(int, images);
        QFETCH(bool, plain);
        QString text;
        int shownImages = 0;
        withNotesShown(notes, [&](QTextBrowser* browser) {
            text = browser->toPlainText();
            for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
                // Neighbouring images with the same format can share one fragment, in which each
                // is a single character, so the fragment's length is added and not 1.
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    shownImages += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
            }
        });
        QCOMPARE(shownImages, images);
        QVERIFY2(text.contains(QLatin1String("New")), qPrintable(text.left(200)));
        // None of the repeated words may be lost in the change to plain text; 300 in the notes
        // must be 300 on screen. The qMax rules out that zero matches zero.
        QCOMPARE(text.count(QLatin1String("words")), qMax(1, notes.count(QLatin1String("words"))));
        // Qt keeps this character in the text where an image stands, so plain text made from the
        // notes must not contain it.
        if (plain)
            QVERIFY(!text.contains(QChar::ObjectReplacementCharacter));
        QCOMPARE(LumTest::logShows(m_log, QStringLiteral("shown as plain text: more than 200 images")),
                 plain);
    }

    // `shown` is the box's title and message joined by a bar; an empty value means that no box may
    // appear. No row sets a download address, so a newer version leads to an apology and not to
    // the update dialog.
    void boxes_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<QString>("shown");
        QTest::newRow("error") << ""
                               << "Service unavailable" << false << "Sorry!|Service unavailable";
        QTest::newRow("up to date") << ""
                                    << "" << false << "All good!|Your version \nis up to date";
        QTest::newRow("skipped") << "5.0.0.0"
                                 << "" << true << "";
        QTest::newRow("version without address")
            << "5.0.0.0"
            << "" << false << "Sorry!|Version 5.0.0.0 is out, but no download was offered for it.";
        // The running version named again, without an address: nothing newer.
        QTest::newRow("this version without address")
            << "1.0.12.208"
            << "" << false << "All good!|Your version \nis up to date";
    }

    // Fills a reply with the row's values and runs it. Error, no newer version and missing
    // download each give a small box with one button, and exec returns 0 for all of them.
    void boxes()
    {
        QFETCH(QString, version);
        QFETCH(QString, error);
        QFETCH(bool, skipped);
        QFETCH(QString, shown);
        KestrelConnectionUpdateService service;
        auto* reply = static_cast<KestrelConnectionUpdateReply*>(service.createReply(&service));
        reply->setNewVersion(version);
        reply->setErrorString(error);
        reply->setSkipped(skipped);
        QWidget window;
        QString seen;
        QTimer::singleShot(0, &window, [&] {
            auto* box = window.findChild<QDialog*>();
            // In the "skipped" row there is no box; `seen` then stays empty, which is just what
            // that row expects.
            if (!box)
                return;
            seen = box->windowTitle() + QLatin1Char('|') +
                   box->findChild<QLabel*>(QStringLiteral("lbInfoMessage"))->text();
            // All the boxes share one size, whatever the length of their message.
            QCOMPARE(box->size(), QSize(388, 278));
            box->findChild<QPushButton*>(QStringLiteral("pbClose"))->click();
        });
        QCOMPARE(reply->exec(&window), 0);
        QCOMPARE(seen, shown);
        delete reply;
    }
};

// The class is declared in a .cpp file, so the .moc file has to be included after it; it holds the
// meta-object code through which Qt Test finds and calls the private slots.
LUM_TEST_MAIN(tst_UpdateCheck)
#include "tst_UpdateCheck.moc"
