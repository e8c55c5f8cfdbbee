#include "modules/qvStandalone/Application.h"

#include <QGuiApplication>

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
    // This call also makes the first instance start listening.
    if (app.otherInstanceRunning()) {
        app.leaveRunStateAsFound();
        return app.sendActivationMessage() ? 0 : -1;
    }
    if (!app.init())
        return -1;
    return app.exec();
}
