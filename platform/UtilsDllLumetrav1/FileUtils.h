#pragma once

#include <QFileInfo>

namespace ORVO_Lumetrav1 {

/// Size of a file in bytes; 0 for a folder or a missing file.
qint64 calculateFileSize(const QFileInfo& info);

} // namespace ORVO_Lumetrav1
