// Calls to make a file durable, caught: in a child process, every fsync and
// fdatasync is trapped by a seccomp filter and handed to a function of the
// test with its descriptor instead of reaching the kernel, and answered
// "done". A test can so see which files a program makes durable and in what
// order, and what each file held at that moment. Works in the 64-bit and
// the 32-bit build; the filter cannot be removed again, so it is for forked
// children only.
#pragma once

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace sync_trap {

// Set before the filter goes in; runs in the signal handler, so it keeps to
// system calls (other than the two trapped) and plain memory.
inline void (*onSync)(int fd) = nullptr;
inline volatile sig_atomic_t caught = 0;

inline void handler(int, siginfo_t*, void* context) {
    auto& regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
#if defined(__x86_64__)
    const int fd = static_cast<int>(regs[REG_RDI]);
    regs[REG_RAX] = 0;
#else
    const int fd = static_cast<int>(regs[REG_EBX]);
    regs[REG_EAX] = 0;
#endif
    caught = caught + 1;
    if (onSync)
        onSync(fd);
}

// Installs the trap with callback; false when this system will not trap
// (no seccomp, another architecture, or an emulator whose system calls the
// filter never sees), which the caller reports as a skip.
inline bool install(void (*callback)(int fd)) {
#if defined(__x86_64__)
    const unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
    const unsigned arch = AUDIT_ARCH_I386;
#else
    return false;
#endif
    struct sigaction sa = {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO;
    if (sigaction(SIGSYS, &sa, nullptr) != 0)
        return false;
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fdatasync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
        return false;
    // One call of our own shows that the filter sees this process's calls.
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const sig_atomic_t before = caught;
    fsync(probe);
    const bool seen = caught != before;
    close(probe);
    onSync = callback;
    return probe >= 0 && seen;
}

}  // namespace sync_trap
