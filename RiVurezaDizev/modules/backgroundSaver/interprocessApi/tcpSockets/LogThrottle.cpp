/*
 * Admits a call when the timer has not started yet or 60000 ms have passed since the last admitted
 * one, and counts the calls between.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/LogThrottle.h"

namespace IPC {
namespace {

constexpr qint64 kIntervalMs = 60000;

} // namespace

bool CLogThrottle::admit(QString* note)
{
    if (m_sinceLogged.isValid() && !m_sinceLogged.hasExpired(kIntervalMs)) {
        ++m_heldBack;
        return false;
    }
    *note = m_heldBack ? QStringLiteral(" (%1 more since the last such line)").arg(m_heldBack) : QString();
    m_heldBack = 0;
    m_sinceLogged.start();
    return true;
}

} // namespace IPC
