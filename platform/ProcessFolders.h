#pragma once
// Folders a process keeps for its lifetime ("PREFIX" + six random characters, mode 0700), locked
// while it lives so that a folder left by a crash can be told from one in use.
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct ProcessFolder {
    std::mutex mutex; // held while it is made
    std::string path; // with a trailing "/"; empty when none could be made
    std::string base, name;
    int dir = -1; // the folder itself, held open from its making: removal never goes by its name
    int lock = -1;
    pid_t owner = 0;
    bool exitHooked = false;
};

enum class ProcessFolderName {
    Plain,          // PREFIX + "XXXXXX"
    MachineAndBoot, // PREFIX + "<machine>-<boot>-XXXXXX", for folders on a disk other machines share
};

// The folder, made on first use under the first of bases() that allows it; atExit runs when the
// process exits (RemoveProcessFolder or RemoveEmptyProcessFolder on the same object). Empty when
// none could be made; a later call tries again (a disk may have room again, a folder be mended).
const std::string& EnsureProcessFolder(ProcessFolder& folder, std::vector<std::string> (*bases)(), const char* prefix,
                                       void (*atExit)(), ProcessFolderName naming = ProcessFolderName::Plain);
// Removes the folder with all in it and drops its lock; a forked child never takes its parent's
// folder. Works through the folder's handle: a link put at its name is never followed, and the
// name goes only while it is still this folder.
void RemoveProcessFolder(ProcessFolder& folder);
// The same when the folder holds nothing but its lock; else the folder stays with what it holds
// for the next start's sweep (its lock goes with the process).
void RemoveEmptyProcessFolder(ProcessFolder& folder);

// Calls sweep on each folder prefix* of our own under base whose process has ended, never through
// a link, never another user's and never own. A folder named with a machine and boot
// (ProcessFolderName::MachineAndBoot) of another machine is never swept, whatever the disk's locks
// promise; of an earlier boot of this machine, its process is gone (the folder waits only while
// another start holds its lock); of this boot, or named without them, its process has ended when
// nobody holds its lock (or it has no lock file and is older than a minute: a process may be
// between making its folder and locking it). The lock is held while sweep runs, so two starts
// never sweep one folder at once. sweep returns whether the folder may
// go; returns how many went.
int SweepAbandonedFolders(const std::string& base, const char* prefix, const ProcessFolder& own,
                          bool (*sweep)(const std::string& folder));

} // namespace platform
