// Stand-in for the application's start-up, run by the tests as a real
// process. The first argument chooses what it does; the rest is the command
// line the application would see.
//   first       become the first instance, print "ready" and every message
//               received, quit on the message "quit" (or SIGTERM)
//   send ...    hand the remaining arguments over as a later launch; exit 0
//               when delivered, -1 when not
//   hang        start the crash watcher, print "ready", never return
//   crash KIND  start the crash watcher and die: segv, overflow, abort or
//               terminate
//   state       start the crash watcher and print the previous run state

#include "RiVurezaDizev/modules/crashReporter/CrashWatcher.h"
#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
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
    // Read through a volatile so the compiler cannot see the null coming.
    static volatile quintptr nowhere = 0;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const QByteArray mode = argv[1];
    // Drop the mode so the application sees the command line it would get.
    std::memmove(argv + 1, argv + 2, sizeof(char*) * size_t(argc - 1));
    --argc;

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
