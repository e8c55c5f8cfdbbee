/*
 * Checks that a later launch hands its files to the copy already running, with separate processes,
 * a lock file and a local socket. The helper program plays both the running copy, whose output is
 * read line by line, and the later launch, whose exit code is read; this process plays a faulty
 * peer where a test needs one. The processes share the lock, the socket path and the settings, so
 * cleanup() has to end the running copy before the next test starts.
 */
#include "support/HelperProcess.h"
#include "support/NativeTemporaryDir.h"
#include "support/TestMain.h"

#include "modules/qvStandalone/singleApplication/QtLocalPeer.h"
#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using LumTest::HelperProcess;

namespace {
const int kWait = LumTest::kWaitMs;

// Builds the length prefix that goes before a message: four bytes, most significant first, so 100
// becomes 00 00 00 64 in hex. The array can start uninitialized because qToBigEndian() writes all
// four bytes.
QByteArray frameHeader(quint32 length)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(length, header.data());
    return header;
}
} // namespace

// Runs the first instance and the later launches as separate processes.
class tst_SingleInstance : public QObject
{
    Q_OBJECT
private:
    // Kept as a member so that cleanup() can end the process even when a test returned early on a
    // failed check. Tests that play the listener themselves leave it null.
    std::unique_ptr<HelperProcess> m_first;
    QtLocalPeer m_peer{nullptr, SingleApplicationProtocol::ApplicationId}; // for the paths only

    // Returns true once the helper has printed "ready" and false after kWait, so callers check the
    // result before they connect.
    bool startFirst()
    {
        m_first = std::make_unique<HelperProcess>(QStringLiteral("instanceHelper"));
        m_first->start({QStringLiteral("first")});
        return QTest::qWaitFor([this]() { return m_first->hasLine("ready"); }, kWait);
    }

private slots:
    void cleanup()
    {
        // Runs after each test function and data row, failed ones included. A copy left alive
        // would still be there when the next test starts its own.
        if (m_first && m_first->process().state() != QProcess::NotRunning) {
            m_first->process().terminate();
            QVERIFY(m_first->process().waitForFinished(kWait));
        }
        m_first.reset();
    }

    void namesArePerUser()
    {
        const QString name = m_peer.socketName();
        QVERIFY2(name.startsWith(QLatin1String("qtsingleapp-OrvoLu-")), qPrintable(name));
        // The user id is written in hex, so user 1000 gets a name that ends in "-3e8".
        QVERIFY(name.endsWith(QLatin1Char('-') + QString::number(::getuid(), 16)));
        const QString folder = ORVO_Lumetrav1::CStorageLocation::sessionSingleAppDirectory();
        QCOMPARE(m_peer.serverPath(), folder + QLatin1Char('/') + name);
        QCOMPARE(m_peer.lockFilePath(), m_peer.serverPath() + QStringLiteral("-lockfile"));
        // The mask is hex, not octal: Qt keeps one hex digit per class of user, and 0x0077 covers
        // group and others. The folder must grant neither of them anything.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    }

    void laterLaunchDeliversFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // %1: the later launch's folder
        QTest::newRow("no files") << QStringList() << QStringLiteral("activate-main-ui");
        // gone.nef is never created, yet it is expected in the message: the sender makes names
        // absolute but does not drop missing files.
        QTest::newRow("relative files, one missing")
            << QStringList{"a.nef", "gone.nef"}
            << QStringLiteral("activate-main-ui:\"%1/a.nef\" \"%1/gone.nef\"");
    }

    void laterLaunchDeliversFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("a.nef")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A process sees its working directory with symbolic links resolved, so the expected paths
        // must be resolved too, or a linked temporary folder would make the comparison fail.
        const QString path = QDir(folder.path()).canonicalPath();

