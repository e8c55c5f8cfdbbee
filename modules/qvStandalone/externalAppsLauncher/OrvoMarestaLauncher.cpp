#include "modules/qvStandalone/externalAppsLauncher/OrvoMarestaLauncher.h"

QString COrvoMarestaLauncher::executablePath() const
{
    return QString();
}
