#pragma once
// The class library's file-name routines with "/" as the only separator, and the program's folders.
#include <string>
#include <vector>

namespace platform {

// The part after the last "/": "a/b.c" -> "b.c".
std::string ExtractFileName(const std::string& fileName);
// The extension with its dot, from the last "." of the name part ("a/b.tar.gz" -> ".gz"); empty when none.
std::string ExtractFileExt(const std::string& fileName);
// The folder part with its trailing "/" ("a/b.c" -> "a/"); empty for a bare name.
std::string ExtractFilePath(const std::string& fileName);
// The name with its extension replaced by ext, which brings its own dot (empty removes the extension).
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

// Full path of the running program.
std::string ProgramFileName();
// Folder of the running program, with a trailing "/".
std::string ProgramFolder();

// The user's home folder, without a trailing "/": $HOME when it is an absolute path, else the
// user database's entry (a service, a cron job or `env -i` has no HOME; a shared folder such as
// /tmp is never taken for it). Empty when neither names one.
std::string HomeFolder();

// This process's private temporary folder for big working files, with a trailing "/": made
// exclusively with mode 0700 on first use as "qvviewer-tmp-XXXXXX" under $TMPDIR, else /tmp (never
// the RAM-backed runtime folder; a base where others could rename or replace it is passed over),
// and removed when the process ends. The process keeps a lock on a file in it for its lifetime,
// so a folder left by a crash can be told from one in use. Raises platform::Exception when no
// folder can be made.
std::string PrivateTempFolder();

// The settings and state folders are private: each is used only when it is a real folder of our
// own that no one else may write in, inside folders where no one else may rename or replace it
// (each above it, in its real path, root's or ours and open for others to write only with the
// sticky bit). A link of ours in such a place (a dotfiles manager's) is followed when what it
// leads to is such a folder, and so is every link on the way, at any depth: each is ours or
// root's and sits in such a place (WalkPath). A missing one is made with mode 0700 (and the folders above it that are
// missing). One that is not private is passed over for the next place, with one line on stderr
// that names it and says why; the last place is a folder of its own in the runtime folder, which
// a reboot empties. One that cannot be made (a read-only home) is used as it is: what is written
// there fails and says so. Each raises platform::Exception, saying why, when no place is private.

// The emulated Windows folder (INI files, the settings store, logs of the kit), without a trailing
// "/": $XDG_CONFIG_HOME/qvviewer, else <home>/.config/qvviewer, else <runtime>/qvviewer-config.
std::string WindowsFolder();
// How long settings written now last: in a folder of the home or of XDG_CONFIG_HOME, in the
// runtime folder (emptied at logout), or nowhere (no place is private). folder is where they go
// (empty for NotKept); why says why each place before it was passed over.
enum class SettingsLife { Lasting, UntilLogout, NotKept };
SettingsLife HowLongSettingsLast(std::string& folder, std::vector<std::string>& why);
// The emulated system folder: WindowsFolder() + "/system", without a trailing "/".
std::string SystemFolder();
// The folder of every log and of the records of unfinished work, without a trailing "/":
// $XDG_STATE_HOME/qvviewer, else <home>/.local/state/qvviewer, else <runtime>/qvviewer-state.
std::string LogFolder();
// The runtime folder for locks and sockets: $XDG_RUNTIME_DIR when it is a folder of our own with
// mode 0700, else "qvviewer-<uid>" under $TMPDIR, then under /tmp, made 0700 and checked the same
// way, in a base where no one else can rename or replace it (one line on stderr says why each place
// was passed over); without a trailing "/". Raises platform::Exception, saying why, when no safe
// folder exists.
std::string RuntimeFolder();

// Puts what was made, renamed or removed in folder on the disk (fsync of the folder itself);
// false with errno set when it could not.
bool SyncFolder(const std::string& folder);

// Removes the private temporary folders of our own processes that have ended (a crash leaves
// them behind) under the same parent folder: those whose lock nobody holds, and lock-less ones
// older than a minute (a process may be between making its folder and locking it). Then carries
// out what such processes left unfinished (SweepUnfinishedEntries). Returns how many folders went.
int RemoveStalePrivateTempFolders();
// The working folders alone, under one parent folder only.
int RemoveStalePrivateTempFolders(const std::string& base);

} // namespace platform
