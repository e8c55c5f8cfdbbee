#pragma once

#include <functional>

namespace LumTest {

/// Runs `work` on a thread of its own whose file calls fail as they do on a
/// memory card's FAT or exFAT file system mounted through FUSE: no unnamed
/// temporary files (EOPNOTSUPP), no rename that refuses to replace (EINVAL)
/// and no hard links (EPERM). Other threads are not affected. False, with
/// `work` not run, where this cannot be set up. With `hardLinks`, links are
/// made as usual, as on a network share that has them but not the rest.
/// With `renamesFail`, every other rename fails too (EIO), as on a card
/// that is pulled out or a share that drops midway.
bool runOnLinklessFileSystem(const std::function<void()>& work, bool hardLinks = false,
                             bool renamesFail = false);

} // namespace LumTest
