#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <functional>

#include <sys/stat.h>

#include <cstdlib>

namespace LumFuzz {

/// Gives the fuzz target a profile of its own, so it never touches the real
/// one: a new home folder under /tmp with a private runtime folder, the XDG
/// folders left to their defaults inside it, and the offscreen platform.
/// Answers the home folder; call it before the application object is made.
inline QString isolateProfile()
{
    static char home[] = "/tmp/lum-fuzz-XXXXXX";
    if (!mkdtemp(home))
        abort();
    setenv("HOME", home, 1);
    const QByteArray runtime = QByteArray(home) + "/runtime";
    if (mkdir(runtime.constData(), 0700) != 0)
        abort();
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(var);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    return QFile::decodeName(home);
}

/// The process's one application object of type `App`, named `name`.
template <class App> App* startApplication(const char* name)
{
    static QByteArray program(name);
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    return new App(argc, argv);
}

/// Runs the event loop, deferred deletes included, until `done`; a wait of
/// more than 10 s ends the process, as a hang is a finding too.
inline void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (clock.elapsed() > 10000)
            abort();
    }
}

} // namespace LumFuzz
