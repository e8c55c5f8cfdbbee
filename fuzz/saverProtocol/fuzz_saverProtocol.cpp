// Feeds each input twice: as one payload to the command parser, and as the
// byte stream of a peer on a loopback link, through the frame reader, the
// envelope and the data gate into the parser.

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketConnection.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"
#include "fuzz/FuzzSupport.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace IPC;
using namespace ApplicationCommand;

namespace {

IPC::CTcpSocketFactory* g_factory = nullptr;
int g_accepted = 0;

void parse(const QByteArray& payload)
{
    const auto protocol = CJSonProtocolCommand::deserialize(payload);
    if (!protocol)
        return;
    for (const QString& key : protocol->keys())
        protocol->value(key);
    std::unique_ptr<CApplicationCommand> command(createCommand(protocol));
    if (auto* file = dynamic_cast<CFileProcessCommand*>(command.get())) {
        file->inputFileName();
        file->customExifParams();
        file->fileMpx();
    } else if (auto* progress = dynamic_cast<CProcessingProgressCommand*>(command.get())) {
        progress->progressValue();
        progress->totalCount();
    } else if (auto* finished = dynamic_cast<CFileProcessingFinishedCommand*>(command.get())) {
        finished->outputFileName();
        finished->errorCode();
    } else if (auto* started = dynamic_cast<CFileProcessingStartedCommand*>(command.get())) {
        started->inputFileName();
    }
    protocol->serialize();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LumFuzz::isolateProfile();
    LumFuzz::startApplication<QCoreApplication>("fuzz_saverProtocol");

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    ORVO_Lumetrav1::CSettings().setValue(peerPortKey(applicationPeerId()), probe.serverPort());
    probe.close();

    g_factory = new CTcpSocketFactory(applicationPeerId());
    // Every peer here is our own; reading the kernel tables is not under test.
    g_factory->setPeerCheck([](const QTcpSocket*) { return true; });
    g_factory->setFrameStallTimeout(200);
    if (!g_factory->listen())
        abort();
    QObject::connect(g_factory->findChild<QTcpServer*>(), &QTcpServer::newConnection, [] { ++g_accepted; });
    auto* gate = new CDataGate(g_factory, nullptr);
    QObject::connect(gate, &CDataGate::incomingDataReceived,
                     [](const QString&, const QByteArray& data) { parse(data); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    parse(bytes);

    const int accepted = g_accepted;
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, readPeerPort(applicationPeerId()));
    if (!peer.waitForConnected(5000))
        abort();
    peer.write(bytes);
    peer.disconnectFromHost();
    // Until our side has taken the link, read it and let it go again.
    LumFuzz::waitFor([&] {
        return g_accepted != accepted && !g_factory->hasInputConnection() &&
               g_factory->findChildren<CTcpSocketInputConnection*>().isEmpty() &&
               peer.state() == QAbstractSocket::UnconnectedState;
    });
    return 0;
}
