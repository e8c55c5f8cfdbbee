#pragma once

#include "modules/qvStandalone/externalAppsLauncher/OrvoKorrinLauncher.h"

/// Launcher of the photo editor; hands files over as the raw converter does.
class COrvoMarestaLauncher : public COrvoKorrinLauncher
{
public:
    QString executablePath() const override;
};
