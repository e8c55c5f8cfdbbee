#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ORVO_Lumetrav1 {

/// The icon of a resource or file path; an empty path gives a null icon, a
/// path that cannot be read gives a null icon and a W log line (never an
/// assertion: a missing picture must not stop the user).
QIcon loadIcon(const QString& path);
/// The same for a pixmap, at its natural size.
QPixmap loadPixmap(const QString& path);

} // namespace ORVO_Lumetrav1
