#pragma once

#include <QVersionNumber>

/// The Windows release number. There is none on Linux: the null version.
QVersionNumber windowsReleaseId();

/// current >= required; false with an E log line when either is null.
bool isVersionAtLeast(const QVersionNumber& current, const QVersionNumber& required);

/// Whether this system can run the Noctis mode. Our engine runs it on the
/// CPU on every Linux system, so the answer is always true.
bool osSupportsNoctis();
