/*
 * Runs work under a seccomp filter that makes chosen file calls return chosen errors. A filter
 * cannot be taken off again, so it goes on a thread that ends with the work, while the caller
 * waits. Without LUM_SYSCALL_FILTER nothing is run and the answer is false.
 */
#include "support/LinklessFileSystem.h"

#include "support/SyscallFilter.h"

#include <thread>

#ifdef LUM_SYSCALL_FILTER
#include <cerrno>
#include <fcntl.h>
#endif

namespace LumTest {

#ifdef LUM_SYSCALL_FILTER
namespace {

// A seccomp filter for the calling thread only (no TSYNC), so the rest of
// the test process keeps the real file system.
bool installFilter(bool hardLinks, bool renamesFail)
{
    // The filter's test matches when any one bit is set. O_DIRECTORY is taken out so that opening
    // an ordinary folder does not match.
    constexpr unsigned kUnnamedTemporary = __O_TMPFILE & ~O_DIRECTORY;
    const unsigned plainRename = renamesFail ? SECCOMP_RET_ERRNO | EIO : SECCOMP_RET_ALLOW;
    // The last two numbers of a jump are how many instructions to skip when it matches and when it
    // does not, so adding or removing a line means recounting the jumps across it. The call number
    // stays loaded for the later tests because both paths that load other data over it end in a
    // return.
    return installSyscallFilter(
        {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 4),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])), // low half of the flags
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, plainRename),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, plainRename),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, hardLinks ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | EPERM),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // low half of the flags
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedTemporary, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        },
        /*allThreads=*/false);
}

} // namespace
#endif

bool runOnLinklessFileSystem(const std::function<void()>& work, bool hardLinks, bool renamesFail)
{
#ifdef LUM_SYSCALL_FILTER
    bool ran = false;
    // `work` must not throw: an exception that leaves a std::thread ends the process.
    std::thread thread([&] {
        if (installFilter(hardLinks, renamesFail)) {
            work();
            ran = true;
        }
    });
    // The thread uses this function's variables by reference, and `ran` is final only after the
    // join.
    thread.join();
    return ran;
#else
    (void)work;
    (void)hardLinks;
    (void)renamesFail;
    return false;
#endif
}

} // namespace LumTest
