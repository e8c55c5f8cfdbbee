#pragma once

#include <QFileInfo>

namespace ORVO_Lumetrav1 {

/// Size of a file in bytes; 0 for a folder or a missing file.
qint64 calculateFileSize(const QFileInfo& info);

/// Whether `path` came from a file name whose bytes are not valid in the
/// locale's encoding. Decoding replaced them, so the path names nothing on
/// disk and the file behind it can never be opened under it.
bool isUndecodableFileName(const QString& path);

/// Why such a name is refused; the same text wherever one is.
QString undecodableFileNameText();

} // namespace ORVO_Lumetrav1
