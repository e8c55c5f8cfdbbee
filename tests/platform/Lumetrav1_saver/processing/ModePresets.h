#pragma once

#include <QString>

namespace SaverTest {

/// The preset text the application sends for a processing mode (0 HQ,
/// 1 Stilla, 2 Noctis).
inline QString presetFor(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"ultra\" }");
    case 2:
        return QStringLiteral(
            "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"DeepRaw2RGB\", BlurIntensity = 1 }");
    default:
        return QStringLiteral("Dictionary = { NoiseActive = false }");
    }
}

} // namespace SaverTest
