/*
 * Kills a command at a chosen file-changing system call. On x86-64, RunKilledAt forks a child,
 * which becomes traced, stops itself, and then installs a seccomp filter from StopAtChanges.
 * FollowChanges in the parent sets the ptrace options at that first stop, then looks at each
 * seccomp stop through ChangesFiles and a callback that counts changes and decides when to send
 * SIGKILL. Because the stop happens at syscall entry, the killed call never runs. On other
 * architectures CanKillAtSteps is false and RunKilledAt returns a default trace without running
 * anything.
 */
#include "KillPoints.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

#if defined(__x86_64__)
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#endif

namespace shelltest {

#if defined(__x86_64__)
namespace {

// The system calls that may change a file: they create, write, rename, remove, link, or change
// modes and times.
constexpr int kChanging[] = {SYS_open, SYS_openat, SYS_creat, SYS_write, SYS_pwrite64, SYS_writev, SYS_pwritev,
                             SYS_pwritev2, SYS_copy_file_range, SYS_sendfile, SYS_mkdir, SYS_mkdirat, SYS_rename,
                             SYS_renameat, SYS_renameat2, SYS_rmdir, SYS_unlink, SYS_unlinkat, SYS_symlink,
                             SYS_symlinkat, SYS_link, SYS_linkat, SYS_chmod, SYS_fchmod, SYS_fchmodat, SYS_utimensat,
                             SYS_truncate, SYS_ftruncate, SYS_fallocate};

} // namespace

void StopAtChanges(bool exchange) {
    std::vector<sock_filter> f;
    // flags points at the low 32 bits of the fifth argument, which for renameat2 is its flags
    // word.
    const auto nr = offsetof(seccomp_data, nr), flags = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t);
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr));
    if (!exchange) {
        // If the call is not renameat2, the filter skips 4 instructions to the per-call checks.
        // renameat2 with flags 0 is traced, and with any flags it fails with EINVAL without a
        // stop.
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 4));
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags));
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    }
    for (const int call : kChanging) {
        // On a match, the filter falls through to the trace return; otherwise it skips that one
        // instruction.
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

bool ChangesFiles(const user_regs_struct& r) {
    // At a seccomp stop, orig_rax holds the call number.
    switch (r.orig_rax) {
    // For open the flags are the second argument (rsi); for openat they are the third (rdx). An
    // open without O_CREAT or O_TRUNC is let through without being counted.
    case SYS_open: return (r.rsi & (O_CREAT | O_TRUNC)) != 0;
    case SYS_openat: return (r.rdx & (O_CREAT | O_TRUNC)) != 0;
    // Writes to descriptors 0 to 2 are output, not file changes, so a helper's printing does not
    // move the count.
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2: return r.rdi > 2;
    default: return true;
    }
}

bool FollowChanges(pid_t pid, const std::function<bool(const user_regs_struct&)>& atChange) {
    for (bool started = false;;) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return false;
        if (WIFEXITED(status) || WIFSIGNALED(status)) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Options can only be set once the child is stopped, which is why the child's own SIGSTOP
        // is used. EXITKILL kills the child if the tracer goes away.
        if (!started && WSTOPSIG(status) == SIGSTOP) {
            started = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL);
            ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            continue;
        }
        // A seccomp event stop reads SIGTRAP plus the event number shifted by 8. Every other stop
        // is a signal meant for the child, so it is passed on.
        if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
            ::ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(status));
            continue;
        }
        user_regs_struct regs{};
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (ChangesFiles(regs) && atChange(regs)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
}

bool CanKillAtSteps() { return true; }

KillTrace RunKilledAt(int killAt, unsigned uid, const std::map<std::string, std::string>& env,
                      const std::function<void()>& command) {
    KillTrace trace;
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        // On failure to drop to uid, the child exits with 3, so the trace is reported as not
        // finished.
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
            ::_exit(3);
        // With a negative killAt the child is never traced, so waitpid sees only its exit and the
        // count stays 0.
        if (killAt >= 0) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            StopAtChanges();
        }
        command();
        ::_exit(0); // without exit handlers: the tracer has seen all it needs
    }
    // The count is compared before it is incremented. With killAt 2, the third change is killed
    // and changes ends at 3.
    trace.finished = FollowChanges(pid, [&](const user_regs_struct&) { return trace.changes++ == killAt; });
    return trace;
}
#else
bool CanKillAtSteps() { return false; }

KillTrace RunKilledAt(int, unsigned, const std::map<std::string, std::string>&, const std::function<void()>&) { return {}; }
#endif

} // namespace shelltest
