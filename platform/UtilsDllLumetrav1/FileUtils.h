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

/// The path of the file `name` in `folder`, joined as text: QDir and
/// QFileInfo take a name starting with ':' for one of Qt's resources and
/// give it back alone, out of its folder.
QString filePathInFolder(const QString& folder, const QString& name);

} // namespace ORVO_Lumetrav1
