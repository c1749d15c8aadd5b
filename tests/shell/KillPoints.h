#pragma once
// A command killed at one of its file-changing steps: run in a forked child as a user, stopped by
// ptrace at the entry of each system call that may change a file (so the call it is killed at
// never happens). x86-64 only; fork it from a helper process of a single thread, never from a
// test with a window system.
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#if defined(__x86_64__)
#include <sys/user.h>
#endif

namespace shelltest {

// Whether the system calls can be traced here.
bool CanKillAtSteps();

struct KillTrace {
    bool finished = false; // the command ran to its end
    int changes = 0;       // file-changing calls seen before the kill (all of them when finished)
};
// Runs command in a child as the user uid (0: as this process) with the environment variables
// given set, and kills it at the entry of its file-changing call number killAt (negative: runs it
// to its end untraced).
KillTrace RunKilledAt(int killAt, unsigned uid, const std::map<std::string, std::string>& env,
                      const std::function<void()>& command);

#if defined(__x86_64__)
// For a traced child of this process: a filter that stops it at the entry of each call that may
// change a file, and without exchange fails every rename with flags with EINVAL, as disks without
// them do. Set in the child, after PTRACE_TRACEME and its SIGSTOP.
void StopAtChanges(bool exchange = true);
// Whether a call stopped by the filter changes a file: an open that creates or truncates, a write
// other than to the standard streams, or any call of the others.
bool ChangesFiles(const user_regs_struct& r);
// Follows the child pid (stopped by its SIGSTOP) to its end: atChange is called at each call that
// changes a file, and kills the child there by returning true. Whether the child ran to its end
// and exited with 0.
bool FollowChanges(pid_t pid, const std::function<bool(const user_regs_struct&)>& atChange);
#endif

} // namespace shelltest
