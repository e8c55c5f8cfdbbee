#include "modules/qvStandalone/Application.h"
#include "modules/qvStandalone/OrvoKestrelDiskCache.h"

#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Logger.h>

#include <QGuiApplication>

#include <unistd.h>

namespace {
// Qt ends the program with exit(1) when the display goes away (the X server
// dies, the session ends). The window's teardown, which stops the folder
// scan and the thumbnail tasks, then never runs, and exit() would destroy
// static objects those threads still read. glibc runs the calling thread's
// thread_local destructors before any static one: an exit() made while the
// application lives (the command line's refusal too, also with code 1) ends
// the process here, before any static object is destroyed. The thumbnail
// cache's index, written only as the cache is destroyed, is saved first.
struct EndOnExitWhileRunning
{
    ~EndOnExitWhileRunning()
    {
        // On main's return the application is gone already.
        if (!QCoreApplication::instance())
            return;
        ORVO_LOG('W', "Ending at once on an exit while running (such as the display going away)");
        COrvoKestrelDiskCache::saveIndexOfMadeCache();
        ORVO_Lumetrav1::shutdownLogger();
        ::_exit(1);
    }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    // A desktop set to 150 % is drawn at 150 %: rounded, it came out at 200 %,
    // and the window and the tour outgrew a full-HD screen.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // Fixed names, whatever the executable is called through (a link, a
    // wrapper): the window class and the desktop entry the desktop matches
    // it to, and the name the thumbnail cache files are derived from.
    QCoreApplication::setApplicationName(QStringLiteral("Lumetrav1"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumetrav1"));

    CApplication app(argc, argv);
    thread_local EndOnExitWhileRunning endOnExitWhileRunning;
    // This call also makes the first instance start listening.
    if (app.otherInstanceRunning()) {
        app.leaveRunStateAsFound();
        return app.sendActivationMessage() ? 0 : -1;
    }
    if (!app.init())
        return -1;
    return app.exec();
}
