/*
 * Registers the resource collection once: the static's initializer runs on the first call only.
 */
#include "modules/qvStandalone/mainWindow/MainWindowResources.h"

#include <QtGlobal>

void initMainWindowResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(mainWindow);
        return true;
    }();
    Q_UNUSED(done)
}
