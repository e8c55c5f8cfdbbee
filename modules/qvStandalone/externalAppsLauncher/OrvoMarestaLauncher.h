#pragma once

#include "modules/qvStandalone/externalAppsLauncher/OrvoKorrinLauncher.h"

/// Launcher of the maker's photo editor; hands files over as the raw
/// converter does, but is found under its own registry keys.
class COrvoMarestaLauncher : public COrvoKorrinLauncher
{
public:
    /// The first "Orvo Maresta <n>" subkey (n from 1 to 4) with an install
    /// path; empty when that install records no version.
    QString executablePath() const override;
};
