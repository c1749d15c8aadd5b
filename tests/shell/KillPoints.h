#pragma once
// A command killed at one of its file-changing steps: run in a forked child as a user, stopped by
// ptrace at the entry of each system call that may change a file (so the call it is killed at
// never happens). x86-64 only; fork it from a helper process of a single thread, never from a
// test with a window system.
#include <functional>
#include <map>
#include <string>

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

} // namespace shelltest