        QVERIFY(startFirst());
        HelperProcess later(QStringLiteral("instanceHelper"));
        QCOMPARE(later.run(QStringList{"send"} + arguments, path), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_first->hasLine(QString(message).replace(QLatin1String("%1"), path).toUtf8()), kWait);
        // The later launch leaves the running instance's record alone.
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(SingleApplicationProtocol::ApplicationId).toString(),
                 QStringLiteral("appStarted"));
    }

    // A file manager's "Open with" on thousands of photos hands over more
    // than the running instance takes in one message: they travel in
    // several, and every file arrives.
    void manyFilesTravelInSeveralMessages()
    {
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).canonicalPath();
        // Names of 206 to 209 characters stay under the usual limit of 255 bytes for a file name,
        // and 6000 of them add up to about 1.25 million characters before the folder is counted.
        const QString longName = QString(200, QLatin1Char('x'));
        QStringList arguments;
        for (int i = 0; i < 6000; ++i)
            arguments << QStringLiteral("%1_%2.nef").arg(longName).arg(i);
        QFile first(folder.filePath(arguments.first()));
        QVERIFY(first.open(QIODevice::WriteOnly));

        QVERIFY(startFirst());
        // Started, not run: the first instance prints each message whole, and
        // its output must be read meanwhile.
        HelperProcess later(QStringLiteral("instanceHelper"));
        later.start(QStringList{"send"} + arguments, path);
        QStringList received;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The condition is evaluated again on each poll and reads the whole output from
                // the start, so the list must be emptied first or files would be counted twice.
                received.clear();
                int messages = 0;
                for (const QByteArray& line : m_first->lines()) {
                    const QString message = QString::fromUtf8(line);
                    if (!SingleApplicationProtocol::isActivationMessage(message))
                        continue;
                    ++messages;
                    for (const QUrl& url : SingleApplicationProtocol::parseActivationMessage(message))
                        received << url.toLocalFile();
                }
                return messages > 1 && received.size() == arguments.size();
            }(),
            kWait);
        // First, middle and last name: the order must hold across the message boundaries.
        for (int i : {0, 2999, 5999})
            QCOMPARE(received.at(i), path + QLatin1Char('/') + arguments.at(i));
        QTRY_COMPARE_WITH_TIMEOUT(later.process().state(), QProcess::NotRunning, kWait);
        QCOMPARE(later.process().exitCode(), 0);
    }

    // A name in another encoding (Latin-1 here) cannot be opened under the
    // name it decodes to: it is refused, and the other files still travel.
    void undecodableNamesAreRefused()
    {
        LumTest::NativeTemporaryDir folder;
        const QString path = QDir(folder.path()).canonicalPath();
        // Byte 0xe9 is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence that the
        // following dot breaks off, so the name has no valid decoding.
        const QByteArray undecodable = "caf\xe9.nef";
        for (const QByteArray& name : {QByteArray("a.nef"), undecodable}) {
            const QByteArray native = QFile::encodeName(path) + '/' + name;
            const int fd = ::open(native.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }

        QVERIFY(startFirst());
        HelperProcess later(QStringLiteral("instanceHelper"));
        // Arguments pass through QString on their way to the helper, so the names travel as hex
        // digits: the first becomes 636166e92e6e6566.
        QCOMPARE(later.run({QStringLiteral("send-hex"), QString::fromLatin1(undecodable.toHex()),
                            QString::fromLatin1(QByteArray("a.nef").toHex())},
                           path),
                 0);
        const QByteArray expected = "activate-main-ui:\"" + QFile::encodeName(path) + "/a.nef\"";
        QTRY_VERIFY2_WITH_TIMEOUT(m_first->lines().size() == 2, m_first->lines().join('|').constData(),
                                  kWait);
        QCOMPARE(m_first->lines().at(1), expected);
    }

    void noListenerMeansMinusOne()
    {
        // The lock is held (by this process) but nobody listens.
        QtLP_Private::QtLockedFile lock(m_peer.lockFilePath());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.lock(QtLP_Private::QtLockedFile::WriteLock, false));
        QLocalServer::removeServer(m_peer.serverPath());

        HelperProcess later(QStringLiteral("instanceHelper"));
        // The helper's -1 arrives as 255 because an exit status keeps only the low eight bits.
        QCOMPARE(later.run({QStringLiteral("send"), QStringLiteral("--anything")}), 255);
    }

    // Whoever listens on the socket learns the files a later launch opens:
    // a listener of another user is not sent anything.
    void listenerOfAnotherUserIsNotSentTo()
    {
        if (::geteuid() != 0)
            QSKIP("listening as another user needs root");
        // This process holds the lock so that the later launch does not become the first instance
        // itself and turns to the socket instead.
        QtLP_Private::QtLockedFile lock(m_peer.lockFilePath());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.lock(QtLP_Private::QtLockedFile::WriteLock, false));
        QLocalServer::removeServer(m_peer.serverPath());
        HelperProcess impostor(QStringLiteral("instanceHelper"));
        impostor.start({QStringLiteral("impostor"), m_peer.serverPath(), QStringLiteral("65534")});
        QTRY_VERIFY(impostor.hasLine("ready"));

        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("a.nef")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        HelperProcess later(QStringLiteral("instanceHelper"));
        QCOMPARE(later.run({QStringLiteral("send"), QStringLiteral("a.nef")}, folder.path()), 255);
        // The exit code alone would not show whether names went out before the failure, so the
        // listener's own report is checked as well.
        QTRY_VERIFY(impostor.lines().size() == 2);
        QCOMPARE(impostor.lines().at(1), QByteArray("received 0"));
        QLocalServer::removeServer(m_peer.serverPath());
    }

    void killedInstanceIsReplaced()
    {
        QVERIFY(startFirst());
        // kill() gives the process no chance to tidy up, unlike the terminate() in cleanup(), so
        // its socket file stays on disk and the next start must cope with it.
        m_first->process().kill();
        QVERIFY(m_first->process().waitForFinished(kWait));
        QVERIFY(QFileInfo::exists(m_peer.serverPath())); // left behind by the killed instance

        QVERIFY(startFirst());
        HelperProcess later(QStringLiteral("instanceHelper"));
        QCOMPARE(later.run({QStringLiteral("send")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_first->hasLine("activate-main-ui"), kWait);
    }

    // A later launch counts its files as handed over only on the listener's "ack".
    void answerOtherThanAckIsAFailure()
    {
        QtLP_Private::QtLockedFile lock(m_peer.lockFilePath());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.lock(QtLP_Private::QtLockedFile::WriteLock, false));
        QLocalServer::removeServer(m_peer.serverPath());
        QLocalServer server;
        QVERIFY(server.listen(m_peer.serverPath()));
        connect(&server, &QLocalServer::newConnection, &server, [&server]() {
            QLocalSocket* socket = server.nextPendingConnection();
            connect(socket, &QLocalSocket::readyRead, socket, [socket]() {
                socket->readAll();
                socket->write("nak");
            });
        });

        HelperProcess later(QStringLiteral("instanceHelper"));
        // Started, not run: the server lives in this process, and its connection and reply are
        // handled only while the event loop turns, which the polling below sees to.
        later.start({QStringLiteral("send")});
        QTRY_COMPARE_WITH_TIMEOUT(later.process().state(), QProcess::NotRunning, kWait);
        QCOMPARE(later.process().exitCode(), 255);
        server.close();
        QLocalServer::removeServer(m_peer.serverPath());
    }

    void badFrameIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("senderCloses");
        const quint32 tooLong = QtLocalPeer::MaxMessageSize + 1;
        // One byte over the cap, with the payload sent in full, so the refusal cannot be due to
        // missing bytes.
        QTest::newRow("over the cap") << frameHeader(tooLong) + QByteArray(int(tooLong), 'x') << false;
        // Announces 100 bytes and delivers 16.
        QTest::newRow("cut short") << frameHeader(100) + QByteArray("activate-main-ui") << true;
        // Two of the four length bytes. The size is given because a plain literal would end at its
        // first zero byte and leave nothing to send.
        QTest::newRow("length cut short") << QByteArray("\0\0", 2) << true;
        QTest::newRow("nothing sent") << QByteArray() << true;
    }

    void badFrameIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, senderCloses);
        QVERIFY(startFirst());

        QLocalSocket socket;
        socket.connectToServer(m_peer.serverPath());
        QVERIFY(socket.waitForConnected(kWait));
        socket.write(bytes);
        // The first instance may hang up before all of it is written.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWait)) {
        }
        // A short frame is known to be short only when the sender closes; until then the rest
        // might still come.
        if (senderCloses) {
            socket.disconnectFromServer();
        } else {
            // The first instance hangs up without an "ack".
            QVERIFY(socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(kWait));
            QVERIFY(socket.readAll().isEmpty());
        }

        // Still answering, and nothing of the bad frame was delivered.
        HelperProcess later(QStringLiteral("instanceHelper"));
        QCOMPARE(later.run({QStringLiteral("send")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_first->hasLine("activate-main-ui"), kWait);
        // The whole output is compared because the "cut short" row carries the text of a valid
        // message: had it been delivered, the same line would appear twice, and hasLine() would
        // not notice.
        QCOMPARE(m_first->lines(), QByteArrayList({"ready", "activate-main-ui"}));
    }
};

LUM_TEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
