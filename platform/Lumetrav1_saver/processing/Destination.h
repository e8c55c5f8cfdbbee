#pragma once

#include <QString>

namespace LumetraSaver {

/// File-system side of writing an output: the destination folder's state,
/// free space, and the final no-overwrite rename.
namespace Destination {

/// Makes sure `folder` exists and can take a new file; a missing folder is
/// made only when `mayCreate`. Returns 0 or the SaveCode: 3 no space left to
/// make it, 4 write-protected (also a folder without write permission bits
/// or on a read-only mount, even for the superuser), 5 missing and not to be
/// made, 10 not creatable (or a file in its place, or, where it may be made,
/// a link or another user's folder in a folder shared by all such as /tmp).
/// `created`, when given, tells whether this call made the folder.
int prepareFolder(const QString& folder, bool mayCreate, bool* created = nullptr);

/// Bytes available to this user in `folder`, -1 when unknown.
qint64 availableBytes(const QString& folder);

/// Result code for a failed write with `errnoValue` (3, 4, 5 or 6).
int codeForWriteErrno(int errnoValue);

/// Moves the complete file `tempPath` to `finalPath` without ever replacing
/// an existing file. False with errno EEXIST when the name was taken.
bool renameNoReplace(const QString& tempPath, const QString& finalPath);

} // namespace Destination
} // namespace LumetraSaver
