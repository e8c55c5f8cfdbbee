// Local messages. The first byte picks the reader, the rest is the input:
//   0  the bytes a later launch sends the running one (length frame and
//      message), through the first instance's local socket and its decoding;
//   1  an activation message decoded on its own; the same bytes, as file
//      names one a line, also travel through the encoder and must come back;
//   2  a desktop entry the program reads to offer an editor: its fields,
//      the commands it would start (never started here) and its name.

#include "fuzz/FuzzSupport.h"
#include "modules/qvStandalone/singleApplication/QtLocalPeer.h"
#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include <UtilsDllLumetrav1/DesktopEntry.h>
#include <UtilsDllLumetrav1/Logger.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <functional>

using ORVO_Lumetrav1::CDesktopEntry;

namespace {

QtLocalPeer* g_peer = nullptr;
QString g_folder;
QString g_entryPath;
int g_received = 0;

using LumFuzz::waitFor;

/// What the running program does with a message.
void handle(const QString& message)
{
    ++g_received;
    if (!SingleApplicationProtocol::isActivationMessage(message))
        return;
    for (const QUrl& url : SingleApplicationProtocol::parseActivationMessage(message))
        url.toLocalFile();
}

void sendFrame(const QByteArray& bytes)
{
    QLocalSocket sender;
    sender.connectToServer(g_peer->serverPath());
    if (!sender.waitForConnected(5000))
        abort();
    sender.write(bytes);
    while (sender.bytesToWrite() > 0 && sender.waitForBytesWritten(5000)) {
    }
    // A whole frame is answered; for a part of one the sender gives up.
    bool whole = false;
    if (bytes.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData());
        whole = length > QtLocalPeer::MaxMessageSize || bytes.size() - 4 >= qint64(length);
    }
    if (!whole)
        sender.disconnectFromServer();
    waitFor([&] { return sender.state() == QLocalSocket::UnconnectedState || sender.bytesAvailable() >= 3; });
    sender.abort();
    waitFor([] { return g_peer->findChildren<QLocalSocket*>().isEmpty(); });
}

void roundTrip(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    handle(text);

    // The first name must exist for files to travel at all.
    QStringList arguments{QStringLiteral("exists")};
    arguments << text.split(QLatin1Char('\n'));
    const QDir folder(g_folder);
    QStringList expected;
    for (const QString& argument : arguments) {
        // Every name is a file in the launch folder, whatever it starts with.
        const QString path = QDir::cleanPath(
            argument.startsWith(QLatin1Char('/')) ? argument : g_folder + QLatin1Char('/') + argument);
        const bool option =
            argument.isEmpty() || (argument.startsWith(QLatin1Char('-')) && !QFileInfo::exists(path));
        if (!option)
            expected << path;
    }
    QStringList decoded;
    for (const QString& message : SingleApplicationProtocol::buildActivationMessages(arguments, folder)) {
        if (!SingleApplicationProtocol::isActivationMessage(message))
            abort();
        for (const QUrl& url : SingleApplicationProtocol::parseActivationMessage(message))
            decoded << url.toLocalFile();
    }
    if (decoded != expected) {
        qWarning() << "sent" << expected << "received" << decoded;
        abort(); // files lost or changed on the way
    }
}

void desktopEntry(const QByteArray& bytes)
{
    QFile file(g_entryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        abort();
    file.close();
    CDesktopEntry::splitExec(QString::fromUtf8(bytes), nullptr);

    const CDesktopEntry entry = CDesktopEntry::fromFile(g_entryPath);
    entry.name();
    entry.icon();
    entry.mimeTypes();
    entry.program();
    entry.isInstalled();
    const QStringList files{QStringLiteral("/tmp/a b.nef"), QStringLiteral("/tmp/c%d\"e#.nef")};
    const QList<QStringList> commands = entry.commandsForFiles(files);
    if (entry.isValid()) {
        // Every file is handed to the program.
        if (commands.isEmpty())
            abort();
        for (const QString& name : files) {
            const QString url = QUrl::fromLocalFile(name).toString(QUrl::FullyEncoded);
            bool given = false;
            for (const QStringList& command : commands) {
                if (command.isEmpty() || command.first().isEmpty())
                    abort();
                for (const QString& argument : command)
                    given = given || argument.contains(name) || argument.contains(url);
            }
            if (!given)
                abort();
        }
    }
    ORVO_Lumetrav1::getApplicationName(g_entryPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString homePath = LumFuzz::isolateProfile();
    // Nor the system's applications.
    setenv("XDG_DATA_HOME", QFile::encodeName(homePath + QStringLiteral("/data")).constData(), 1);
    setenv("XDG_DATA_DIRS", QFile::encodeName(homePath + QStringLiteral("/system")).constData(), 1);
    LumFuzz::startApplication<QCoreApplication>("fuzz_localMessages");

    // LUM_FUZZ_LOG=1 shows the program's log while an input is looked into.
    if (qEnvironmentVariableIsSet("LUM_FUZZ_LOG"))
        ORVO_Lumetrav1::initLogger(QStringLiteral("fuzz.log"), ORVO_Lumetrav1::ltFileAndConsole);

    g_folder = homePath + QStringLiteral("/launch");
    QDir().mkpath(g_folder);
    QFile exists(g_folder + QStringLiteral("/exists"));
    if (!exists.open(QIODevice::WriteOnly))
        abort();
    QDir().mkpath(homePath + QStringLiteral("/data/applications"));
    QDir().mkpath(homePath + QStringLiteral("/system/applications"));
    g_entryPath = homePath + QStringLiteral("/data/applications/editor.desktop");

    g_peer = new QtLocalPeer(nullptr, QStringLiteral("fuzz_localMessages"));
    if (g_peer->otherInstanceRunning())
        abort();
    QObject::connect(g_peer, &QtLocalPeer::messageReceived, handle);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    switch (data[0] % 3) {
    case 0:
        sendFrame(rest);
        break;
    case 1:
        roundTrip(rest);
        break;
    default:
        desktopEntry(rest);
        break;
    }
    return 0;
}
