#include "support/LinklessFileSystem.h"

#include <thread>

#if defined(__linux__) && defined(__x86_64__)
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#define LUM_LINKLESS_FILTER 1
#endif

namespace LumTest {

#ifdef LUM_LINKLESS_FILTER
namespace {

// A seccomp filter for the calling thread only (no TSYNC), so the rest of
// the test process keeps the real file system.
bool installFilter(bool hardLinks)
{
    constexpr unsigned kUnnamedTemporary = __O_TMPFILE & ~O_DIRECTORY;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, hardLinks ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | EPERM),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // low half of the flags
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedTemporary, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

} // namespace
#endif

bool runOnLinklessFileSystem(const std::function<void()>& work, bool hardLinks)
{
#ifdef LUM_LINKLESS_FILTER
    bool ran = false;
    std::thread thread([&] {
        if (installFilter(hardLinks)) {
            work();
            ran = true;
        }
    });
    thread.join();
    return ran;
#else
    (void)work;
    (void)hardLinks;
    return false;
#endif
}

} // namespace LumTest
