#include "modules/qvStandalone/Application.h"

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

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
