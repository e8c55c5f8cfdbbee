// Stand-in for the application's start-up, run by the tests as a real
// process. The first argument chooses what it does; the rest is the command
// line the application would see.
//   first       become the first instance, print "ready" and every message
//               received, quit on the message "quit" (or SIGTERM)
//   send ...    hand the remaining arguments over as a later launch; exit 0
//               when delivered, -1 when not
//   send-hex ...
//               the same, each argument given as the hex of its bytes (so
//               that bytes no encoding can carry reach the command line)
//   hang        start the crash watcher, print "ready", never return
//   crash KIND  start the crash watcher and die: segv, overflow, abort or
//               terminate
//   state       start the crash watcher and print the previous run state
//   impostor PATH UID
//               (run as root) listen on PATH as user UID, print "ready", take
//               one connection, print "received N" with the bytes it sent,
//               answer "ack"

#include "RiVurezaDizev/modules/crashReporter/CrashWatcher.h"
#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using ORVO_Lumetrav1::CCrashWatcher;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth == std::numeric_limits<int>::max())
        return 0;
    return recurse(depth + 1) + frame[0];
}

void crash(const QByteArray& kind)
{
    if (kind == "abort")
        std::abort();
    if (kind == "terminate")
        throw std::runtime_error("uncaught on purpose");
    if (kind == "overflow")
        std::printf("%d\n", recurse(0));
    // Read through a volatile so the compiler cannot see the null coming. A
    // wild pointer outside the address space faults with no address known.
    static volatile quintptr nowhere = 0;
    if (kind == "wild")
        nowhere = quintptr(1) << (sizeof(quintptr) * 8 - 1);
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

/// A listener of another user on the single-instance socket: the socket is
/// made while still root, then the user changes before it listens, which is
/// whose credentials a connecting peer sees.
int impostor(const char* path, const char* uidText)
{
    const uid_t uid = uid_t(std::stoul(uidText));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return 5;
    if (::setgid(uid) != 0 || ::setuid(uid) != 0 || ::listen(server, 1) != 0)
        return 6;
    std::printf("ready\n");
    std::fflush(stdout);
    const int peer = ::accept(server, nullptr, nullptr);
    if (peer < 0)
        return 7;
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(peer, buffer, sizeof(buffer))) > 0;) {
        received.append(buffer, size_t(n));
        // Length (big-endian) and payload: the whole frame is in.
        if (received.size() >= 4) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(received.data());
            const size_t length =
                (size_t(bytes[0]) << 24) | (size_t(bytes[1]) << 16) | (size_t(bytes[2]) << 8) | bytes[3];
            if (received.size() >= 4 + length)
                break;
        }
    }
    std::printf("received %zu\n", received.size());
    std::fflush(stdout);
    (void)!::write(peer, "ack", 3);
    ::close(peer);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QByteArray mode = argv[1];
    // Drop the mode so the application sees the command line it would get.
    std::memmove(argv + 1, argv + 2, sizeof(char*) * size_t(argc - 1));
    --argc;
    static QByteArrayList rawArguments;
    if (mode == "send-hex") {
        for (int i = 1; i < argc; ++i) {
            rawArguments << QByteArray::fromHex(argv[i]);
            argv[i] = rawArguments.last().data();
        }
        mode = "send";
    }

    if (mode == "impostor")
        return argc == 3 ? impostor(argv[1], argv[2]) : 2;

    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SingleApplicationProtocol app(argc, argv);
    auto watcher = std::make_unique<CCrashWatcher>(SingleApplicationProtocol::ApplicationId);
    const QString previousState = watcher->start(SingleApplicationProtocol::ApplicationId);

    if (mode == "state") {
        say(previousState);
        return 0;
    }
    if (mode == "hang") {
        say(QStringLiteral("ready"));
        for (;;)
            ::pause();
    }
    if (mode == "crash") {
        crash(argc > 1 ? QByteArray(argv[1]) : QByteArray("segv"));
        return 3;
    }

    const bool later = app.otherInstanceRunning();
    if (mode == "send") {
        if (!later)
            return 4;
        watcher->leaveStateAsFound();
        return app.sendActivationMessage() ? 0 : -1;
    }
    if (mode == "first") {
        if (later)
            return 4;
        QObject::connect(&app, &QtSingleApplication::messageReceived, &app, [](const QString& message) {
            say(message);
            if (message == QLatin1String("quit"))
                QCoreApplication::quit();
        });
        say(QStringLiteral("ready"));
        return app.exec();
    }
    return 2;
}
