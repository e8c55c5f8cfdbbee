#pragma once

#include <QFileInfo>
#include <QStringList>

namespace ORVO_Lumetrav1 {

/// What a "show in the file manager" request spanned.
struct OpenInShellInfo
{
    int differentFolders = 0;  ///< distinct parent folders of the paths
    int differentDisks = 0;    ///< distinct mounted file systems they are on
    int parentFolderDepth = 0; ///< folder levels of their deepest common parent ("/" is 0)
};

/// The figures of OpenInShellInfo for `paths`, without opening anything.
OpenInShellInfo openInShellInfo(const QStringList& paths);

/// Shows `paths` selected in the desktop's file manager (its FileManager1
/// D-Bus service, running or started on demand; without it, or when the call
/// fails, the folder of the first path opened with xdg-open) and fills `info`
/// when given. False when there is nothing to show or no way to show it.
bool selectFilesInShellEx(const QStringList& paths, OpenInShellInfo* info);

/// Whether `a` and `b` name the same file or folder: equal absolute, clean
/// paths, or (when both exist) the same canonical path. Case-sensitive, as
/// Linux file systems are; `condition` 1 compares case-insensitively.
bool isEqualFileOrDirNames(const QFileInfo& a, const QFileInfo& b, int condition);

/// The user's pictures folder (the XDG pictures folder).
QString getWindowsMyPicturesFolderPath();
/// The name of the user's pictures folder as the file manager shows it (its
/// own folder name, "Pictures" in English); empty when there is none.
QString getWindowsMyPicturesFolderName();

} // namespace ORVO_Lumetrav1
