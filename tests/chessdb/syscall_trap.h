// Kills, stops and counts placed at chosen system calls of a test's child
// process, so that every step of a write order is hit, not a random moment:
// a seccomp filter traps the calls, and a handler counts each one, kills or
// stops the process just before the one chosen, and otherwise carries a
// rename out (as renameat, which the filter lets through) or answers the
// call as the test says (a flush: done).
// The filter stays for the rest of the process: use it in a child only.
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

#include <cerrno>
#include <cstddef>
#include <vector>

namespace syscall_trap {

// Calls trapped so far, the one being made included.
inline volatile sig_atomic_t seen = 0;
// The trapped call (counted from 1) before which the process is killed; 0
// for none.
inline volatile sig_atomic_t killBefore = 0;
// The trapped call before which the process stops (SIGSTOP) until it is let
// go on; 0 for none.
inline volatile sig_atomic_t stopBefore = 0;

#if defined(__x86_64__) || defined(__i386__)
// The answer to a trapped call other than a rename: its result, or minus an
// error number. None: 0, done.
inline long (*answer)(long call, const greg_t* regs) = nullptr;
#endif

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
constexpr int kArg0 = REG_RDI, kArg1 = REG_RSI, kResult = REG_RAX;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
constexpr int kArg0 = REG_EBX, kArg1 = REG_ECX, kResult = REG_EAX;
#endif

#if defined(__x86_64__) || defined(__i386__)
inline void onTrappedCall(int, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    greg_t* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    seen = seen + 1;
    if (seen == killBefore)
        kill(getpid(), SIGKILL);
    if (seen == stopBefore)
        kill(getpid(), SIGSTOP);
    long result = 0;
    if (info->si_syscall == SYS_rename) {
        result = syscall(SYS_renameat, AT_FDCWD, reinterpret_cast<const char*>(regs[kArg0]), AT_FDCWD,
                         reinterpret_cast<const char*>(regs[kArg1]));
        if (result < 0)
            result = -errno;
    } else if (answer) {
        result = answer(info->si_syscall, regs);
    }
    regs[kResult] = static_cast<greg_t>(result);
    errno = savedErrno;
}
#endif

// Traps the system calls numbered in calls (SYS_rename, SYS_fsync,
// SYS_fdatasync, ...); with killBeforeCall n > 0 the process dies just
// before the n-th of them. False when the kernel (or an emulator) refuses
// the filter.
inline bool trapCalls(const std::vector<long>& calls, int killBeforeCall) {
#if defined(__x86_64__) || defined(__i386__)
    seen = 0;
    killBefore = killBeforeCall;
    struct sigaction sa = {};
    sa.sa_sigaction = onTrappedCall;
    sa.sa_flags = SA_SIGINFO;
    if (sigaction(SIGSYS, &sa, nullptr) != 0)
        return false;
    const unsigned n = static_cast<unsigned>(calls.size());
    std::vector<sock_filter> code = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (unsigned i = 0; i < n; i++)
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]),
                                static_cast<unsigned char>(n - i), 0));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    sock_fprog prog = {static_cast<unsigned short>(code.size()), code.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
#else
    (void)calls;
    (void)killBeforeCall;
    return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// Set before trapSyncs; runs in the signal handler, so it keeps to system
// calls (other than the two trapped) and plain memory.
inline void (*onSync)(int fd) = nullptr;
#endif

// Hands every fsync and fdatasync to callback with its descriptor instead of
// the kernel, and answers it done: a test sees which files are made durable,
// in what order and holding what. False as trapCalls.
inline bool trapSyncs(void (*callback)(int fd)) {
#if defined(__x86_64__) || defined(__i386__)
    onSync = callback;
    answer = [](long, const greg_t* regs) -> long {
        onSync(static_cast<int>(regs[kArg0]));
        return 0;
    };
    if (!trapCalls({SYS_fsync, SYS_fdatasync}, 0))
        return false;
    // One call of our own shows that the filter sees this process's calls
    // (an emulator may take the filter for its own calls).
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    onSync = [](int) {};
    fsync(probe);
    const bool trapped = seen == 1;
    close(probe);
    seen = 0;
    onSync = callback;
    return probe >= 0 && trapped;
#else
    (void)callback;
    return false;
#endif
}

}  // namespace syscall_trap
