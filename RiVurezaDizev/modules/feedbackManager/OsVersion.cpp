/*
 * Answers questions about the operating system's version and abilities, with fixed answers except
 * for the version comparison.
 */
#include "RiVurezaDizev/modules/feedbackManager/OsVersion.h"

#include <UtilsDllLumetrav1/Log.h>

QVersionNumber windowsReleaseId()
{
    return QVersionNumber();
}

bool isVersionAtLeast(const QVersionNumber& current, const QVersionNumber& required)
{
    if (required.isNull()) {
        ORVO_LOG('E', "Failed to retreive required OS version");
        return false;
    }
    if (current.isNull()) {
        ORVO_LOG('E', "Failed to get current OS version");
        return false;
    }
    // Segments compare as numbers, not text: 10.10 ranks above 10.9.
    return QVersionNumber::compare(current, required) >= 0;
}

bool osSupportsNoctis()
{
    return true;
}
