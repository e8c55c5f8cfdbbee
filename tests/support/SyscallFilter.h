#pragma once

#if defined(__linux__) && defined(__x86_64__)
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#define LUM_SYSCALL_FILTER 1

namespace LumTest {

/// Installs a seccomp filter, for good: `rules` see every system call made
/// the x86-64 way (each path ends in a return); others pass untouched. For
/// the calling thread alone, or with `allThreads` for the whole process.
/// False when the system refuses it.
inline bool installSyscallFilter(std::vector<sock_filter> rules, bool allThreads)
{
    rules.insert(rules.begin(), {
                                    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                });
    const sock_fprog program{static_cast<unsigned short>(rules.size()), rules.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, allThreads ? SECCOMP_FILTER_FLAG_TSYNC : 0,
                     &program) == 0;
}

} // namespace LumTest
#endif
