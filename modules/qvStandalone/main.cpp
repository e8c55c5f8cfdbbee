#include "RiVurezaDizev/modules/correctionEngine/CEutils.h"

#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Logger.h>

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ORVO_Lumetrav1::initLogger(QStringLiteral("Lumetrav1.txt"));
    if (!initializeEngine()) {
        ORVO_LOG('E', "Could not initialize engine.");
        return -1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvo Lumetra"));
    window.resize(1024, 700);
    window.show();
    const int code = app.exec();
    finalizeEngine();
    return code;
}
