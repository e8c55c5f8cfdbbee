/*
 * Turns a failed check into one level-E log line, with the signature sent separately to Qt's debug
 * output.
 */
#include "UtilsDllLumetrav1/Assert.h"

#include "UtilsDllLumetrav1/Log.h"

#include <QtGlobal>

namespace ORVO_Lumetrav1 {

void logAssertion(const char* kind, const char* file, int line, const char* message)
{
    if (message && *message)
        ORVO_LOG('E', kind << " in " << file << ' ' << line << ": " << message);
    else
        ORVO_LOG('E', kind << " in " << file << ' ' << line);
}

void logAssertionSignature(const char* signature)
{
    // The fixed format keeps a percent sign in the signature from being read as a conversion.
    qDebug("%s", signature ? signature : "");
}

} // namespace ORVO_Lumetrav1
