#pragma once

#include <QElapsedTimer>
#include <QString>

namespace IPC {

/// Lets the first of a run of like log lines through and then one a minute
/// at most, telling how many were held back, so that a peer that repeats
/// itself cannot fill the log.
class CLogThrottle
{
public:
    /// Whether this occurrence is to be logged; when it is, `note` receives
    /// what to append to its line: empty, or how many were held back before.
    bool admit(QString* note);

private:
    QElapsedTimer m_sinceLogged;
    int m_heldBack = 0;
};

} // namespace IPC
